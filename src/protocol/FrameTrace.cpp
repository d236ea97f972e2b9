#include "protocol/FrameTrace.h"

#include <ctime>
#include <vector>

#include "protocol/Parameters.h"
#include "protocol/SafeText.h"

namespace ntp::trace {

namespace {

constexpr std::uint8_t kEnd = 0xFF;
constexpr std::size_t kField = 8;
constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

// Password fields wherever they stand in the bytes (a serial read may hold a reply after other
// bytes, or several replies, and a datagram may be cut short): the 8 bytes after a trailer mark
// ('V' or 'E', letters no record uses) right after an end byte, and the payload of a password
// record (the letter 'P' after "00"). And the secrets: each occurrence, a start of the bytes
// that is the end of one, and an end of the bytes that is its start.
std::vector<bool> PasswordBytes(std::span<const std::uint8_t> b, Secrets secrets) {
    const std::size_t n = b.size();
    std::vector<bool> hidden(n, false);
    // A password holds no end byte, so a field cut short ends at the next one or with the bytes.
    const auto hideField = [&](std::size_t mark) {
        for (std::size_t i = mark + 1; i < n && i <= mark + kField && b[i] != kEnd; ++i)
            hidden[i] = true;
    };
    for (std::size_t j = 1; j < n; ++j) {
        if (b[j - 1] == kEnd && (b[j] == 'V' || b[j] == 'E')) hideField(j);
        if (j >= 2 && b[j] == 'P' && b[j - 1] == '0' && b[j - 2] == '0') hideField(j);
    }
    const auto same = [&](std::size_t at, std::string_view part) {
        for (std::size_t k = 0; k < part.size(); ++k) {
            if (b[at + k] != static_cast<std::uint8_t>(part[k])) return false;
        }
        return true;
    };
    const auto hide = [&](std::size_t from, std::size_t count) {
        for (std::size_t k = from; k < from + count; ++k) hidden[k] = true;
    };
    for (const std::string_view secret : secrets) {
        const std::size_t m = secret.size();
        if (m == 0) continue;
        for (std::size_t at = 0; at + m <= n; ++at) {
            if (same(at, secret)) hide(at, m);
        }
        // Pieces at the ends, the longest first: the rest is in the datagram or read before or
        // after this one.
        for (std::size_t k = std::min(m - 1, n); k > 0; --k) {
            if (same(0, secret.substr(m - k))) {
                hide(0, k);
                break;
            }
        }
        for (std::size_t k = std::min(m - 1, n); k > 0; --k) {
            if (same(n - k, secret.substr(0, k))) {
                hide(n - k, k);
                break;
            }
        }
    }
    return hidden;
}

namespace {

const char* Letter(char c) {
    if (const auto index = ntp::ParameterIndex(c)) return ntp::kParameters[*index].traceName;
    switch (c) {
        case 'P':
            return "new password";
        case 'A':
            return "read all";
        case 'R':
            return "set defaults";
        default:
            return nullptr;
    }
}

}  // namespace

std::string Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return TimeOfDay(now);
}

std::string TimeOfDay(const timespec& when) {
    // The local time of day is looked up once a second: a busy log stamps every exchange.
    static thread_local time_t second = -1;
    static thread_local char clock[16] = {};
    if (when.tv_sec != second) {
        tm local{};
#ifdef _WIN32
        localtime_s(&local, &when.tv_sec);  // the C runtime's, arguments the other way round
#else
        localtime_r(&when.tv_sec, &local);
#endif
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        second = when.tv_sec;
    }
    const auto ms = static_cast<int>(when.tv_nsec / 1000000);
    std::string stamp(clock);
    stamp += '.';
    stamp += static_cast<char>('0' + ms / 100);
    stamp += static_cast<char>('0' + ms / 10 % 10);
    stamp += static_cast<char>('0' + ms % 10);
    return stamp;
}

const char* KindMeaning(std::uint8_t kind) {
    switch (kind) {
        case ntp::kReadAllKind:
            return "read all / reply";
        case ntp::kVolatileKind:
            return "volatile write";
        case ntp::kNetworkKind:
            return "non-volatile network parameter";
        case ntp::kSyncDisplayKind:
            return "non-volatile synchronisation or display parameter";
        case ntp::kWriteAllKind:
            return "non-volatile write of all parameters";
        case ntp::kPasswordKind:
            return "non-volatile password";
        default:
            return "unknown kind";
    }
}

std::string MaskedHex(std::span<const std::uint8_t> bytes, Secrets secrets) {
    const std::vector<bool> hidden = PasswordBytes(bytes, secrets);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (hidden[i]) {
            if (i == 0 || !hidden[i - 1]) {
                if (i > 0) out += ' ';
                out += "********";
            }
            continue;
        }
        if (i > 0) out += ' ';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

std::string Decoded(std::span<const std::uint8_t> bytes, Secrets secrets) {
    if (bytes.empty()) return "empty";
    const std::vector<bool> hidden = PasswordBytes(bytes, secrets);
    std::string out = "kind ";
    if (hidden[0]) {
        out += "********";
    } else {
        out += kHex[bytes[0] >> 4];
        out += kHex[bytes[0] & 0x0F];
        out += " (";
        out += KindMeaning(bytes[0]);
        out += ')';
    }
    // Records: a letter, its payload up to the next end byte; a trailer after the last one.
    std::size_t i = bytes.size() >= 3 && bytes[1] == '0' && bytes[2] == '0' ? 3 : 1;
    std::string records;
    // The clock's single bytes, shown by the one rule, any other byte as '?'.
    const std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto shown = [&](std::size_t k) {
        return ShowableAt(chars, k, TextBytes::SingleByte) ? chars[k] : '?';
    };
    while (i < bytes.size()) {
        std::size_t end = i;
        while (end < bytes.size() && bytes[end] != kEnd) ++end;
        if (end > i) {
            const char letter = static_cast<char>(bytes[i]);
            std::string text;
            bool masked = false;
            // When the letter itself is part of a password, the record is shown from it.
            for (std::size_t k = hidden[i] ? i : i + 1; k < end; ++k) {
                if (hidden[k]) {
                    if (!masked) text += "********";
                    masked = true;
                    continue;
                }
                masked = false;  // each hidden run shows as its own ********
                text += shown(k);
            }
            if (hidden[i]) {
                records += "; '" + text + "'";
            } else if (hidden[i + 1 < end ? i + 1 : i] && (letter == 'V' || letter == 'E')) {
                records += letter == 'V' ? "; password trailer ********"
                                         : "; password trailer E (refused) ********";
            } else {
                const char* name = Letter(letter);
                records += "; ";
                records += shown(i);
                if (name) {
                    records += " (";
                    records += name;
                    records += ')';
                }
                if (!text.empty()) records += " '" + text + "'";
            }
        }
        i = end + 1;
        // A reply of several frames: each further frame starts with its own 0xA0 and "00".
        if (i + 2 < bytes.size() && bytes[i] == 0xA0 && bytes[i + 1] == '0' &&
            bytes[i + 2] == '0') {
            i += 3;
        }
    }
    return out + records;
}

std::string FormatFrame(std::string_view time, std::string_view link, std::string_view peer,
                        Direction direction, std::span<const std::uint8_t> bytes, Secrets secrets) {
    std::string line(time);
    line += ' ';
    line += link;
    if (!peer.empty()) {
        line += ' ';
        line += peer;
    }
    line += direction == Direction::Sent ? " -> [" : " <- [";
    line += MaskedHex(bytes, secrets);
    line += "] ";
    line += std::to_string(bytes.size()) + " bytes, ";
    line += Decoded(bytes, secrets);
    return line;
}

std::vector<std::string> SecretsOf(std::span<const std::uint8_t> b) {
    std::vector<std::string> found;
    found.reserve(2);  // never grown: a reallocation would leave a password's bytes behind
    const auto field = [&](std::size_t from) {
        std::string s;
        for (std::size_t i = from; i < b.size() && i < from + kField && b[i] != kEnd; ++i) {
            s += static_cast<char>(b[i]);
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        if (!s.empty()) found.push_back(std::move(s));
    };
    const std::size_t n = b.size();
    // The LAN trailer: end byte, 'V', the 8-byte field, end byte, at the end of the frame.
    if (n >= kField + 3 && b[n - 1] == kEnd && b[n - kField - 2] == 'V' &&
        b[n - kField - 3] == kEnd) {
        field(n - kField - 1);
    }
    if (n >= 5 && b[1] == '0' && b[2] == '0' && b[3] == 'P') field(4);
    return found;
}

}  // namespace ntp::trace
