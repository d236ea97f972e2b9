/*
 * Writes the simulator's log on a thread of its own, so that answering requests does not wait for
 * formatting or output. Line, Event and Exchange pack their data as binary records into gathered_,
 * Flush hands these over to shared_, and Run takes them from there and lets Write turn them into
 * text. Nothing reaches the thread before Flush. gathered_ is used without a lock, so these calls
 * must not run at the same time on several threads; shared_, idle_ and stop_ are guarded by
 * mutex_. When the output is the null device, there is no thread and no record is kept.
 */
#include "SimLog.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>

#include "PosixSupport.h"
#include "protocol/FrameTrace.h"
#include "protocol/HostText.h"

namespace ntpsim {

namespace {

// Handed over at once up to this much; beyond it Flush waits for the thread to take it.
constexpr std::size_t kMostWaiting = std::size_t{32} << 20;
// The writing thread's pause between two rounds while lines keep coming, so that they are
// written in a few large pieces and the answering side need not wake it.
constexpr auto kGather = std::chrono::milliseconds(2);

// "127.0.0.1:40000" appended to out, without a text of its own: every exchange line has one.
// Whether out is the null device, where every line would be thrown away.
bool IsNullDevice(std::FILE* out) {
    // Compares device numbers rather than paths, so a redirected stdout is recognised too. If
    // either stat fails the answer is false and the log is written as usual.
    struct stat file {};
    struct stat null {};
    return fstat(fileno(out), &file) == 0 && stat("/dev/null", &null) == 0 &&
           S_ISCHR(file.st_mode) && file.st_rdev == null.st_rdev;
}

}  // namespace

// The fixed part of a record in the buffer; the bytes, the hidden marks (one byte each, when
// any byte is hidden) and the text follow it.
struct SimLog::Record {
    // Plain is text alone, Stamped puts the time before it, and Exchanged adds direction, link,
    // peer and bytes. Append and Write copy the struct with memcpy, so it must hold no pointers to
    // owned data or members such as std::string.
    enum Kind : std::uint8_t { Plain, Stamped, Exchanged } kind = Plain;
    Direction direction = Direction::In;
    SimLink link = SimLink::Udp;
    bool hasPeer = false;
    bool anyHidden = false;
    bool hiddenByRule = false;  // a whole frame: its password fields are found on the thread
    std::uint16_t peerPort = 0;
    std::uint32_t peerAddress = 0;
    std::uint32_t byteCount = 0;
    std::uint32_t textLength = 0;
    timespec when{};
};

SimLog::SimLog(std::FILE* out) : out_(out), writes_(!IsNullDevice(out)) {
    if (writes_) thread_ = std::thread([this] { Run(); });
}

SimLog::~SimLog() {
    if (!writes_) return;
    // Hands over the last records before stop_ is set. Run returns only once shared_ is empty, so
    // join waits until they are written.
    Flush();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

// Lays a record down in the order in which Write reads it back; the two must change together. For
// 10 bytes and a text of 5, the header is followed by 10 + 5 bytes, or by 10 + 10 + 5 when marks
// are stored.
void SimLog::Append(const Record& record, ByteView bytes, const std::vector<bool>* hidden,
                    std::string_view text) {
    if (!writes_) return;
    const std::size_t at = gathered_.size();
    gathered_.resize(at + sizeof record);
    std::memcpy(gathered_.data() + at, &record, sizeof record);
    gathered_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (record.anyHidden) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Bytes beyond the end of the marks count as not hidden.
            gathered_ += static_cast<char>(i < hidden->size() && (*hidden)[i]);
        }
    }
    gathered_.append(text);
}

void SimLog::Line(std::string_view text) {
    Record record;
    record.textLength = static_cast<std::uint32_t>(text.size());
    Append(record, {}, nullptr, text);
}

void SimLog::Event(std::string_view text) {
    if (!writes_) return;
    Record record;
    record.kind = Record::Stamped;
    // The time is taken here and not on the thread, so the line shows when the event happened,
    // however late it is written.
    clock_gettime(CLOCK_REALTIME, &record.when);
    record.textLength = static_cast<std::uint32_t>(text.size());
    Append(record, {}, nullptr, text);
}

void SimLog::Exchange(Direction direction, SimLink link, const sockaddr_in* peer, ByteView bytes,
                      std::string_view text) {
    Exchanged(direction, link, peer, bytes, nullptr, text);
}

void SimLog::Exchange(Direction direction, SimLink link, const sockaddr_in* peer, ByteView bytes,
                      const std::vector<bool>& hidden, std::string_view text) {
    Exchanged(direction, link, peer, bytes, &hidden, text);
}

void SimLog::Exchanged(Direction direction, SimLink link, const sockaddr_in* peer, ByteView bytes,
                       const std::vector<bool>* hidden, std::string_view text) {
    if (!writes_) return;
    Record record;
    record.kind = Record::Exchanged;
    record.direction = direction;
    record.link = link;
    clock_gettime(CLOCK_REALTIME, &record.when);
    if (peer) {
        record.hasPeer = true;
        record.peerAddress = ntohl(peer->sin_addr.s_addr);
        record.peerPort = ntohs(peer->sin_port);
    }
    if (hidden) {
        // Marks beyond the bytes are ignored: with 8 bytes and 12 marks only the first 8 are
        // searched. If none of them is set, Append stores no marks at all.
        const auto marks = static_cast<std::ptrdiff_t>(std::min(bytes.size(), hidden->size()));
        record.anyHidden =
            std::find(hidden->begin(), hidden->begin() + marks, true) != hidden->begin() + marks;
    } else {
        // Without marks from the caller, the search for password fields is left to the thread,
        // which spares the answering side that work.
        record.hiddenByRule = true;
    }
    record.byteCount = static_cast<std::uint32_t>(bytes.size());
    record.textLength = static_cast<std::uint32_t>(text.size());
    Append(record, bytes, hidden, text);
}

void SimLog::Flush() {
    if (gathered_.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Checked before the new records are added, so shared_ may pass the limit by what one Flush
    // brings.
    taken_.wait(lock, [this] { return shared_.size() < kMostWaiting; });
    if (shared_.empty()) {
        // Swapping avoids a copy and gives gathered_ the emptied buffer, whose memory is used
        // again.
        shared_.swap(gathered_);
    } else {
        shared_.append(gathered_);
    }
    gathered_.clear();
    // Only a sleeping thread needs waking; a busy one looks at shared_ again by itself. The lock
    // is released first so that the woken thread does not run into it.
    if (idle_) {
        idle_ = false;
        lock.unlock();
        wake_.notify_one();
    }
}

void SimLog::Run() {
    std::string records;
    std::string out;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (shared_.empty()) {
            if (stop_) return;
            idle_ = true;
            // Flush clears idle_ to say that records have come; the flag also tells a real wake-up
            // from a spurious one.
            wake_.wait(lock, [this] { return !idle_ || stop_; });
            idle_ = false;
            continue;
        }
        records.clear();
        // Takes everything at once, so the lock is free during the slow formatting and output, and
        // Flush can fill shared_ meanwhile.
        records.swap(shared_);
        lock.unlock();
        taken_.notify_one();
        Write(records, out);
        lock.lock();
        // Flush sends no notice during this pause, as idle_ is false; only the destructor cuts it
        // short.
        if (!stop_) wake_.wait_for(lock, kGather, [this] { return stop_; });
    }
}

void SimLog::Write(const std::string& records, std::string& out) {
    out.clear();
    const char* p = records.data();
    const char* const end = p + records.size();
    std::vector<bool> hidden;
    while (p < end) {
        Record r;
        std::memcpy(&r, p, sizeof r);
        p += sizeof r;
        const ByteView bytes(reinterpret_cast<const std::uint8_t*>(p), r.byteCount);
        p += r.byteCount;
        // Marks follow the bytes only if anyHidden is set; otherwise the vector is empty and p
        // does not move.
        hidden.assign(r.anyHidden ? r.byteCount : 0, false);
        for (std::size_t i = 0; i < hidden.size(); ++i) hidden[i] = p[i] != 0;
        p += hidden.size();
        // Finds the password fields before any byte is turned into text, so they reach the output
        // only as '*'.
        if (r.hiddenByRule) hidden = PasswordBytes(bytes);
        const std::string_view text(p, r.textLength);
        p += r.textLength;
        if (r.kind != Record::Plain) {
            out += ntp::trace::TimeOfDay(r.when);
            out += ' ';
        }
        if (r.kind == Record::Exchanged) {
            out += r.direction == Direction::In ? "<- " : "-> ";
            out += r.link == SimLink::Udp ? "udp" : "pty";
            if (r.hasPeer) {
                out += ' ';
                char address[ntp::kHostPortTextLength];
                out.append(address, ntp::FormatHostPortInto(address, r.peerAddress, r.peerPort));
            }
            out += " [";
            AppendHex(out, bytes, hidden);
            out += "] ";
        }
        out += text;
        out += '\n';
    }
    // One write for the whole round, flushed so that the lines can be seen right away.
    std::fwrite(out.data(), 1, out.size(), out_);
    std::fflush(out_);
}

}  // namespace ntpsim
