/*
 * Answers requests that arrive on UDP sockets and on a pseudo-terminal, with one clock model per
 * socket: a clock's index in models_ is also its socket's index in udp_. A request goes through
 * Plan, which asks the model and cuts the reply into parts; the parts due at once are sent, a
 * changed address is settled, and then the exchange is counted and logged. Late parts, and a move
 * that must wait for them, run from single-shot timers. Notifiers and timers share the members
 * without a lock because they run on one event loop.
 */
#include "SimServer.h"

#include <arpa/inet.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "protocol/HostText.h"

namespace ntpsim {

namespace {

// Datagrams answered per wake-up before the event loop gets its turn (timers, the pty, signals).
constexpr std::size_t kBurst = 256;
// Looked at only before a receive that would wait; a run of full rounds ends by kBurst instead.
constexpr auto kBusy = std::chrono::milliseconds(5);
constexpr int kSummaryMs = 1000;

// The size includes the padding, and index counts from 0: the second of two 40-byte parts, 50 ms
// late, reads "reply 40 bytes, part 2 of 2, after 50 ms".
std::string PartText(const ReplyPart& part, std::size_t index, std::size_t count) {
    std::string text = "reply ";
    text += std::to_string(part.bytes.size());
    text += " bytes";
    if (count > 1) text += ", part " + std::to_string(index + 1) + " of " + std::to_string(count);
    if (part.padding > 0) text += ", ending in " + std::to_string(part.padding) + " zero bytes";
    if (part.delayMs > 0) text += ", after " + std::to_string(part.delayMs) + " ms";
    return text;
}

// Of 1024 bytes with 1000 of padding, the first 24 are shown. The padding must not exceed the
// part's size, or the unsigned difference wraps.
ByteView Shown(const ReplyPart& part) {
    return ByteView(part.bytes).first(part.bytes.size() - part.padding);
}

}  // namespace

// models_ holds one clock from the start, so models_.front() and a pseudo-terminal without UDP
// work before any address is bound. template_ stays as given, for fresh clocks made later.
SimServer::SimServer(const ClockModel& model, const Misbehaviour& misbehaviour, LogMode logMode)
    : models_{model}, template_(model), misbehaviour_(misbehaviour), logMode_(logMode) {
    if (logMode_ == LogMode::Summary) {
        summaryTimer_ = new QTimer(this);
        connect(summaryTimer_, &QTimer::timeout, this, &SimServer::Summarise);
        summaryTimer_->start(kSummaryMs);
    }
}

SimServer::~SimServer() = default;

// When binding fails, neither the models nor the notifier have been touched. The lines name
// udp_.Port() rather than port, which may be 0.
bool SimServer::ListenUdp(const std::vector<std::uint32_t>& addresses, quint16 port,
                          QString& error) {
    std::string reason;
    if (!udp_.Bind(addresses, port, reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    // Keeps one model per socket. The copies come from the first model, not from template_, so
    // they carry whatever has been set on it.
    models_.resize(std::max<std::size_t>(addresses.size(), 1), models_.front());
    udpNotifier_ = new QSocketNotifier(udp_.PollFd(), QSocketNotifier::Read, this);
    connect(udpNotifier_, &QSocketNotifier::activated, this, &SimServer::ReadDatagrams);
    for (const std::uint32_t address : addresses)
        log_.Line("UDP " + ntp::FormatHostPort(address, udp_.Port()));
    log_.Flush();
    return true;
}

// The address is set in the model before the socket is bound, so that both agree and Settle finds
// nothing to do for a clock that has not been given a new address.
bool SimServer::ListenFresh(const FreshClocks& fresh, quint16 port, QString& error) {
    freshMode_ = true;
    fresh_ = fresh;
    models_.front().SetValue(ntp::Command::Clock, ntp::AddressPayload(fresh.factory));
    if (!ListenUdp({fresh.factory}, port, error)) return false;
    freshGiven_ = 1;
    log_.Event("fresh clock 1 of " + std::to_string(fresh_.count) + " at " +
               ntp::FormatHostPort(fresh_.factory, udp_.Port()));
    log_.Flush();
    return true;
}

void SimServer::AttachPty(std::unique_ptr<PtyPair> pty) {
    pty_ = std::move(pty);
    ptyNotifier_ = new QSocketNotifier(pty_->MasterFd(), QSocketNotifier::Read, this);
    connect(ptyNotifier_, &QSocketNotifier::activated, this, &SimServer::ReadPty);
    log_.Line("PTY " + pty_->SlavePath());
    log_.Flush();
}

// Every model is restored before any socket moves, and the power cycle's line is logged in
// between, so that it stands above the moves it caused.
void SimServer::PowerCycle() {
    for (std::size_t i = 0; i < models_.size(); ++i) {
        const std::string before = models_[i].Working(ntp::Command::Clock);
        models_[i].PowerCycle();
        if (models_[i].Working(ntp::Command::Clock) != before) moved_.push_back(i);
    }
    log_.Event("power cycle: working values restored from non-volatile memory");
    for (const std::size_t clock : moved_) Settle(clock);
    moved_.clear();
    log_.Flush();
}

// A batch of datagrams is answered first, all replies sent together, and then logged; a clock
// whose address a request changed moves after its reply has gone.
//
// While requests come one at a time it waits a moment for the next one rather than going back to
// the event loop, for at most kBurst datagrams or kBusy: the pseudo-terminal, timers and signals
// wait no longer than that.
void SimServer::ReadDatagrams() {
    const auto started = std::chrono::steady_clock::now();
    bool wait = false;
    for (std::size_t total = 0; total < kBurst;) {
        if (wait) {
            if (std::chrono::steady_clock::now() - started > kBusy) break;
            // Lines already gathered must not lie back while the next receive waits.
            log_.Flush();
        }
        const std::vector<UdpSockets::Incoming>& incoming = udp_.Receive(UdpSockets::kBatch, wait);
        if (incoming.empty()) break;
        total += incoming.size();
        batch_.clear();
        // batch_[i] answers incoming[i], and the loops below rely on that. The whole round is
        // planned before any clock moves, so two address changes for one clock in a round lead
        // straight to the second address.
        for (const UdpSockets::Incoming& in : incoming) {
            batch_.push_back(in.Oversized() ? PlanOversized(in.length)
                                            : Plan(in.socket, SimLink::Udp, in.data));
        }
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            for (const ReplyPart& part : batch_[i].parts) {
                if (part.delayMs <= 0) udp_.Queue(incoming[i].socket, incoming[i].peer, part.bytes);
            }
            // A clock may be entered twice; once it has moved, the second Settle finds it in place
            // and returns.
            if (MovesNow(batch_[i])) moved_.push_back(incoming[i].socket);
        }
        // The new addresses are bound before the replies leave from the old ones, so that an
        // answer to a request sent right after the reply is never refused.
        deferEvents_ = true;
        for (const std::size_t clock : moved_) Settle(clock);
        moved_.clear();
        udp_.Flush();
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            const UdpSockets::Incoming& in = incoming[i];
            // Counted before Log takes the plan over, since the count depends on its parts.
            CountRequest(SimLink::Udp, batch_[i], in.Oversized());
            Log(in.socket, SimLink::Udp, &in.peer, in.data, std::move(batch_[i]));
        }
        LogDeferredEvents();
        // Only after a lone request: several at once, and the event loop's round lets the next
        // ones gather into one system call.
        wait = udp_.Drained() && incoming.size() == 1;
    }
    log_.Flush();
}

// One read may complete no frame, one or several. Skipped bytes are counted in both log modes but
// get a line of their own only when exchanges are logged.
void SimServer::ReadPty() {
    const Bytes bytes = pty_->ReadAvailable();
    std::vector<Bytes> frames = framer_.Feed(bytes);
    if (const std::size_t skipped = framer_.TakeSkipped(); skipped > 0) {
        second_.skipped += skipped;
        if (logMode_ == LogMode::Exchanges) {
            log_.Event("pty: " + std::to_string(skipped) + " bytes outside any frame skipped");
        }
    }
    for (const Bytes& frame : frames) {
        // Log gets this index too, so that a late move still concerns the clock that answered,
        // even if ptyClock_ has gone over to a fresh one by then.
        const std::size_t clock = ptyClock_;
        Planned planned = Plan(clock, SimLink::Serial, frame);
        // Moved before the reply is written, as on UDP.
        deferEvents_ = true;
        if (MovesNow(planned)) Settle(clock);
        for (const ReplyPart& part : planned.parts) {
            // An empty part is not written, and so not reported as a failed write either.
            if (part.delayMs <= 0 && !part.bytes.empty() && !pty_->Write(part.bytes)) {
                pendingEvents_.push_back("pty: the line did not take the reply");
            }
        }
        CountRequest(SimLink::Serial, planned, false);
        Log(clock, SimLink::Serial, nullptr, frame, std::move(planned));
        LogDeferredEvents();
    }
    log_.Flush();
}

SimServer::Planned SimServer::Plan(std::size_t clock, SimLink link, ByteView request) {
    Planned planned;
    ClockModel& model = models_[clock];
    // The value is compared before and after instead of looking at the command: a request that
    // writes the address the clock already has does not count as a change.
    const std::string before = model.Working(ntp::Command::Clock);
    planned.answer = model.Respond(link, request);
    planned.addressChanged = model.Working(ntp::Command::Clock) != before;
    // Has to come before PlanReply, which is handed the reply by move.
    if (misbehaviour_.silent && !planned.answer.reply.empty()) {
        planned.answer.description += "; silent: no reply";
    }
    planned.parts = PlanReply(std::move(planned.answer.reply), misbehaviour_, link == SimLink::Udp);
    return planned;
}

// The model is not asked, so its values stay as they are. Without parts the request counts as
// unanswered.
SimServer::Planned SimServer::PlanOversized(std::size_t length) {
    Planned planned;
    planned.answer.description = "datagram of " + std::to_string(length) +
                                 " bytes, more than the clock holds (" +
                                 std::to_string(UdpSockets::kDatagramRoom) + "): not answered";
    return planned;
}

// Expects the parts due at once to have been sent by the caller. With parts at 0 and 200 ms it
// logs the first, sets a timer for the second, and settles a changed address after 200 ms.
void SimServer::Log(std::size_t clock, SimLink link, const sockaddr_in* peer, ByteView request,
                    Planned planned) {
    // Turns off only the text; the timers below are needed in every log mode.
    const bool lines = logMode_ == LogMode::Exchanges && log_.Writes();
    if (lines) {
        log_.Exchange(SimLog::Direction::In, link, peer, request, planned.answer.description);
    }
    std::vector<ReplyPart>& parts = planned.parts;
    int last = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].delayMs <= 0) {
            if (lines) {
                log_.Exchange(SimLog::Direction::Out, link, peer, Shown(parts[i]), parts[i].hidden,
                              PartText(parts[i], i, parts.size()));
            }
            continue;
        }
        last = std::max(last, parts[i].delayMs);
        // Copied because the timer fires after the round whose datagram peer points into.
        const sockaddr_in to = peer ? *peer : sockaddr_in{};
        QTimer::singleShot(parts[i].delayMs, this,
                           [=, this, part = std::move(parts[i]), n = parts.size()] {
                               SendPart(clock, part, i, n, link, peer ? &to : nullptr);
                               log_.Flush();
                           });
    }
    // Without a late part the caller has already settled the clock by MovesNow, so a change is
    // settled in one place or the other, not in both.
    if (!planned.addressChanged || last <= 0) return;
    // After the reply's last part, which goes out from where the clock was.
    QTimer::singleShot(last, this, [this, clock] {
        Settle(clock);
        log_.Flush();
    });
}

// A changed address with no parts at all also moves at once, as there is nothing to wait for.
bool SimServer::MovesNow(const Planned& planned) {
    if (!planned.addressChanged) return false;
    for (const ReplyPart& part : planned.parts) {
        if (part.delayMs > 0) return false;
    }
    return true;
}

void SimServer::Event(const std::string& text) {
    if (deferEvents_) {
        pendingEvents_.push_back(text);
    } else {
        log_.Event(text);
    }
}

// Must follow whenever deferEvents_ has been set, or events from later timers would be held back
// as well.
void SimServer::LogDeferredEvents() {
    deferEvents_ = false;
    for (const std::string& text : pendingEvents_) log_.Event(text);
    pendingEvents_.clear();
}

// Runs from a timer, so it writes its own line, and before sending, so that a failed write is
// reported below it. On UDP peer must not be null.
void SimServer::SendPart(std::size_t clock, const ReplyPart& part, std::size_t index,
                         std::size_t count, SimLink link, const sockaddr_in* peer) {
    if (logMode_ == LogMode::Exchanges && log_.Writes()) {
        log_.Exchange(SimLog::Direction::Out, link, peer, Shown(part), part.hidden,
                      PartText(part, index, count));
    }
    if (link == SimLink::Udp) {
        udp_.SendTo(clock, *peer, part.bytes);
    } else if (!part.bytes.empty() && !pty_->Write(part.bytes)) {
        log_.Event("pty: the line did not take the reply");
    }
}

// The index is checked first because the socket calls after it need a valid one.
bool SimServer::AtFactory(std::size_t clock) const {
    return freshMode_ && clock < udp_.Count() && udp_.IsOpen(clock) &&
           udp_.Address(clock) == fresh_.factory;
}

// Compares the socket with the model and acts only on a difference, so repeated calls do no harm.
// A move that is refused leaves the socket where it is, while the model keeps its new value.
void SimServer::Settle(std::size_t clock) {
    if (clock >= udp_.Count()) return;  // no UDP
    const std::uint16_t port = udp_.Port();
    const bool open = udp_.IsOpen(clock);
    const std::uint32_t from = udp_.Address(clock);
    const std::string where = open ? ntp::FormatHostPort(from, port) : std::string("(no address)");
    const std::string& payload = models_[clock].Working(ntp::Command::Clock);
    const std::optional<std::uint32_t> parsed = ntp::ParseAddressPayload(payload);
    if (!parsed) {
        Event("not moved: the clock address is not an address; the clock stays at " + where);
        return;
    }
    const std::uint32_t to = *parsed;
    // A closed clock goes on even when the address is its old one: the pseudo-terminal can still
    // give it a loopback address, and it then opens there again.
    if (open && to == from) return;
    // Taken before the socket changes; afterwards it could no longer be told that the clock left.
    const bool wasAtFactory = AtFactory(clock);
    if (!ntp::IsLoopbackIpv4(to)) {
        if (!freshMode_) {
            Event("not moved: " + ntp::FormatIpv4(to) +
                  " is off the loopback network; the clock stays at " + where);
        } else if (open) {
            // A fresh clock leaves the factory address whatever its new one: taken off the
            // bench to a network that this computer does not reach.
            udp_.Close(clock);
            Event("gone: " + where + " -> " + ntp::FormatIpv4(to) +
                  ", off the loopback network: the clock answers on UDP no more");
        }
    } else {
        std::string error;
        if (udp_.Move(clock, to, error)) {
            Event("moved: " + where + " -> " + ntp::FormatHostPort(to, port));
        } else {
            Event("not moved: " + error + "; the clock stays at " + where);
        }
    }
    if (wasAtFactory && !AtFactory(clock)) LeftFactory();
}

// Also the way to try again after NextFresh has failed. With a count of 3 and one clock given it
// starts the timer; once three are given it only logs that none is left.
void SimServer::LeftFactory() {
    const std::string factory = ntp::FormatHostPort(fresh_.factory, udp_.Port());
    if (freshGiven_ >= fresh_.count) {
        Event("no fresh clock left: all " + std::to_string(fresh_.count) + " have come to " +
              factory);
        return;
    }
    // One timer is enough: another clock may come to the factory address and leave it before the
    // next one is due.
    if (freshDue_) return;
    freshDue_ = true;
    QTimer::singleShot(fresh_.delayMs, this, [this] {
        freshDue_ = false;
        NextFresh();
        log_.Flush();
    });
}

void SimServer::NextFresh() {
    // Another clock may have taken the factory address meanwhile; its leaving starts the timer
    // anew.
    for (std::size_t i = 0; i < models_.size(); ++i) {
        if (AtFactory(i)) return;  // the next one comes when this one has left
    }
    std::string error;
    const std::optional<std::size_t> index = udp_.Add(fresh_.factory, error);
    if (!index) {
        // freshGiven_ is not raised, so the next try is for the same number.
        Event("fresh clock " + std::to_string(freshGiven_ + 1) + ": " + error + "; trying again");
        LeftFactory();
        return;
    }
    // Added only once the socket exists, which keeps models_ and udp_ equally long.
    ClockModel& model = models_.emplace_back(template_);
    model.SetValue(ntp::Command::Clock, ntp::AddressPayload(fresh_.factory));
    ++freshGiven_;
    ptyClock_ = *index;
    Event("fresh clock " + std::to_string(freshGiven_) + " of " + std::to_string(fresh_.count) +
          " at " + ntp::FormatHostPort(fresh_.factory, udp_.Port()));
}

// Each request counts once by link and once as answered or not; an oversized one is among the
// unanswered too. Late parts count as an answer already.
void SimServer::CountRequest(SimLink link, const Planned& planned, bool oversized) {
    ++(link == SimLink::Udp ? second_.udp : second_.pty);
    ++(planned.parts.empty() ? second_.unanswered : second_.answered);
    second_.oversized += oversized;
    ++total_;
}

// A second without requests or skipped bytes prints nothing. Three UDP requests, one of them
// oversized, and one on the pty, the others answered, give "4 requests (3 udp, 1 pty), 3 answered,
// 1 not answered, 1 oversized"; total_ runs on.
void SimServer::Summarise() {
    const Counts c = second_;
    if (c.udp + c.pty + c.skipped == 0) return;
    second_ = {};
    std::string text = "summary: " + std::to_string(c.udp + c.pty) + " requests (" +
                       std::to_string(c.udp) + " udp, " + std::to_string(c.pty) + " pty), " +
                       std::to_string(c.answered) + " answered, " + std::to_string(c.unanswered) +
                       " not answered, " + std::to_string(c.oversized) + " oversized";
    if (c.skipped > 0) text += ", " + std::to_string(c.skipped) + " pty bytes skipped";
    text += "; " + std::to_string(total_) + " requests in all";
    log_.Event(text);
    log_.Flush();
}

}  // namespace ntpsim
