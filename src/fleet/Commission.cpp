#include "fleet/Commission.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/Text.h"
#include "fleet/WriteAll.h"
#include "fleet/WriteRun.h"
#include "platform/Console.h"
#include "platform/LocalAddresses.h"

namespace fleet {

namespace {

// How long a clock that has just taken a new address is given to answer there.
constexpr auto kSettleTime = std::chrono::seconds(5);
// How long the wait for a clock goes on after Enter before the operator is asked again.
constexpr auto kAskAgainAfter = std::chrono::seconds(10);
// How long a second answer to the same read-all is waited for at the factory address.
constexpr int kSecondAnswerMs = 150;

Request ReadAll() {
    Request r;
    r.operation = Operation::ReadAll;
    return r;
}

std::string EndpointText(const Endpoint& e) {
    return ntp::FormatHostPort(e.ipv4, e.port);
}

bool OwnAddress(std::uint32_t address) {
    for (const platform::LocalAddress& a : platform::LocalAddresses()) {
        if (a.ip == address) return true;
    }
    return false;
}

class Commissioner {
  public:
    Commissioner(const Config& c, links::UdpTransport& transport, SerialRunner* serial,
                 std::string_view password, Stop& stop)
        : c_(c),
          k_(*c.commission),
          transport_(transport),
          serial_(serial),
          password_(password),
          stop_(stop),
          runner_(transport, {c.timeoutMs, c.retries, 1, 0}),
          poller_(transport, {c.timeoutMs, 0, 1, 0}),
          patient_(transport, {c.timeoutMs, std::max(c.retries, 1), 1, 0}) {}

    int Run();

  private:
    std::string RowText(const PlanRow& row) const {
        return "row " + std::to_string(row.number) + ", " + row.name + " \u2192 " +
               FormatIpv4(row.Address());
    }
    bool OpenRecord(std::string& error);
    bool Append(const RecordEntry& entry);
    // Records the row's outcome and says it; false when the record could not be written.
    bool Tell(const PlanRow& row, const RecordEntry& entry);
    RecordEntry Entry(const PlanRow& row) const;
    std::optional<Judgement> WaitForClock(const PlanRow& row);
    std::optional<Judgement> PollFactory(const PlanRow& row, const std::string& where);
    std::optional<std::string> NotNew(const Judgement& j, const std::string& where);
    Judgement ReadFactory() {
        return serial_ ? serial_->Run({ReadAll()}) : poller_.Run({factory_}, {ReadAll()}).front();
    }
    int SecondAnswers();
    // One row; false: the run stops after it.
    bool Commission(const PlanRow& row);
    // The row's outcome recorded without a write; false.
    bool Refuse(const PlanRow& row, RecordEntry& e, ResultKind kind, const std::string& detail);
    TargetResult WriteOnLine(const RecordEntry& e, WriteSteps& steps);
    TargetResult WriteThere(const RecordEntry& e, WriteSteps& steps, const Endpoint& target);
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
    UdpRunner runner_;
    // Asks the factory address again and again without repeats of its own, so that a second
    // answer to one request comes from a second clock.
    UdpRunner poller_;
    UdpRunner patient_;  // at least one repeat: "nothing answers" must not rest on one datagram
    Endpoint factory_;
    std::string link_;
    QFile record_;
    std::vector<std::uint32_t> placed_;  // addresses of the rows done, this run's and earlier
};

bool Commissioner::OpenRecord(std::string& error) {
    record_.setFileName(k_.recordPath);
    if (!record_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        error =
            "record " + k_.recordPath.toStdString() + ": " + record_.errorString().toStdString();
        return false;
    }
    if (record_.size() == 0) {
        record_.write(QByteArray::fromStdString(RecordHeader() + "\n"));
        record_.flush();
    }
    return true;
}

bool Commissioner::Append(const RecordEntry& entry) {
    const QByteArray line = QByteArray::fromStdString(RecordLine(entry) + "\n");
    const bool written = record_.write(line) == line.size() && record_.flush() &&
                         platform::SyncToDisk(record_.handle());
    if (!written) {
        PrintToStderr("record " + k_.recordPath.toStdString() + ": the line of row " +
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
    e.time = UtcNow();
    e.link = link_;
    return e;
}

bool Commissioner::Tell(const PlanRow& row, const RecordEntry& e) {
    const bool recorded = Append(e);
    std::string line = RowText(row) + ": " + ResultName(e.result);
    if (!e.detail.empty()) line += " (" + e.detail + ")";
    if (c_.json) {
        std::fputs(QJsonDocument(RecordToJson(e)).toJson(QJsonDocument::Compact).constData(),
                   stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        PrintToStderr(line);
    } else {
        std::printf("%s\n", EscapedControls(line).c_str());
        std::fflush(stdout);
    }
    return recorded;
}

int Commissioner::SecondAnswers() {
    // Two clocks at one address answer one read-all twice: listen a moment longer.
    int answers = 0;
    QEventLoop loop;
    transport_.onDatagram = [&](const links::Datagram& d) {
        if (d.senderIpv4 == factory_.ipv4 && d.senderPort == factory_.port) ++answers;
    };
    QTimer::singleShot(kSecondAnswerMs, &loop, &QEventLoop::quit);
    loop.exec();
    transport_.onDatagram = nullptr;
    return answers;
}

// Whether the read clock is the new one the row waits for; else what to tell the operator
// (nothing: no answer yet).
std::optional<std::string> Commissioner::NotNew(const Judgement& j, const std::string& where) {
    if (j.outcome == Outcome::Ok && j.values) {
        const auto address = static_cast<std::uint32_t>(*j.values->values[kClockAddressIndex]);
        if (std::find(placed_.begin(), placed_.end(), address) != placed_.end()) {
            return "the clock " + where + " is one commissioned already (at " +
                   FormatIpv4(address) + "): connect the next one";
        }
        if (!serial_ && SecondAnswers() > 0) {
            return "more than one clock answers " + where + ": connect one at a time";
        }
        return std::nullopt;
    }
    if (j.outcome != Outcome::NoAnswer) {
        return "something answers " + where + ", but not as a clock: " + j.detail;
    }
    return std::string();
}

std::optional<Judgement> Commissioner::PollFactory(const PlanRow& row, const std::string& where) {
    const auto since = std::chrono::steady_clock::now();
    std::string said;
    for (;;) {
        if (stop_.Asked()) return std::nullopt;
        // A new clock may hold values outside their ranges: the plan or the profile mends them.
        Judgement j =
            ReadToWriteOver(ReadFactory(), row.values.Over(c_.values), "the plan or the profile");
        if (stop_.Asked()) return std::nullopt;
        const std::optional<std::string> note = NotNew(j, where);
        if (!note) return j;
        if (!note->empty() && *note != said) {
            PrintToStderr(*note);
            said = *note;
        }
        if (!k_.yes && std::chrono::steady_clock::now() - since > kAskAgainAfter) {
            PrintToStderr("no new clock answers " + where);
            return std::nullopt;
        }
        QThread::msleep(100);
    }
}

std::optional<Judgement> Commissioner::WaitForClock(const PlanRow& row) {
    const std::string where =
        serial_ ? "on " + c_.serial->device.toStdString() : "at " + EndpointText(factory_);
    for (;;) {
        if (!k_.yes) {
            PrintToStderr(RowText(row) + ": connect the clock and press Enter");
            const platform::ConsoleInput input = platform::WaitForEnter();
            if (input == platform::ConsoleInput::Stop) return std::nullopt;
            if (input == platform::ConsoleInput::End) {
                PrintToStderr("no more input: stopped before " + RowText(row));
                return std::nullopt;
            }
        } else {
            PrintToStderr(RowText(row) + ": waiting for a new clock to answer " + where);
        }
        std::optional<Judgement> found = PollFactory(row, where);
        // Nothing after a while: the operator is asked again (a stop ends the wait).
        if (found || stop_.Asked() || k_.yes) return found;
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

TargetResult Commissioner::WriteThere(const RecordEntry& e, WriteSteps& steps,
                                      const Endpoint& target) {
    steps.write =
        runner_.RunEach({factory_}, {WriteAllRequest(steps.meant, c_.nonVolatile, password_)})
            .front();
    if (ReadBackAfter(*steps.write)) {
        steps.readBack = ReadBackAt(target);
        steps.readBackAt = EndpointText(target);
    }
    return WriteResult(e.link, steps);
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
        result.kind = moved.outcome == Outcome::Ok ? ResultKind::BadReply : KindOf(moved.outcome);
        result.detail =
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
    e.detail = result.kind == ResultKind::Differ ? DifferencesLine(result) : result.detail;
    if (result.Succeeded()) placed_.push_back(row.Address());
    if (!Tell(row, e)) return false;
    // A clock that took the write has left the factory address, and the next row can follow;
    // one that did not may still be there and would be taken for the next row's.
    const bool taken = steps.write && steps.write->outcome == Outcome::Ok;
    return result.Succeeded() || result.kind == ResultKind::Differ || taken;
}

bool Commissioner::Commission(const PlanRow& row) {
    const std::optional<Judgement> found = WaitForClock(row);
    if (!found) return false;
    RecordEntry e = Entry(row);
    const ParameterSet& held = *found->values;
    WriteSteps steps;
    steps.read = *found;
    steps.meant = row.values.Over(c_.values.Over(held));
    const std::vector<std::string> problems = NetworkProblems(steps.meant);
    if (!problems.empty()) {
        return Refuse(row, e, ResultKind::Refused,
                      problems.front() +
                          ", with the values the clock holds: give them in the plan or the "
                          "profile; nothing written");
    }
    // Nothing may answer at the row's address yet.
    const Endpoint target{row.Address(), factory_.port};
    const bool reachable = OnLocalNetwork(row.Address());
    if (reachable) {
        const Judgement there = patient_.Run({target}, {ReadAll()}).front();
        if (stop_.Now()) return false;  // nothing sent to the clock yet
        if (there.outcome != Outcome::NoAnswer) {
            return Refuse(
                row, e, ResultKind::Clash,
                "something answers at " + EndpointText(target) + " already; nothing written");
        }
    }
    if (stop_.Now()) return false;
    const TargetResult result = serial_     ? WriteOnLine(e, steps)
                                : reachable ? WriteThere(e, steps, target)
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
        PrintToStderr("--from: '" + k_.factory.host + "' cannot be resolved");
        return false;
    }
    factory_ = {*address, k_.factory.port};
    link_ = "udp " + EndpointText(factory_);
    return true;
}

// Addresses no clock may take: the factory address (when --from names it), and this computer's
// own.
bool Commissioner::PlanAddressesFree() {
    for (const PlanRow& row : k_.plan.rows) {
        const std::string at = "plan " + k_.planPath.toStdString() + " line " +
                               std::to_string(row.line) + ": clock_address " +
                               FormatIpv4(row.Address());
        if (!serial_ && row.Address() == factory_.ipv4) {
            PrintToStderr(at + " is the factory address the new clocks answer at");
            return false;
        }
        if (OwnAddress(row.Address())) {
            PrintToStderr(at + " is an address of this computer");
            return false;
        }
    }
    return true;
}

// The rows not done yet, in order, until one stops the run; the rows done by an earlier run.
std::size_t Commissioner::CommissionRows(const std::vector<bool>& done, bool& stopped) {
    std::size_t skipped = 0;
    for (std::size_t r = 0; r < k_.plan.rows.size(); ++r) {
        if (done[r]) {
            ++skipped;
            continue;
        }
        if (stop_.Asked() || !Commission(k_.plan.rows[r])) {
            stopped = true;
            break;
        }
    }
    return skipped;
}

int Commissioner::Run() {
    std::vector<bool> done;
    try {
        done = DoneRows(k_.plan, k_.record);
    } catch (const ValueError& e) {
        PrintToStderr("record " + k_.recordPath.toStdString() + ": " + e.what());
        return kExitUsage;
    }
    if (!FindFactory() || !PlanAddressesFree()) return kExitUsage;
    std::string error;
    if (!OpenRecord(error)) {
        PrintToStderr(error);
        return kExitUsage;
    }
    for (const RecordEntry& e : k_.record) {
        if (e.Done()) {
            if (const auto a = ParseIpv4(e.address)) placed_.push_back(*a);
        }
    }
    // The first stop lets the row's exchange in flight end (the row stops after it), the
    // second ends the exchange at once; a clock whose answer was not awaited is not recorded.
    stop_.onStop = [this] {
        if (!stop_.Now()) return;
        PrintToStderr("interrupted again: the exchange in flight ends at once");
        for (UdpRunner* r : {&runner_, &poller_, &patient_}) r->StopNow();
    };
    bool stopped = false;
    const std::size_t placedBefore = placed_.size();
    const std::size_t skipped = CommissionRows(done, stopped);
    stop_.onStop = nullptr;
    const std::size_t total = k_.plan.rows.size();
    const std::size_t doneRows = skipped + (placed_.size() - placedBefore);
    std::string summary = std::to_string(doneRows) + " of " + std::to_string(total) + " rows done";
    if (skipped) summary += " (" + std::to_string(skipped) + " by an earlier run)";
    summary += "; record " + k_.recordPath.toStdString();
    if (stop_.Asked()) {
        PrintToStderr("stopped by Ctrl-C: " + summary);
        return kExitInterrupted;
    }
    PrintToStderr(std::string(stopped && doneRows < total ? "stopped: " : "") + summary);
    return doneRows == total ? kExitOk : kExitFailed;
}

}  // namespace

bool OnLocalNetwork(std::uint32_t address) {
    if (ntp::IsLoopbackIpv4(address)) return true;
    for (const platform::LocalAddress& a : platform::LocalAddresses()) {
        if ((a.ip & a.mask) == (address & a.mask)) return true;
    }
    return false;
}

int RunCommission(const Config& c, links::UdpTransport& transport, SerialRunner* serial,
                  std::string_view password, Stop& stop) {
    Commissioner commissioner(c, transport, serial, password, stop);
    return commissioner.Run();
}

}  // namespace fleet
