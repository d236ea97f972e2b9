// ntpclock-sim: a simulated wall clock for trying the configuration tool without a real clock.
// It answers on UDP (loopback only, unless told otherwise) and on a pseudo-terminal, and can be
// told to misbehave.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "ClockModel.h"
#include "PosixSupport.h"
#include "ReplyPlan.h"
#include "SimServer.h"
#include "protocol/HostText.h"
#include "protocol/Password.h"

namespace {

using ntpsim::ClockModel;
using ntpsim::Misbehaviour;

// Exit codes: 2 when the command line is refused, 1 when something fails after it has been read.
constexpr int kUsageError = 2;
constexpr int kRunError = 1;

// Most addresses one process answers on (--addresses).
constexpr std::uint32_t kMaxAddresses = 65536;
// Looked up only when neither --password nor --password-file is given.
constexpr const char* kPasswordVariable = "NTPCLOCK_SIM_PASSWORD";

// The command line after all checks; Start and main rely on them and do not repeat them.
struct Options {
    std::vector<std::uint32_t> addresses;
    // When set, addresses stays empty and Start listens through ListenFresh instead of ListenUdp.
    std::optional<ntpsim::FreshClocks> fresh;
    ntpsim::LogMode logMode = ntpsim::LogMode::Exchanges;
    quint16 port = 8080;
    bool udp = true;
    bool pty = false;
    // Not empty only together with pty, which ReadOptions makes sure of.
    QString ptyLink;
    std::string password;
    bool refusePassword = false;
    Misbehaviour misbehaviour;
};

// Thrown while reading the command line; ends the program with kUsageError.
struct UsageError {
    QString message;
};

// Goes to stderr, so that stdout carries just the log's lines. It does not end the program; the
// caller returns the exit code or carries on.
void Fail(const QString& message) {
    std::fprintf(stderr, "ntpclock-sim: %s\n", qPrintable(message));
}

// Both limits are allowed values. ok has to be checked besides the range: toInt gives 0 for "abc",
// which would pass as a port from 0 to 65535.
int Number(const QCommandLineParser& parser, const QString& name, int low, int high) {
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < low || value > high) {
        throw UsageError{
            QStringLiteral("--%1 takes a number from %2 to %3").arg(name).arg(low).arg(high)};
    }
    return value;
}

// The fourth field of an option is its default, which value() returns when the option is absent.
// isSet() stays false then, and the checks for options that exclude each other depend on that.
void AddOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "A simulated network-synchronised wall clock. It answers the clock's command protocol on "
        "UDP and on a pseudo-terminal and prints every exchange on one line (or, with --log "
        "summary, a line a second that counts them).\n"
        "A clock that takes a new clock address (C, alone or in a write-all) answers that "
        "request from where it is and then moves to the new address at the same port. It moves "
        "only on the loopback network (127.x.y.z): an address off it is never listened on; the "
        "clock stays where it is (with --fresh-clocks: it leaves the factory address and "
        "answers on UDP no more), and the log says so.\n"
        "A datagram longer than the clock holds (4096 bytes) gets no answer; on the serial line, "
        "bytes outside a frame are skipped and the clock picks up again at the next frame.\n"
        "SIGUSR1, or the line \"power-cycle\" on stdin, switches the clock off and on: the "
        "working values come back from non-volatile memory.\n"
        "The write password comes from --password-file, or else from the environment variable "
        "NTPCLOCK_SIM_PASSWORD; --password is for tests only, since every user of the machine can "
        "read a command line in the process list.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"address", "UDP address to listen on (a loopback address).", "A", "127.0.0.1"},
        {"addresses",
         "Answer on many addresses from one process, each a clock of its own: a list of A or "
         "FIRST-LAST, separated by commas (for example 127.0.1.1-127.0.4.232). In place of "
         "--address.",
         "LIST"},
        {"fresh-clocks",
         "N new clocks one after another at the factory address, in place of --address: each "
         "with the initial values and that address as its clock address. When one takes a new "
         "clock address it leaves, and the next comes to the factory address --fresh-delay "
         "later; the pseudo-terminal goes over to each new clock as it comes.",
         "N"},
        {"factory",
         "With --fresh-clocks: the factory address, a loopback address (default 127.0.0.60).",
         "HOST", "127.0.0.60"},
        {"fresh-delay",
         "With --fresh-clocks: milliseconds from one clock's leaving the factory address to the "
         "next one's coming (default 1000).",
         "MS", "1000"},
        {"port", "UDP port to listen on; 0 takes any free port.", "P", "8080"},
        {"allow-non-loopback", "Allow an --address off the loopback network."},
        {"no-udp", "Do not listen on UDP."},
        {"pty", "Answer on a new pseudo-terminal; its path is printed as \"PTY <path>\"."},
        {"pty-link", "With --pty: a symbolic link at PATH to the pseudo-terminal.", "PATH"},
        {"password",
         "The clock's write password (at most 8 characters). For tests only: others can read it "
         "in the process list; use --password-file or NTPCLOCK_SIM_PASSWORD.",
         "TEXT"},
        {"password-file", "Read the write password from the first line of FILE.", "FILE"},
        {"silent", "Never answer."},
        {"delay", "Answer MS milliseconds late.", "MS"},
        {"short", "Cut N bytes off the end of every reply.", "N"},
        {"split", "Send every reply in two halves, MS milliseconds apart.", "MS"},
        {"refuse-password", "Refuse every password change ('E' in the reply)."},
        {"oversized", "Pad every UDP reply to a 1024-byte datagram."},
        {"log",
         "What is printed: \"exchanges\" (the default), every request and reply on a line of "
         "its own; \"summary\", a line a second counting them. Start-up lines and events "
         "(power cycle, moves, fresh clocks) are printed in both.",
         "MODE", "exchanges"},
    });
}

// Blanks around the text are dropped, so a list may have them after its commas. The loopback test
// needs a parsed address and therefore comes second.
std::uint32_t Ipv4(const QString& text, bool allowNonLoopback) {
    const std::optional<std::uint32_t> address = ntp::ParseIpv4(text.trimmed().toStdString());
    if (!address) throw UsageError{text + ": not an IPv4 address"};
    if (!ntp::IsLoopbackIpv4(*address) && !allowNonLoopback) {
        throw UsageError{"refusing to listen on " + text +
                         ": not a loopback address (use --allow-non-loopback to allow it)"};
    }
    return *address;
}

// Returns nothing when fresh clocks are not asked for, and ReadOptions then reads the ordinary
// addresses. Options that would have no effect, or contradict this mode, are refused rather than
// ignored.
std::optional<ntpsim::FreshClocks> Fresh(const QCommandLineParser& parser) {
    if (!parser.isSet("fresh-clocks")) {
        if (parser.isSet("factory") || parser.isSet("fresh-delay")) {
            throw UsageError{"--factory and --fresh-delay need --fresh-clocks"};
        }
        return std::nullopt;
    }
    if (parser.isSet("address") || parser.isSet("addresses")) {
        throw UsageError{"give --fresh-clocks or --address/--addresses, not both"};
    }
    if (parser.isSet("no-udp")) throw UsageError{"--fresh-clocks needs UDP"};
    ntpsim::FreshClocks fresh;
    // The lower limit of 1 keeps a negative number out of the unsigned count, and the upper one
    // fits an int.
    fresh.count = static_cast<std::size_t>(
        Number(parser, "fresh-clocks", 1, static_cast<int>(kMaxAddresses)));
    // Let through here whatever the network, so that the check below refuses it with a message
    // naming --factory; --allow-non-loopback, which the other message suggests, does not apply to
    // it.
    fresh.factory = Ipv4(parser.value("factory"), true);
    if (!ntp::IsLoopbackIpv4(fresh.factory)) {
        throw UsageError{"--factory " + parser.value("factory") + ": not a loopback address"};
    }
    fresh.delayMs = Number(parser, "fresh-delay", 0, 600000);
    return fresh;
}

// The comparison is exact, capitals included. An absent option arrives here as its default,
// "exchanges".
ntpsim::LogMode LogMode(const QCommandLineParser& parser) {
    const QString mode = parser.value("log");
    if (mode == "exchanges") return ntpsim::LogMode::Exchanges;
    if (mode == "summary") return ntpsim::LogMode::Summary;
    throw UsageError{"--log takes \"exchanges\" or \"summary\""};
}

// Returns at least one address, in the order given; that order becomes the order of the clocks'
// indices in the server.
std::vector<std::uint32_t> ListenAddresses(const QCommandLineParser& parser) {
    const bool any = parser.isSet("allow-non-loopback");
    if (!parser.isSet("addresses")) return {Ipv4(parser.value("address"), any)};
    if (parser.isSet("address")) throw UsageError{"give --address or --addresses, not both"};
    std::vector<std::uint32_t> addresses;
    // Empty items are passed over: "A,,B" gives two addresses, and a lone comma none, which the
    // check after the loop refuses.
    for (const QString& item : parser.value("addresses").split(',', Qt::SkipEmptyParts)) {
        // A single address gives a list of one, so front and back are the same item and the range
        // runs from the address to itself.
        const QStringList ends = item.split('-');
        if (ends.size() > 2) throw UsageError{item + ": not an address or FIRST-LAST"};
        const std::uint32_t first = Ipv4(ends.front(), any);
        const std::uint32_t last = Ipv4(ends.back(), any);
        // Has to come before the subtraction below, which would wrap around for a range given
        // backwards.
        if (last < first) throw UsageError{item + ": the last address comes before the first"};
        // A range holds last - first + 1 addresses; comparing with >= spares the + 1, which could
        // overflow. With 65530 gathered there is room for 6: a difference of 5 passes and a
        // difference of 6 is refused.
        if (last - first >= kMaxAddresses - addresses.size()) {
            throw UsageError{
                QStringLiteral("--addresses: more than %1 addresses").arg(kMaxAddresses)};
        }
        // The end is tested after the address is added and before a is raised. With a <= last as
        // the condition, a range up to the highest 32-bit address would never end, as a wraps to
        // 0.
        for (std::uint32_t a = first;; ++a) {
            addresses.push_back(a);
            if (a == last) break;
        }
    }
    if (addresses.empty()) throw UsageError{"--addresses: no address given"};
    return addresses;
}

// The sources exclude each other or rank in a fixed order: file or option first, then the
// environment variable. With none of them the password is empty.
std::string Password(const QCommandLineParser& parser) {
    if (parser.isSet("password") && parser.isSet("password-file")) {
        throw UsageError{"give --password or --password-file, not both"};
    }
    // One byte a character; value() is empty when the option is absent.
    QByteArray password = parser.value("password").toLatin1();
    const char* variable = std::getenv(kPasswordVariable);
    // Asks whether the options are set, not whether they are empty, so an explicitly empty
    // --password still overrides the variable.
    if (variable && !parser.isSet("password") && !parser.isSet("password-file")) {
        password = QByteArray(variable);
    }
    if (parser.isSet("password-file")) {
        QFile file(parser.value("password-file"));
        if (!file.open(QIODevice::ReadOnly)) {
            throw UsageError{file.fileName() + ": " + file.errorString()};
        }
        // readLine keeps the line's end, which trimmed removes together with blanks at either
        // side. An empty file gives an empty password.
        password = file.readLine().trimmed();
    }
    // Checked once here, after the source has been chosen, so that the rule holds for all three.
    if (!ntp::FitsPasswordRule(password.toStdString())) {
        throw UsageError{"a password has at most 8 characters, each printable and not a blank"};
    }
    return password.toStdString();
}

// Options that are absent leave the defaults of Misbehaviour alone. Several may be given together;
// how they combine is up to PlanReply.
Misbehaviour Misbehaviours(const QCommandLineParser& parser) {
    Misbehaviour m;
    m.silent = parser.isSet("silent");
    m.oversized = parser.isSet("oversized");
    if (parser.isSet("delay")) m.delayMs = Number(parser, "delay", 0, 600000);
    // The lower limit of 0 makes the cast to an unsigned size harmless.
    if (parser.isSet("short")) m.cut = static_cast<std::size_t>(Number(parser, "short", 0, 2048));
    if (parser.isSet("split")) m.splitMs = Number(parser, "split", 0, 600000);
    return m;
}

// Reads the command line; --help and --version end the program here.
Options ReadOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    AddOptions(parser);
    // parse() rather than process(), which would print errors and exit by itself: this way a bad
    // command line ends like the other usage errors, with kUsageError. In return --help and
    // --version have to be handled here.
    if (!parser.parse(app.arguments())) throw UsageError{parser.errorText()};
    if (parser.isSet("help")) parser.showHelp(0);
    if (parser.isSet("version")) parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) throw UsageError{"unexpected arguments"};
    Options options;
    options.fresh = Fresh(parser);
    // Called only without fresh clocks, so its default address cannot get in beside the factory
    // address.
    if (!options.fresh) options.addresses = ListenAddresses(parser);
    options.logMode = LogMode(parser);
    // The range checked by Number is exactly that of quint16, so the cast loses nothing.
    options.port = static_cast<quint16>(Number(parser, "port", 0, 65535));
    options.udp = !parser.isSet("no-udp");
    options.pty = parser.isSet("pty");
    options.ptyLink = parser.value("pty-link");
    if (!options.ptyLink.isEmpty() && !options.pty) throw UsageError{"--pty-link needs --pty"};
    // With neither link the process would run without anything to answer.
    if (!options.udp && !options.pty) throw UsageError{"--no-udp without --pty leaves no link"};
    options.password = Password(parser);
    options.refusePassword = parser.isSet("refuse-password");
    options.misbehaviour = Misbehaviours(parser);
    return options;
}

// SIGUSR1 is a power cycle; SIGTERM and SIGINT end the event loop.
void WatchSignals(QCoreApplication& app, ntpsim::SimServer& server) {
    // Signals are taken up on the event loop, not inside a signal handler, so PowerCycle may
    // allocate, log and change the models between two exchanges.
    auto* notifier = new QSocketNotifier(ntpsim::SignalPipe::ReadFd(), QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, &server] {
        // Takes everything that has gathered, until Next returns a negative number, since several
        // signals may have come before one wake-up.
        for (int signal; (signal = ntpsim::SignalPipe::Next()) >= 0;) {
            if (signal == SIGUSR1) {
                server.PowerCycle();
            } else {
                // Just SIGTERM and SIGINT get here, as main installs no others besides SIGUSR1.
                // quit() lets the loop finish; signals read after it in this round are still
                // handled.
                app.quit();
            }
        }
    });
}

void WatchStdin(QCoreApplication& app, ntpsim::SimServer& server) {
    auto* notifier = new QSocketNotifier(0, QSocketNotifier::Read, &app);
    // Shared with the handler, so that the reader lives as long as the connection and not just
    // until this function returns.
    auto reader = std::make_shared<ntpsim::LineReader>();
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, reader, &server] {
        std::vector<std::string> lines;
        // At its end stdin stays readable, and an enabled notifier would fire without pause. Lines
        // that came with the last read are still carried out below.
        if (!reader->ReadStdin(lines)) notifier->setEnabled(false);
        for (const std::string& line : lines) {
            if (line == "power-cycle") {
                server.PowerCycle();
            } else if (!line.empty()) {
                // An unknown command is only reported; the simulator goes on.
                Fail(QString::fromStdString(line) + ": unknown command (known: power-cycle)");
            }
        }
    });
}

// Returns nothing on success and the exit code on failure. UDP comes first, so its lines stand
// above the "PTY" line, and a pseudo-terminal is not opened when listening has failed.
std::optional<int> Start(const Options& options, ntpsim::SimServer& server) {
    QString error;
    // --no-udp counts as success. ReadOptions has made sure that a pseudo-terminal is wanted then.
    const bool listening = !options.udp ? true
                           : options.fresh
                               ? server.ListenFresh(*options.fresh, options.port, error)
                               : server.ListenUdp(options.addresses, options.port, error);
    if (!listening) {
        Fail("UDP: " + error);
        return kRunError;
    }
    if (!options.pty) return std::nullopt;
    std::string reason;
    std::unique_ptr<ntpsim::PtyPair> pty = ntpsim::PtyPair::Open(reason);
    if (pty && !options.ptyLink.isEmpty()) {
        // A link that cannot be made drops the pair as well, so this failure and a failed Open are
        // reported in one place, both through reason.
        if (!pty->MakeLink(options.ptyLink.toStdString(), reason)) pty.reset();
    }
    if (!pty) {
        Fail(QString::fromStdString(reason));
        return kRunError;
    }
    server.AttachPty(std::move(pty));
    return std::nullopt;
}

}  // namespace

// The order matters: options first, then signals, the model, the server with its links, and the
// watchers last. Returning early destroys the server, whose log still writes out its lines.
int main(int argc, char* argv[]) {
    // Decided before anything else opens a file descriptor that could take the place of fd 0.
    const bool stdinCommands = ntpsim::StdinTakesCommands();
    QCoreApplication app(argc, argv);
    // Set before the options are read, because --help and --version print them.
    QCoreApplication::setApplicationName("ntpclock-sim");
    QCoreApplication::setApplicationVersion(NTPCLOCK_VERSION);

    Options options;
    try {
        options = ReadOptions(app);
    } catch (const UsageError& e) {
        Fail(e.message);
        return kUsageError;
    }
    std::string error;
    // Installed before the links are opened, so that a signal arriving during the start does not
    // end the process by its default action.
    if (!ntpsim::SignalPipe::Install({SIGUSR1, SIGTERM, SIGINT}, error)) {
        Fail(QString::fromStdString(error));
        return kRunError;
    }
    // Must be complete before the server is built: it copies the model for its clocks and as the
    // template for fresh ones, so later changes here would not reach them.
    ClockModel model;
    model.SetWritePassword(options.password);
    model.SetRefusePasswordChange(options.refusePassword);
    ntpsim::SimServer server(model, options.misbehaviour, options.logMode);
    if (const std::optional<int> failed = Start(options, server)) return *failed;
    WatchSignals(app, server);
    // Left out when stdin is not to be read for commands; the power cycle then remains available
    // through SIGUSR1.
    if (stdinCommands) WatchStdin(app, server);
    // quit() makes exec() return 0, so ending by SIGTERM or SIGINT counts as success.
    return app.exec() == 0 ? 0 : kRunError;
}
