// The password file of ntpclock-cli on arbitrary contents (the first byte chooses its mode: the
// owner's alone, or readable by others): a file others may read is always refused, naming
// chmod 600; a line read is at most the bound, holds no line break, and is the file's first line;
// the current password taken from it is 1 to 8 printable characters held in the store, and any
// refusal is one line that does not quote the file.

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "Options.h"
#include "fleet/Secrets.h"

namespace {

std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/fuzz-password-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
    std::atexit([] { unlink(path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool others = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    chmod(path.c_str(), others ? 0644 : 0600);
    const std::string firstLine = text.substr(0, text.find('\n'));
    try {
        const std::string line =
            fleet::PasswordFileLine(QString::fromStdString(path), "password file", 100);
        FUZZ_CHECK(!others);
        FUZZ_CHECK(line.size() <= fleet::kPasswordLineBound);
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        FUZZ_CHECK(firstLine.rfind(line, 0) == 0);
    } catch (const fleet::UsageError& e) {
        const std::string message = e.what();
        FUZZ_CHECK(OneLine(message));
        if (others) FUZZ_CHECK(message.find("chmod 600") != std::string::npos);
    }
    fleet::Config c;
    c.command = fleet::CommandKind::Write;
    c.passwordFile = QString::fromStdString(path);
    try {
        const std::string_view password = fleet::CurrentPassword(c);
        FUZZ_CHECK(!others && !password.empty() && password.size() <= 8);
        FUZZ_CHECK(fleet::SecretStore::Get().Current() == password);
        for (const char ch : password) FUZZ_CHECK(ch > 0x20 && ch < 0x7F);
    } catch (const fleet::UsageError& e) {
        const std::string message = e.what();
        FUZZ_CHECK(OneLine(message));
        // A line with a character no message of the tool holds is not quoted.
        if (firstLine.size() >= 4 &&
            firstLine.find_first_of("!#$%&*+<=>@[]^_{|}~") != std::string::npos) {
            FUZZ_CHECK(message.find(firstLine) == std::string::npos);
        }
    }
    fleet::SecretStore::Get().Wipe();
    return 0;
}
