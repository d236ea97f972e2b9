#ifdef _WIN32
// winsock2.h before the others (Qt's headers bring windows.h in).
#include <io.h>
#include <winsock2.h>
// The local addresses: GetAdaptersAddresses.
#include <iphlpapi.h>
#include <ws2tcpip.h>
// The C runtime's name for writing a file's data through to the disk.
static int fsync(int fd) {
    return _commit(fd);
}
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

#include "fleet/Commission.h"
#include "fleet/Interrupt.h"
#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/Text.h"
#include "fleet/WriteAll.h"
#include "fleet/WriteRun.h"

namespace fleet {

namespace {

// How long a clock that has just taken a new address is given to answer there.
constexpr auto kSettleTime = std::chrono::seconds(5);
// How long the wait for a clock goes on after Enter before the operator is asked again.
constexpr auto kAskAgainAfter = std::chrono::seconds(10);
// How long a second answer to the same read-all is waited for at the factory address.
constexpr int kSecondAnswerMs = 150;

// Ctrl-C (or SIGTERM): the row under way ends, the next is not started; a wait ends at once.
bool StopAsked() {
    return interrupt::Count() > 0;
}

// The second Ctrl-C: the row ends where it is, and nothing is started.
bool StoppedAtOnce() {
    return interrupt::Count() > 1;
}

Request ReadAll() {
    Request r;
    r.operation = Operation::ReadAll;
    return r;
}

std::string EndpointText(const Endpoint& e) {
    return ntp::FormatHostPort(e.ipv4, e.port);
}

enum class Input { Enter, Stop, End };

// Waits for Enter on standard input; a Ctrl-C ends the wait.
#ifdef _WIN32
// On Windows a Ctrl-C ends a console read as it comes; the handler has counted it by then.
Input WaitForEnter() {
    for (;;) {
        if (StopAsked()) return Input::Stop;
        const int ch = std::getchar();
        if (StopAsked() || (ch == EOF && interrupt::Count() > 0)) return Input::Stop;
        if (ch == EOF) return Input::End;
        if (ch == '\n') return Input::Enter;
    }
}
#else
Input WaitForEnter() {
    for (;;) {
        if (StopAsked()) return Input::Stop;
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupt::WakeFd(), POLLIN, 0}};
        const int ready = poll(p, interrupt::WakeFd() >= 0 ? 2 : 1, 200);
        if (ready < 0 && errno != EINTR) return Input::End;
        if (ready <= 0 || !(p[0].revents & (POLLIN | POLLHUP))) continue;
        char ch = 0;
        const ssize_t n = read(STDIN_FILENO, &ch, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Input::End;
        if (ch == '\n') return Input::Enter;
    }
}
#endif

// An IPv4 address of this machine and its network's mask, both in host byte order.
struct LocalAddress {
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
};

// The IPv4 addresses of the interfaces that are up, asked of the system (no Qt Network).
std::vector<LocalAddress> LocalAddresses() {
    std::vector<LocalAddress> found;
#ifdef _WIN32
    ULONG size = 16 * 1024;
    std::vector<unsigned char> room;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        room.resize(size);
        result = GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(room.data()), &size);
    }
    if (result != NO_ERROR) return found;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(room.data()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp) continue;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr* s = u->Address.lpSockaddr;
            if (!s || s->sa_family != AF_INET) continue;
            const unsigned bits = u->OnLinkPrefixLength > 32 ? 32 : u->OnLinkPrefixLength;
            found.push_back(
                {ntohl(reinterpret_cast<const sockaddr_in*>(s)->sin_addr.s_addr),
                 bits == 0 ? 0u : static_cast<std::uint32_t>(0xFFFFFFFFull << (32 - bits))});
        }
    }
#else
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!(i->ifa_flags & IFF_UP) || !i->ifa_addr || i->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        LocalAddress a;
        a.ip = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (i->ifa_netmask && i->ifa_netmask->sa_family == AF_INET) {
            a.mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        }
        found.push_back(a);
    }
    freeifaddrs(list);
#endif
    return found;
}

bool OwnAddress(std::uint32_t address) {
    for (const LocalAddress& a : LocalAddresses()) {
        if (a.ip == address) return true;
    }
    return false;
}

class Commissioner {
  public:
    Commissioner(const Config& c, links::UdpTransport& transport, SerialRunner* serial,
                 std::string_view password)
        : c_(c),
          k_(*c.commission),
          transport_(transport),
          serial_(serial),
          password_(password),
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
    Judgement ReadFactory() {
        return serial_ ? serial_->Run({ReadAll()}) : poller_.Run({factory_}, {ReadAll()}).front();
    }
    int SecondAnswers();
    // One row; false: the run stops after it.
    bool Commission(const PlanRow& row);
    Judgement ReadBackAt(const Endpoint& at);

    const Config& c_;
    const CommissionOptions& k_;
    links::UdpTransport& transport_;
    SerialRunner* serial_;
    std::string_view password_;  // a view of the one buffer the password is kept in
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
    const bool written =
        record_.write(line) == line.size() && record_.flush() && fsync(record_.handle()) == 0;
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
    std::string line = RowText(row) + ": " + e.result;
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

std::optional<Judgement> Commissioner::WaitForClock(const PlanRow& row) {
    const std::string where =
        serial_ ? "on " + c_.serial->device.toStdString() : "at " + EndpointText(factory_);
    for (;;) {
        if (!k_.yes) {
            PrintToStderr(RowText(row) + ": connect the clock and press Enter");
            const Input input = WaitForEnter();
            if (input == Input::Stop) return std::nullopt;
            if (input == Input::End) {
                PrintToStderr("no more input: stopped before " + RowText(row));
                return std::nullopt;
            }
        } else {
            PrintToStderr(RowText(row) + ": waiting for a new clock to answer " + where);
        }
        const auto since = std::chrono::steady_clock::now();
        std::string said;
        for (;;) {
            if (StopAsked()) return std::nullopt;
            // A new clock may hold values outside their ranges: the plan or the profile mends them.
            Judgement j = ReadToWriteOver(ReadFactory(), row.values.Over(c_.values),
                                          "the plan or the profile");
            if (StopAsked()) return std::nullopt;
            std::string note;
            if (j.outcome == Outcome::Ok && j.values) {
                const auto address =
                    static_cast<std::uint32_t>(*j.values->values[kClockAddressIndex]);
                const bool placed =
                    std::find(placed_.begin(), placed_.end(), address) != placed_.end();
                if (placed) {
                    note = "the clock " + where + " is one commissioned already (at " +
                           FormatIpv4(address) + "): connect the next one";
                } else if (!serial_ && SecondAnswers() > 0) {
                    note = "more than one clock answers " + where + ": connect one at a time";
                } else {
                    return j;
                }
            } else if (j.outcome != Outcome::NoAnswer) {
                note = "something answers " + where + ", but not as a clock: " + j.detail;
            }
            if (!note.empty() && note != said) {
                PrintToStderr(note);
                said = note;
            }
            if (!k_.yes && std::chrono::steady_clock::now() - since > kAskAgainAfter) {
                PrintToStderr("no new clock answers " + where);
                break;
            }
            QThread::msleep(100);
        }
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
        e.result = "refused";
        e.detail = problems.front() +
                   ", with the values the clock holds: give them in the plan or the profile; "
                   "nothing written";
        Tell(row, e);
        return false;
    }
    // Nothing may answer at the row's address yet.
    const Endpoint target{row.Address(), factory_.port};
    const bool reachable = OnLocalNetwork(row.Address());
    if (reachable) {
        const Judgement there = patient_.Run({target}, {ReadAll()}).front();
        if (StoppedAtOnce()) return false;  // nothing sent to the clock yet
        if (there.outcome != Outcome::NoAnswer) {
            e.result = "clash";
            e.detail = "something answers at " + EndpointText(target) + " already; nothing written";
            Tell(row, e);
            return false;
        }
    }
    if (StoppedAtOnce()) return false;
    TargetResult result;
    if (serial_) {
        steps.write = serial_->RunWriteAll(steps.meant, c_.nonVolatile, SerialWriteOrder(true));
        if (ReadBackAfter(*steps.write)) steps.readBack = serial_->Run({ReadAll()});
        result = WriteResult(e.link, steps);
    } else if (reachable) {
        steps.write =
            runner_.RunEach({factory_}, {WriteAllRequest(steps.meant, c_.nonVolatile, password_)})
                .front();
        if (ReadBackAfter(*steps.write)) {
            steps.readBack = ReadBackAt(target);
            steps.readBackAt = EndpointText(target);
        }
        result = WriteResult(e.link, steps);
    } else {
        // The new address cannot be reached from here: everything but the address first, read
        // back at the factory address; then the address, and the factory address must fall
        // silent.
        ParameterSet stay = steps.meant;
        stay.values[kClockAddressIndex] = held.values[kClockAddressIndex];
        WriteSteps first = steps;
        first.meant = stay;
        first.write =
            runner_.RunEach({factory_}, {WriteAllRequest(stay, c_.nonVolatile, password_)}).front();
        if (ReadBackAfter(*first.write))
            first.readBack = runner_.Run({factory_}, {ReadAll()}).front();
        result = WriteResult(e.link, first);
        if (result.Succeeded()) {
            Request address;
            address.operation = Operation::WriteOne;
            address.parameter = kClockAddressIndex;
            address.values = steps.meant;
            address.nonVolatile = c_.nonVolatile;
            address.password = password_;
            const Judgement moved = runner_.Run({factory_}, {address}).front();
            const Judgement after = patient_.Run({factory_}, {ReadAll()}).front();
            // A clock answering with the values just written is this one, still there; a new
            // clock holds other values.
            const bool stayed =
                after.outcome == Outcome::Ok && after.values && *after.values == stay;
            if (moved.outcome == Outcome::WrongPassword || stayed) {
                result.outcome = moved.outcome == Outcome::Ok ? Outcome::BadReply : moved.outcome;
                result.detail =
                    "the values are in; the address was not taken: the clock still "
                    "answers at " +
                    EndpointText(factory_) + " (" + moved.detail + ")";
            } else {
                result.values->values[kClockAddressIndex] = steps.meant.values[kClockAddressIndex];
                result.detail = "read back before the address changed; " +
                                FormatIpv4(row.Address()) +
                                " cannot be reached from this computer, and " +
                                EndpointText(factory_) + " no longer answers";
            }
        }
    }
    e.values = result.values;
    e.result = result.ResultName();
    e.detail = result.detail;
    if (result.differs) {
        e.detail.clear();
        for (const Difference& d : result.differences) {
            e.detail += std::string(e.detail.empty() ? "" : "; ") + kParameters[d.parameter].key +
                        ": clock " + FormatValue(d.parameter, d.clock) + ", written " +
                        FormatValue(d.parameter, d.expected);
        }
    }
    if (result.Succeeded()) placed_.push_back(row.Address());
    if (!Tell(row, e)) return false;
    // A clock that took the write has left the factory address, and the next row can follow;
    // one that did not may still be there and would be taken for the next row's.
    const bool taken = steps.write && steps.write->outcome == Outcome::Ok;
    return result.Succeeded() || result.differs || taken;
}

int Commissioner::Run() {
    std::vector<bool> done;
    try {
        done = DoneRows(k_.plan, k_.record);
    } catch (const ValueError& e) {
        PrintToStderr("record " + k_.recordPath.toStdString() + ": " + e.what());
        return kExitUsage;
    }
    if (serial_) {
        link_ = "serial " + c_.serial->device.toStdString();
        // No factory address on the line; the clocks' port (--port) for the clash checks.
        factory_ = {0, k_.factory.port};
    } else {
        std::optional<std::uint32_t> address = ParseIpv4(k_.factory.host);
        if (!address) address = transport_.Lookup(QString::fromStdString(k_.factory.host));
        if (!address || *address == 0) {
            PrintToStderr("--from: '" + k_.factory.host + "' cannot be resolved");
            return kExitUsage;
        }
        factory_ = {*address, k_.factory.port};
        link_ = "udp " + EndpointText(factory_);
    }
    // Addresses no clock may take: the factory address (when --from names it), and this
    // computer's own.
    for (const PlanRow& row : k_.plan.rows) {
        const std::string at = "plan " + k_.planPath.toStdString() + " line " +
                               std::to_string(row.line) + ": clock_address " +
                               FormatIpv4(row.Address());
        if (!serial_ && row.Address() == factory_.ipv4) {
            PrintToStderr(at + " is the factory address the new clocks answer at");
            return kExitUsage;
        }
        if (OwnAddress(row.Address())) {
            PrintToStderr(at + " is an address of this computer");
            return kExitUsage;
        }
    }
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
    // Ctrl-C: the first lets the row's exchange in flight end (the row stops after it), the
    // second ends the exchange at once; a clock whose answer was not awaited is not recorded.
    QSocketNotifier wake(interrupt::WakeFd(), QSocketNotifier::Read);
    QObject::connect(&wake, &QSocketNotifier::activated, [this] {
        interrupt::Drain();
        if (interrupt::Count() < 2) return;
        PrintToStderr("interrupted again: the exchange in flight ends at once");
        for (UdpRunner* r : {&runner_, &poller_, &patient_}) r->StopNow();
    });
    std::size_t skipped = 0;
    bool stopped = false;
    const std::size_t placedBefore = placed_.size();
    for (std::size_t r = 0; r < k_.plan.rows.size(); ++r) {
        const PlanRow& row = k_.plan.rows[r];
        if (done[r]) {
            ++skipped;
            continue;
        }
        if (StopAsked() || !Commission(row)) {
            stopped = true;
            break;
        }
    }
    const std::size_t total = k_.plan.rows.size();
    const std::size_t doneRows = skipped + (placed_.size() - placedBefore);
    std::string summary = std::to_string(doneRows) + " of " + std::to_string(total) + " rows done";
    if (skipped) summary += " (" + std::to_string(skipped) + " by an earlier run)";
    summary += "; record " + k_.recordPath.toStdString();
    if (StopAsked()) {
        PrintToStderr("stopped by Ctrl-C: " + summary);
        return interrupt::kExitInterrupted;
    }
    PrintToStderr(std::string(stopped && doneRows < total ? "stopped: " : "") + summary);
    return doneRows == total ? kExitOk : kExitFailed;
}

}  // namespace

bool OnLocalNetwork(std::uint32_t address) {
    if (ntp::IsLoopbackIpv4(address)) return true;
    for (const LocalAddress& a : LocalAddresses()) {
        if ((a.ip & a.mask) == (address & a.mask)) return true;
    }
    return false;
}

int RunCommission(const Config& c, links::UdpTransport& transport, SerialRunner* serial,
                  std::string_view password) {
    Commissioner commissioner(c, transport, serial, password);
    return commissioner.Run();
}

}  // namespace fleet
