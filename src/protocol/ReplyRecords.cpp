#include "protocol/ReplyRecords.h"

#include "protocol/Frames.h"

namespace ntp {

namespace {

constexpr char kStart = static_cast<char>(kReplyStartByte);
constexpr char kEnd = static_cast<char>(kEndByte);
// The start byte and the two bytes after it, before the first record.
constexpr std::size_t kLead = 3;

ReplyRecords LanRecords(std::string_view text, std::string& why) {
    ReplyRecords records;
    if (text.empty() || text[0] != kStart) {
        why = "it does not begin with the start byte 0xA0";
        return records;
    }
    std::size_t at = kLead;
    while (at < text.size() && !records.full()) {
        const std::size_t end = text.find(kEnd, at);
        if (end == std::string_view::npos) {
            records.push_back({text.substr(at), false});
            break;
        }
        records.push_back({text.substr(at, end - at), true});
        at = end + 1;
    }
    return records;
}

ReplyRecords SerialRecords(std::string_view text, std::string& why) {
    ReplyRecords records;
    std::size_t at = 0;
    while (!records.full()) {
        const std::size_t start = text.find(kStart, at);
        if (start == std::string_view::npos) break;
        const std::size_t end = text.find(kEnd, start + 1);
        const std::string_view frame = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        records.push_back({frame.size() > kLead ? frame.substr(kLead) : std::string_view(),
                           end != std::string_view::npos});
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    if (records.empty()) why = "it holds no start byte 0xA0";
    return records;
}

}  // namespace

ReplyRecords RecordsOf(Link link, std::span<const std::uint8_t> received, std::string& why) {
    const std::string_view text(reinterpret_cast<const char*>(received.data()), received.size());
    return link == Link::Lan ? LanRecords(text, why) : SerialRecords(text, why);
}

}  // namespace ntp
