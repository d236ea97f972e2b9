// The command line of ntpclock-cli on arbitrary arguments (the input split at zero bytes): either
// it is refused with one line naming what was wrong (a UsageError; no control character in it),
// or the configuration keeps the guardrails: the clock's own address never goes to more than one
// target, the network parameters to several only with --network, set-defaults to several only
// with --network, and passwd never over the serial line.

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCheck.h"
#include "Options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // "--hosts -" reads standard input: here it is empty.
    std::freopen("/dev/null", "r", stdin);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QStringList args;
    std::string current;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            args << QString::fromUtf8(current.data(), static_cast<qsizetype>(current.size()));
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // Single-dash words are long options too ("-network").
    const bool network = args.contains("--network") || args.contains("-network");
    try {
        const fleet::Config c = cli::ParseCommandLine(args);
        const std::size_t n = c.TargetCount();
        if (c.command == fleet::CommandKind::Write && n > 1) {
            FUZZ_CHECK(!c.values.values[fleet::kClockAddressIndex]);
            if (c.values.values[fleet::kGatewayIndex] || c.values.values[fleet::kMaskIndex]) {
                FUZZ_CHECK(network);
            }
        }
        if (c.command == fleet::CommandKind::SetDefaults && n > 1) FUZZ_CHECK(network);
        if (c.command == fleet::CommandKind::Passwd) FUZZ_CHECK(!c.Serial());
        if (c.command == fleet::CommandKind::Write) FUZZ_CHECK(c.values.Count() > 0);
        if (c.command == fleet::CommandKind::Help) {
            FUZZ_CHECK(!(c.helpFor ? cli::HelpText(*c.helpFor) : cli::HelpText()).empty());
        }
        FUZZ_CHECK(!(c.json && c.jsonLines));
    } catch (const fleet::UsageError& e) {
        FUZZ_CHECK(OneLine(e.what()));
    }
    return 0;
}
