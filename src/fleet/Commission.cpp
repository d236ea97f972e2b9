#include "fleet/Commission.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

#include "fleet/Csv.h"
#include "fleet/Report.h"
#include "fleet/Targets.h"
#include "fleet/Text.h"
#include "fleet/WriteAll.h"
#include "fleet/WriteRun.h"
#include "platform/Console.h"
#include "platform/LocalAddresses.h"
#include "protocol/HostText.h"

namespace fleet {

namespace {

// How long a clock that has just taken a new address is given to answer there.
constexpr auto kSettleTime = std::chrono::seconds(5);
// How long the wait for a clock goes on after Enter before the operator is asked again.
constexpr auto kAskAgainAfter = std::chrono::seconds(10);
// How long the factory address is listened to after the reply wait of a poll it answered, before
// the clock is taken or asked again: an answer that comes then is a further clock's too. After a
// poll nothing answered the next follows at once (a late answer would be counted as a second
// clock's by the next poll).
constexpr int kPollPauseMs = 100;

Request ReadAll() {
    Request r;
    r.operation = Operation::ReadAll;
    return r;
}

// A file as messages name it: with the system's own separators (backslashes on Windows).
std::string PathText(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

bool OwnAddress(std::uint32_t address) {
    for (const platform::LocalAddress& a : platform::LocalAddresses()) {
        if (a.ip == address) return true;
    }
    return false;
}

// What answers at a row's address.
enum class AtRow {
    Free,     // nothing
    InPlace,  // a clock holding exactly the row's values and the profile: the row's, done
    Taken,    // something else
};

// One look for the row's clock: the factory address (or the serial line) asked, every answer to
// it counted; the row's address asked at the same time.
struct Poll {
    Judgement factory;
    int answers = 0;  // at the factory address, over the whole reply wait
    AtRow atRow = AtRow::Free;
    Judgement row;  // the answer at the row's address, when it is not Free
    // The polls in a row, this one the last, that found nothing at the row's address: the check
    // that it is free runs while the clock is awaited.
    int rowFree = 0;
};

class Commissioner {
  public:
    Commissioner(const Config& c, links::UdpTransport& transport, SerialRunner* serial,
                 std::string_view password, Stop& stop, CommissionOperator& op)
        : c_(c),
          k_(*c.commission),
          transport_(transport),
          serial_(serial),
          password_(password),
          stop_(stop),
          op_(op),
          runner_(transport, {c.timeoutMs, c.retries, 1, 0}),
          poller_(transport, {c.timeoutMs, 0, 1, 0}),
          patient_(transport, {c.timeoutMs, std::max(c.retries, 1), 1, 0}) {}

    int Run();

  private:
    bool OpenRecord(std::string& error);
    bool Append(const RecordEntry& entry);
    // Records the row's outcome and says it; false when the record could not be written.
    bool Tell(const PlanRow& row, RecordEntry& entry, const std::string& hint = {});
    RecordEntry Entry(const PlanRow& row) const;
    std::optional<Poll> WaitForClock(const PlanRow& row);
    std::optional<Poll> PollFactory(const PlanRow& row, const std::string& where);
    std::optional<std::string> NotNew(const Poll& p, const std::string& where);
    Poll PollOnce(const PlanRow& row);
    // The datagrams from the factory address in the next ms.
    int ListenToFactory(int ms);
    AtRow Judge(const PlanRow& row, const Judgement& there) const;
    Endpoint RowEndpoint(const PlanRow& row) const { return {row.Address(), factory_.port}; }
    bool Redone(const PlanRow& row) const {
        return std::find(k_.redo.begin(), k_.redo.end(), row.name) != k_.redo.end();
    }
    // One row; false: the run stops after it.
    bool Commission(const PlanRow& row);
    // What answers at the row's address, as the poll found it: the row done, refused, or its
    // clock written again there (--redo); nothing: the row's address is free.
    std::optional<bool> AnswersAtRow(const PlanRow& row, RecordEntry& e, const Poll& p);
    bool FoundInPlace(const PlanRow& row, RecordEntry& e, const Judgement& there);
    bool Blocked(const PlanRow& row, RecordEntry& e, const Judgement& there);
    // The clock that from answers at written with the row's values.
    bool WriteRow(const PlanRow& row, RecordEntry& e, const Judgement& found, const Endpoint& from);
    // The row's outcome recorded without a write; false.
    bool Refuse(const PlanRow& row, RecordEntry& e, ResultKind kind, const std::string& detail);
    TargetResult WriteOnLine(const RecordEntry& e, WriteSteps& steps);
    TargetResult WriteThere(const RecordEntry& e, WriteSteps& steps, const Endpoint& from,
                            const Endpoint& target);
    void NotMoved(const WriteSteps& steps, const Endpoint& target, TargetResult& result);
    TargetResult WriteFromAfar(const PlanRow& row, const RecordEntry& e, const WriteSteps& steps,
                               const ParameterSet& held);
    void MoveAddress(const PlanRow& row, const ParameterSet& meant, const ParameterSet& stay,
                     TargetResult& result);
    // The row's outcome recorded and said; whether the next row may follow.
    bool Recorded(const PlanRow& row, RecordEntry& e, const TargetResult& result,
                  const WriteSteps& steps);
    Judgement ReadBackAt(const Endpoint& at);
    bool FindFactory();
    bool PlanAddressesFree();
    std::size_t CommissionRows(const std::vector<bool>& done, bool& stopped);

    const Config& c_;
    const CommissionOptions& k_;
    links::UdpTransport& transport_;
    SerialRunner* serial_;
    std::string_view password_;  // a view of the one buffer the password is kept in
    Stop& stop_;
    CommissionOperator& op_;
    UdpRunner runner_;
    // Asks the factory address again and again without repeats of its own, so that a second
    // answer to one request comes from a second clock.
    UdpRunner poller_;
    UdpRunner patient_;  // at least one repeat: "nothing answers" must not rest on one datagram
    Endpoint factory_;
    std::string link_;
    QFile record_;
    char separator_ = ',';               // the record's, or for a new record the plan's
    bool cp1251_ = false;                // likewise
    bool older_ = false;                 // a record begun before the columns after "detail"
    const char* lineEnd_ = "\n";         // likewise: CRLF in a record begun so
    std::vector<RecordEntry> entries_;   // what the record held once this run held it
    QEventLoop* listening_ = nullptr;    // while the factory address is listened to
    std::vector<std::uint32_t> placed_;  // addresses of the rows done, this run's and earlier
    std::vector<std::string> notOk_;     // the rows this run ended otherwise than ok
    CommissionProgress progress_;        // as the row under way began
};

// The record opened and held for this run alone, read again now that it is held (another run
// may have added to it since it was first read), its last line ended.
bool Commissioner::OpenRecord(std::string& error) {
    const std::string name = "record " + PathText(k_.recordPath);
    record_.setFileName(k_.recordPath);
    if (!record_.open(QIODevice::ReadWrite | QIODevice::Append)) {
        error = name + ": " + record_.errorString().toStdString();
        return false;
    }
    if (!platform::TryLockFile(record_.handle())) {
        error = name + ": another run holds this record";
        return false;
    }
    record_.seek(0);
    const QByteArray bytes = record_.readAll();
    // A record goes on as it was begun; a new one is written as the plan is.
    const SheetText sheet = DecodeSheet(bytes);
    const QByteArray& text = sheet.utf8;
    const std::string_view first(
        text.constData(),
        static_cast<std::size_t>(text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n')));
    separator_ = text.isEmpty() ? k_.plan.separator : SeparatorOf(first);
    cp1251_ = text.isEmpty() ? k_.planCp1251 : sheet.cp1251;
    older_ = !text.isEmpty() && OlderRecordHeader(first);
    lineEnd_ = text.isEmpty() ? NewRecordLineEnd() : LineEndOf(first);
    try {
        entries_ =
            ReadRecord(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const ValueError& e) {
        error = name + " " + e.what();
        return false;
    }
    // A record edited by hand may end without a line break: the next line must not join it.
    const QByteArray start = text.isEmpty()
                                 ? EncodeSheet(RecordHeader(separator_) + lineEnd_, cp1251_)
                             : text.endsWith('\n') ? QByteArray()
                                                   : QByteArray(lineEnd_);
    if (!start.isEmpty() && (record_.write(start) != start.size() || !record_.flush())) {
        error = name + ": " + record_.errorString().toStdString();
        return false;
    }
    return true;
}

bool Commissioner::Append(const RecordEntry& entry) {
    const QByteArray line = EncodeSheet(RecordLine(entry, separator_, older_) + lineEnd_, cp1251_);
    const bool written = record_.write(line) == line.size() && record_.flush() &&
                         platform::SyncToDisk(record_.handle());
    if (!written) {
        op_.Note("record " + PathText(k_.recordPath) + ": the line of row " +
                 std::to_string(entry.row) + " could not be written (" +
                 record_.errorString().toStdString() + "): stopped");
    }
    return written;
}

RecordEntry Commissioner::Entry(const PlanRow& row) const {
    RecordEntry e;
    e.row = row.number;
    e.name = row.name;
    e.address = FormatIpv4(row.Address());
    e.link = link_;
    e.version = k_.toolVersion;
    e.plan = QFileInfo(k_.planPath).fileName().toStdString();
    if (!k_.profilePath.isEmpty()) e.profile = QFileInfo(k_.profilePath).fileName().toStdString();
    return e;
}

bool Commissioner::Tell(const PlanRow& row, RecordEntry& e, const std::string& hint) {
    e.time = LocalNow();  // when the row ended
    const bool recorded = Append(e);
    if (!e.Done()) notOk_.push_back(RowText(row) + ": " + ResultName(e.result));
    std::string line = RowText(row) + ": " + ResultName(e.result);
    if (!e.detail.empty()) line += " (" + e.detail + ")";
    if (!hint.empty()) line += "; " + hint;
    op_.RowEnded(e, line);
    return recorded;
}

int Commissioner::ListenToFactory(int ms) {
    int answers = 0;
    QEventLoop loop;
    transport_.onDatagram = [&](const links::Datagram& d) {
        if (d.senderIpv4 == factory_.ipv4 && d.senderPort == factory_.port) ++answers;
    };
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    listening_ = &loop;
    loop.exec();
    listening_ = nullptr;
    transport_.onDatagram = nullptr;
    return answers;
}

AtRow Commissioner::Judge(const PlanRow& row, const Judgement& there) const {
    if (there.outcome == Outcome::NoAnswer || there.outcome == Outcome::NotStarted)
        return AtRow::Free;
    const bool inPlace = there.outcome == Outcome::Ok && there.values &&
                         Compare(*there.values, row.values.Over(c_.values)).empty();
    return inPlace ? AtRow::InPlace : AtRow::Taken;
}

Poll Commissioner::PollOnce(const PlanRow& row) {
    Poll p;
    const bool lookAtRow = OnLocalNetwork(row.Address());
    if (serial_) {
        if (lookAtRow) p.row = poller_.Run({RowEndpoint(row)}, {ReadAll()}).front();
        p.atRow = lookAtRow ? Judge(row, p.row) : AtRow::Free;
        if (p.atRow != AtRow::Free || stop_.Asked()) return p;
        p.factory = serial_->Run({ReadAll()});
        p.answers = p.factory.outcome == Outcome::NoAnswer ? 0 : 1;
        QThread::msleep(kPollPauseMs);
        return p;
    }
    // A second clock at the factory address answers the same request: every datagram from there
    // counts, the one taken as the reply, those passed over, and those after it until the reply
    // wait is over and the pause after it.
    poller_.passedOver = [&](const links::Datagram& d, const std::string&) {
        if (d.senderIpv4 == factory_.ipv4 && d.senderPort == factory_.port) ++p.answers;
    };
    const auto sent = std::chrono::steady_clock::now();
    std::vector<Endpoint> asked = {factory_};
    if (lookAtRow) asked.push_back(RowEndpoint(row));
    const std::vector<Judgement> answers = poller_.Run(asked, {ReadAll()});
    poller_.passedOver = nullptr;
    p.factory = answers.front();
    if (p.factory.outcome != Outcome::NoAnswer && p.factory.outcome != Outcome::NotStarted)
        ++p.answers;
    if (lookAtRow) {
        p.row = answers.back();
        p.atRow = Judge(row, p.row);
    }
    if (stop_.Asked()) return p;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - sent)
                            .count();
    const int rest = static_cast<int>(std::max<long long>(c_.timeoutMs - waited, 0));
    p.answers += ListenToFactory(rest);
    if (p.answers > 0 && !stop_.Asked()) p.answers += ListenToFactory(kPollPauseMs);
    return p;
}

// Whether the poll found the new clock the row waits for; else what to tell the operator
// (nothing: no answer yet).
std::optional<std::string> Commissioner::NotNew(const Poll& p, const std::string& where) {
    if (p.answers > 1) {
        return (p.answers == 2 ? std::string("two") : std::to_string(p.answers)) +
               " clocks answer " + where + ": connect one at a time";
    }
    const Judgement& j = p.factory;
    if (j.outcome == Outcome::Ok && j.values) {
        const auto address = static_cast<std::uint32_t>(*j.values->values[kClockAddressIndex]);
        if (std::find(placed_.begin(), placed_.end(), address) != placed_.end()) {
            return "the clock " + where + " is one commissioned already (at " +
                   FormatIpv4(address) + "): connect the next one";
        }
        return std::nullopt;
    }
    if (j.outcome != Outcome::NoAnswer) {
        return "something answers " + where + ", but not as a clock: " + j.detail;
    }
    return std::string();
}

std::optional<Poll> Commissioner::PollFactory(const PlanRow& row, const std::string& where) {
    const auto since = std::chrono::steady_clock::now();
    std::string said;
    const bool lookAtRow = OnLocalNetwork(row.Address());
    int rowFree = 0;
    for (;;) {
        if (stop_.Asked()) return std::nullopt;
        Poll p = PollOnce(row);
        if (stop_.Asked()) return std::nullopt;
        if (p.atRow != AtRow::Free) return p;
        p.rowFree = lookAtRow ? ++rowFree : 0;
        // A new clock may hold values outside their ranges: the plan or the profile mends them.
        p.factory =
            ReadToWriteOver(p.factory, row.values.Over(c_.values), "the plan or the profile");
        const std::optional<std::string> note = NotNew(p, where);
        if (!note) return p;
        if (!note->empty() && *note != said) {
            op_.Note(*note);
            said = *note;
        }
        if (!op_.Automatic() && std::chrono::steady_clock::now() - since > kAskAgainAfter) {
            op_.Note("no new clock answers " + where);
            return std::nullopt;
        }
    }
}

std::optional<Poll> Commissioner::WaitForClock(const PlanRow& row) {
    const std::string where =
        serial_ ? "on " + c_.serial->device.toStdString() : "at " + EndpointText(factory_);
    for (;;) {
        const bool automatic = op_.Automatic();
        if (!automatic) {
            const OperatorAnswer answer = op_.WaitForClock(row, progress_);
            if (answer == OperatorAnswer::Stop || stop_.Asked()) return std::nullopt;
            if (answer == OperatorAnswer::NoMoreInput) {
                op_.Note("no more input: stopped before " + RowText(row));
                return std::nullopt;
            }
        } else {
            op_.Note(RowText(row) + ": waiting for a new clock to answer " + where);
        }
        std::optional<Poll> found = PollFactory(row, where);
        // Nothing after a while: the operator is asked again (a stop ends the wait).
        if (found || stop_.Asked() || automatic) return found;
    }
}

Judgement Commissioner::ReadBackAt(const Endpoint& at) {
    // A clock that has just taken a new address may need a moment before it answers there.
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
        Judgement j = runner_.Run({at}, {ReadAll()}).front();
        if (j.outcome != Outcome::NoAnswer ||
            std::chrono::steady_clock::now() - since > kSettleTime)
            return j;
    }
}

bool Commissioner::Refuse(const PlanRow& row, RecordEntry& e, ResultKind kind,
                          const std::string& detail) {
    e.result = kind;
    e.detail = detail;
    Tell(row, e);
    return false;
}

TargetResult Commissioner::WriteOnLine(const RecordEntry& e, WriteSteps& steps) {
    steps.write = serial_->RunWriteAll(steps.meant, c_.nonVolatile, SerialWriteOrder(true));
    if (ReadBackAfter(*steps.write)) steps.readBack = serial_->Run({ReadAll()});
    return WriteResult(e.link, steps);
}

TargetResult Commissioner::WriteThere(const RecordEntry& e, WriteSteps& steps, const Endpoint& from,
                                      const Endpoint& target) {
    steps.write =
        runner_.RunEach({from}, {WriteAllRequest(steps.meant, c_.nonVolatile, password_)}).front();
    if (ReadBackAfter(*steps.write)) {
        steps.readBack = ReadBackAt(target);
        steps.readBackAt = EndpointText(target);
    }
    TargetResult result = WriteResult(e.link, steps);
    if (from.ipv4 != target.ipv4) NotMoved(steps, target, result);
    return result;
}

// Nothing at the new address: a clock still answering at the factory address with the values
// just written took them and did not move; the next row must not take it for its own.
void Commissioner::NotMoved(const WriteSteps& steps, const Endpoint& target, TargetResult& result) {
    if (result.kind != ResultKind::NoAnswer || !steps.readBack || stop_.Now()) return;
    const Judgement still = patient_.Run({factory_}, {ReadAll()}).front();
    if (still.outcome != Outcome::Ok || !still.values ||
        !Compare(*still.values, steps.meant).empty())
        return;
    result.kind = ResultKind::NotMoved;
    result.values = still.values;
    result.detail = "the clock did not move: it holds the values written but still answers at " +
                    EndpointText(factory_) + ", not at " + EndpointText(target);
}

// The new address cannot be reached from here: everything but the address first, read back at
// the factory address; then the address, and the factory address must fall silent.
TargetResult Commissioner::WriteFromAfar(const PlanRow& row, const RecordEntry& e,
                                         const WriteSteps& steps, const ParameterSet& held) {
    ParameterSet stay = steps.meant;
    stay.values[kClockAddressIndex] = held.values[kClockAddressIndex];
    WriteSteps first = steps;
    first.meant = stay;
    first.write =
        runner_.RunEach({factory_}, {WriteAllRequest(stay, c_.nonVolatile, password_)}).front();
    if (ReadBackAfter(*first.write)) first.readBack = runner_.Run({factory_}, {ReadAll()}).front();
    TargetResult result = WriteResult(e.link, first);
    if (result.Succeeded()) MoveAddress(row, steps.meant, stay, result);
    return result;
}

void Commissioner::MoveAddress(const PlanRow& row, const ParameterSet& meant,
                               const ParameterSet& stay, TargetResult& result) {
    Request address;
    address.operation = Operation::WriteOne;
    address.parameter = kClockAddressIndex;
    address.values = meant;
    address.nonVolatile = c_.nonVolatile;
    address.password = password_;
    const Judgement moved = runner_.Run({factory_}, {address}).front();
    const Judgement after = patient_.Run({factory_}, {ReadAll()}).front();
    // A clock answering with the values just written is this one, still there; a new clock
    // holds other values.
    const bool stayed = after.outcome == Outcome::Ok && after.values && *after.values == stay;
    if (moved.outcome == Outcome::WrongPassword || stayed) {
        result.kind = stayed ? ResultKind::NotMoved : moved.outcome;
        result.detail =
            std::string(stayed ? "the clock did not move: " : "") +
            "the values are in; the address was not taken: the clock still answers at " +
            EndpointText(factory_) + " (" + moved.detail + ")";
        return;
    }
    result.values->values[kClockAddressIndex] = meant.values[kClockAddressIndex];
    result.detail = "read back before the address changed; " + FormatIpv4(row.Address()) +
                    " cannot be reached from this computer, and " + EndpointText(factory_) +
                    " no longer answers";
}

bool Commissioner::Recorded(const PlanRow& row, RecordEntry& e, const TargetResult& result,
                            const WriteSteps& steps) {
    e.values = result.values;
    e.result = result.kind;
    if (steps.write) e.nonVolatile = c_.nonVolatile;
    e.detail = result.kind == ResultKind::Differ ? DifferencesLine(result) : result.detail;
    if (result.Succeeded()) placed_.push_back(row.Address());
    if (!Tell(row, e)) return false;
    // A clock that took the write has left the factory address, and the next row can follow;
    // one that did not may still be there and would be taken for the next row's, and so would
    // one still answering there with the values written.
    if (result.kind == ResultKind::NotMoved) return false;
    const bool taken = steps.write && steps.write->outcome == Outcome::Ok;
    return result.Succeeded() || result.kind == ResultKind::Differ || taken;
}

bool Commissioner::FoundInPlace(const PlanRow& row, RecordEntry& e, const Judgement& there) {
    e.values = there.values;
    e.result = ResultKind::Ok;
    e.detail = "found in place";
    placed_.push_back(row.Address());
    return Tell(row, e);
}

bool Commissioner::Blocked(const PlanRow& row, RecordEntry& e, const Judgement& there) {
    e.result = ResultKind::Clash;
    e.detail = ClashDetail(EndpointText(RowEndpoint(row)));
    // A clock there may be the row's own, holding other values: the way out, by name.
    const bool clock = there.outcome == Outcome::Ok && there.values;
    Tell(row, e,
         clock
             ? "if that is this row's clock, commission --redo \"" + row.name + "\" writes it again"
             : std::string());
    return false;
}

std::optional<bool> Commissioner::AnswersAtRow(const PlanRow& row, RecordEntry& e, const Poll& p) {
    switch (p.atRow) {
        case AtRow::Free:
            return std::nullopt;
        case AtRow::InPlace:
            return FoundInPlace(row, e, p.row);
        case AtRow::Taken:
            break;
    }
    // --redo: the clock at the row's address is the row's, written again where it is.
    if (Redone(row) && p.row.outcome == Outcome::Ok && p.row.values)
        return WriteRow(row, e, p.row, RowEndpoint(row));
    return Blocked(row, e, p.row);
}

bool Commissioner::Commission(const PlanRow& row) {
    const std::optional<Poll> found = WaitForClock(row);
    if (!found) return false;
    RecordEntry e = Entry(row);
    if (const std::optional<bool> next = AnswersAtRow(row, e, *found)) return *next;
    // Nothing may answer at the row's address before the write either: "nothing answers" rests on
    // two datagrams, the poll that found the clock and the one before it, or else one more now.
    if (OnLocalNetwork(row.Address()) && found->rowFree < 2) {
        Poll again;
        again.row = poller_.Run({RowEndpoint(row)}, {ReadAll()}).front();
        if (stop_.Now()) return false;  // nothing sent to the clock yet
        again.atRow = Judge(row, again.row);
        if (const std::optional<bool> next = AnswersAtRow(row, e, again)) return *next;
    }
    if (stop_.Now()) return false;
    return WriteRow(row, e, found->factory, factory_);
}

bool Commissioner::WriteRow(const PlanRow& row, RecordEntry& e, const Judgement& found,
                            const Endpoint& from) {
    const ParameterSet& held = *found.values;
    WriteSteps steps;
    steps.read = found;
    steps.meant = row.values.Over(c_.values.Over(held));
    const std::vector<std::string> problems = NetworkProblems(steps.meant);
    if (!problems.empty()) {
        return Refuse(row, e, ResultKind::Refused,
                      problems.front() +
                          ", with the values the clock holds: give them in the plan or the "
                          "profile; nothing written");
    }
    const Endpoint target = RowEndpoint(row);
    const bool onLine = serial_ && from.ipv4 == factory_.ipv4;
    const TargetResult result = onLine ? WriteOnLine(e, steps)
                                : OnLocalNetwork(row.Address())
                                    ? WriteThere(e, steps, from, target)
                                    : WriteFromAfar(row, e, steps, held);
    return Recorded(row, e, result, steps);
}

// The factory address looked up (or the serial line), and the link the record names.
bool Commissioner::FindFactory() {
    if (serial_) {
        link_ = "serial " + c_.serial->device.toStdString();
        // No factory address on the line; the clocks' port (--port) for the clash checks.
        factory_ = {0, k_.factory.port};
        return true;
    }
    std::optional<std::uint32_t> address = ParseIpv4(k_.factory.host);
    if (!address) address = transport_.Lookup(QString::fromStdString(k_.factory.host));
    if (!address || *address == 0) {
        op_.Note("--from: '" + k_.factory.host + "' cannot be resolved");
        return false;
    }
    // A datagram there reaches every listener (the password with the write) or none.
    if (const auto why = NotOneClock(*address)) {
        op_.Note("--from '" + k_.factory.host + "' is " + *why + ", not one clock's: nothing sent");
        return false;
    }
    factory_ = {*address, k_.factory.port};
    link_ = "udp " + EndpointText(factory_);
    return true;
}

// Addresses no clock may take: the factory address (when --from names it), and this computer's
// own.
bool Commissioner::PlanAddressesFree() {
    const std::vector<PlanProblem> problems = AddressProblems(k_.plan, serial_ ? 0 : factory_.ipv4);
    if (problems.empty()) return true;
    op_.Note("plan " + PathText(k_.planPath) + " line " + std::to_string(problems.front().line) +
             ": " + problems.front().text);
    return false;
}

// The rows not done yet, in order, until one stops the run; the rows done by an earlier run.
std::size_t Commissioner::CommissionRows(const std::vector<bool>& done, bool& stopped) {
    const std::size_t earlier =
        static_cast<std::size_t>(std::count(done.begin(), done.end(), true));
    const std::size_t total = k_.plan.rows.size();
    const auto start = std::chrono::steady_clock::now();
    std::size_t skipped = 0;
    std::size_t tried = 0;
    for (std::size_t r = 0; r < total; ++r) {
        if (done[r]) {
            ++skipped;
            continue;
        }
        // Where the run stands: the rows before this one of this run give the estimate.
        progress_ = {};
        progress_.row = r + 1;
        progress_.total = total;
        progress_.earlier = earlier;
        progress_.elapsed = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - start);
        if (tried) {
            const std::size_t left = total - earlier - tried;
            progress_.left =
                progress_.elapsed * static_cast<long long>(left) / static_cast<long long>(tried);
        }
        op_.Progress(progress_);
        ++tried;
        if (stop_.Asked() || !Commission(k_.plan.rows[r])) {
            stopped = true;
            break;
        }
    }
    return skipped;
}

int Commissioner::Run() {
    if (!FindFactory() || !PlanAddressesFree()) return kExitUsage;
    std::string error;
    if (!OpenRecord(error)) {
        op_.Note(error);
        return kExitUsage;
    }
    std::vector<bool> done;
    try {
        done = DoneRows(k_.plan, entries_);
    } catch (const ValueError& e) {
        op_.Note("record " + PathText(k_.recordPath) + ": " + e.what());
        return kExitUsage;
    }
    // --redo: rows done by an earlier run done again (a clock replaced).
    for (std::size_t r = 0; r < done.size(); ++r) done[r] = done[r] && !Redone(k_.plan.rows[r]);
    for (const RecordEntry& e : entries_) {
        if (e.Done()) {
            if (const auto a = ParseIpv4(e.address)) placed_.push_back(*a);
        }
    }
    // The first stop lets the row's exchange in flight end (the row stops after it), the
    // second ends the exchange at once; a clock whose answer was not awaited is not recorded.
    stop_.onStop = [this] {
        if (listening_) listening_->quit();  // no clock is awaited any more
        if (!stop_.Now()) {
            op_.Note(
                "interrupted: no row starts after the one under way (again: its "
                "exchange ends at once)");
            return;
        }
        op_.Note("interrupted again: the exchange in flight ends at once");
        for (UdpRunner* r : {&runner_, &poller_, &patient_}) r->StopNow();
    };
    bool stopped = false;
    const std::size_t placedBefore = placed_.size();
    const std::size_t skipped = CommissionRows(done, stopped);
    stop_.onStop = nullptr;
    CommissionSummary s;
    s.total = k_.plan.rows.size();
    s.done = skipped + (placed_.size() - placedBefore);
    s.earlier = skipped;
    s.notOk = notOk_;
    s.rowStopped = stopped && s.done < s.total;
    s.stoppedBy = stop_.Asked() ? stop_.What() : "";
    s.recordPath = k_.recordPath;
    s.exit = stop_.Asked() ? kExitInterrupted : s.done == s.total ? kExitOk : kExitFailed;
    op_.Summary(s);
    return s.exit;
}

}  // namespace

std::vector<PlanProblem> AddressProblems(const Plan& plan, std::uint32_t factory) {
    std::vector<PlanProblem> out;
    for (const PlanRow& row : plan.rows) {
        const std::string at = "clock_address " + FormatIpv4(row.Address());
        if (factory != 0 && row.Address() == factory) {
            out.push_back({row.line, at + " is the factory address the new clocks answer at"});
        } else if (OwnAddress(row.Address())) {
            out.push_back({row.line, at + " is an address of this computer"});
        }
    }
    return out;
}

bool OnLocalNetwork(std::uint32_t address) {
    if (ntp::IsLoopbackIpv4(address)) return true;
    for (const platform::LocalAddress& a : platform::LocalAddresses()) {
        if ((a.ip & a.mask) == (address & a.mask)) return true;
    }
    return false;
}

Plan PlanOfFile(const QByteArray& bytes, const std::string& name, const ParameterSet& profile,
                std::uint32_t factory, bool& cp1251) {
    const SheetText sheet = DecodeSheet(bytes);
    cp1251 = sheet.cp1251;
    const QByteArray& text = sheet.utf8;
    Plan plan = ReadPlan(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                         profile, factory);
    if (plan.problems.empty()) return plan;
    std::vector<std::string> lines;
    for (const PlanProblem& problem : plan.problems) {
        lines.push_back(name + (problem.line ? " line " + std::to_string(problem.line) : "") +
                        ": " + problem.text);
    }
    lines.push_back(name + ": " + std::to_string(plan.problems.size()) +
                    (plan.problems.size() == 1 ? " problem" : " problems") + ", nothing sent");
    throw PlanProblems(std::move(lines));
}

std::vector<RecordEntry> RecordOfFile(const QByteArray& bytes, const std::string& name) {
    const QByteArray text = DecodeSheet(bytes).utf8;
    try {
        return ReadRecord(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const ValueError& e) {
        throw UsageError(name + " " + e.what());
    }
}

QString DefaultRecordPath(const QString& planPath) {
    const QFileInfo plan(planPath);
    return QDir::cleanPath(plan.path() + '/' + plan.completeBaseName() + ".record.csv");
}

std::string MinutesText(std::chrono::seconds s) {
    const long long m = s.count() / 60;
    const long long rest = s.count() % 60;
    return std::to_string(m) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string RowText(const PlanRow& row) {
    return "row " + std::to_string(row.number) + ", " + row.name + " \u2192 " +
           FormatIpv4(row.Address());
}

int RunCommission(const Config& c, links::UdpTransport& transport, SerialRunner* serial,
                  std::string_view password, Stop& stop, CommissionOperator& op) {
    Commissioner commissioner(c, transport, serial, password, stop, op);
    return commissioner.Run();
}

}  // namespace fleet
