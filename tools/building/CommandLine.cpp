/*
 * Turns the program's arguments into either a filled StartOptions or a text with an exit status.
 * ParseCommandLine lets QCommandLineParser split the arguments, answers --help and --version, and
 * only then checks the values. Number refuses a bad value by throwing the message as a QString, as
 * the checks in ParseCommandLine do, and the catch at its end turns that message into the result,
 * so a usage error reaches the caller as data.
 */
#include "building/CommandLine.h"

#include <QCommandLineParser>

#include "platform/StartUp.h"

namespace building {

namespace {

// A number of the option within low to high; throws the usage text.
int Number(const QCommandLineParser& p, const QString& name, int low, int high) {
    // toInt wants the whole text to be decimal, so an empty value, 80x and 0x50 all leave ok
    // false. For --port 70000 the conversion succeeds and the range test refuses it: "--port:
    // 70000 is not a number from 1 to 65535".
    bool ok = false;
    const int n = p.value(name).toInt(&ok);
    if (!ok || n < low || n > high) {
        throw QStringLiteral("--%1: %2 is not a number from %3 to %4")
            .arg(name, p.value(name))
            .arg(low)
            .arg(high);
    }
    return n;
}

}  // namespace

QString HelpText() {
    // Options and defaults are written out by hand here, so a change to the options registered in
    // ParseCommandLine needs the same change in this text.
    return QStringLiteral(
        "Usage: ntpclock-building [OPTIONS] [FILE]\n"
        "The clocks of a building in one window: read, write a profile, verify, reset the\n"
        "network parameters and change the password of many clocks at once over the LAN.\n"
        "\n"
        "FILE                a hosts file (one HOST[:PORT] a line, # comments) or a\n"
        "                    commissioning plan (CSV with name and clock_address), opened at "
        "start\n"
        "  --read            read every clock of FILE at start\n"
        "  --quit-after      end once what was started at start is done (--read), or as soon\n"
        "                    as the window is shown when nothing was; the exit status is 0,\n"
        "                    or 1 when a clock did not end ok (for scripts that time the window)\n"
        "  --port PORT       the clocks' UDP port where a line gives none (80)\n"
        "  --timeout MS      how long an exchange waits for its reply (500)\n"
        "  --local-port PORT the local UDP port (6869; when another program holds it the\n"
        "                    requests go out from another port, and the window says so)\n"
        "  -h, --help        this text\n"
        "  -v, --version     the version\n"
        "\n"
        "Exit status: 0 (with --read --quit-after: every clock ended ok), 1 (--read --quit-after:\n"
        "a clock did not end ok), 2 (a wrong command line, or a FILE that cannot be read).\n");
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser p;
    // In Qt's default mode -read would be the bundled short options -r -e -a -d; in this one it
    // means --read.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.addOptions({
        {QStringLiteral("read"), {}},
        {QStringLiteral("quit-after"), {}},
        {QStringLiteral("port"), {}, QStringLiteral("PORT")},
        {QStringLiteral("timeout"), {}, QStringLiteral("MS")},
        {QStringLiteral("local-port"), {}, QStringLiteral("PORT")},
        {{QStringLiteral("h"), QStringLiteral("help")}, {}},
        {{QStringLiteral("v"), QStringLiteral("version")}, {}},
    });
    p.addPositionalArgument(QStringLiteral("FILE"), {});
    platform::AddQtOptions(p);
    CommandLine out;
    // parse() returns false on an unknown option or a missing value, where process() would end the
    // program itself.
    if (!p.parse(arguments)) {
        out.text = p.errorText();
        out.exit = 2;
        return out;
    }
    // Answered before the values are checked, so --help --port 0 still gives the help with status
    // 0.
    if (p.isSet(QStringLiteral("help"))) {
        out.text = HelpText();
        return out;
    }
    if (p.isSet(QStringLiteral("version"))) {
        out.text = QStringLiteral("ntpclock-building " NTPCLOCK_VERSION "\n");
        return out;
    }
    try {
        StartOptions s;
        const QStringList files = p.positionalArguments();
        if (files.size() > 1) throw QStringLiteral("one FILE at most");
        if (!files.isEmpty()) s.file = files.front();
        s.read = p.isSet(QStringLiteral("read"));
        if (s.read && s.file.isEmpty()) throw QStringLiteral("--read needs a FILE");
        s.quitAfter = p.isSet(QStringLiteral("quit-after"));
        if (p.isSet(QStringLiteral("port"))) {
            // Number has kept the value within 1 to 65535, so the cast to 16 bits loses nothing.
            s.link.port = static_cast<std::uint16_t>(Number(p, QStringLiteral("port"), 1, 65535));
        }
        if (p.isSet(QStringLiteral("timeout"))) {
            s.link.timeoutMs = Number(p, QStringLiteral("timeout"), 1, 60000);
        }
        if (p.isSet(QStringLiteral("local-port"))) {
            s.link.localPort =
                static_cast<std::uint16_t>(Number(p, QStringLiteral("local-port"), 0, 65535));
        }
        // Set only after the last check: a throw above leaves start empty and goes out with exit
        // 2.
        out.start = s;
    } catch (const QString& why) {
        out.text = why;
        out.exit = 2;
    }
    return out;
}

}  // namespace building
