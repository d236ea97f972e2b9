// Password files and the password store: a file that others may read is refused naming the
// remedy, the first line is read with a bound, a FIFO nobody writes does not hold the tool, and
// an empty password is refused before anything could be sent.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <thread>

#include "Options.h"
#include "fleet/Secrets.h"

namespace {

using namespace fleet;
using namespace cli;

std::string Outcome(const QString& path, int waitMs = 300) {
    try {
        return "line '" + PasswordFileLine(path, "password file", waitMs) + "'";
    } catch (const UsageError& e) {
        return e.what();
    }
}

TEST(PasswordFiles, ModeBoundAndFifo) {
    QTemporaryDir dir;
    const auto file = [&](const char* name, const QByteArray& text, mode_t mode) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    const struct {
        QString path;
        const char* outcome;  // a fragment of the outcome
    } cases[] = {
        {file("ok", "Pw#1\nsecond line\n", 0600), "line 'Pw#1'"},
        {file("crlf", "Pw#1\r\n", 0400), "line 'Pw#1'"},
        {file("no-break", "Pw#1", 0600), "line 'Pw#1'"},
        {file("group", "Pw#1\n", 0640), "(mode 0640): make it yours alone with chmod 600 "},
        {file("world", "Pw#1\n", 0604), "chmod 600"},
        {file("long", QByteArray(300, 'x') + "\n", 0600), "longer than 256 bytes"},
        // As Notepad saves it: "UTF-8 with BOM", "Unicode" (UTF-16 LE), and UTF-16 with no mark.
        {file("bom", "\xEF\xBB\xBFPw#1\r\n", 0600), "saved as UTF-8 with a byte-order mark"},
        {file("utf16", QByteArray("\xFF\xFEP\0w\0#\0\x31\0\r\0\n\0", 14), 0600),
         "saved as UTF-16: save it as plain text"},
        {file("utf16-bare", QByteArray("P\0w\0#\0\x31\0\n\0", 10), 0600), "saved as UTF-16"},
        {"/dev/zero", "longer than 256 bytes"},
        {dir.path(), "is a folder"},
        {dir.filePath("absent"), "No such file"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Outcome(c.path).find(c.outcome), std::string::npos)
            << c.path.toStdString() << ": " << Outcome(c.path);
    }
    // A line of 100 MB (a sparse file): refused at its first few hundred bytes.
    const QString huge = file("huge", "", 0600);
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(qint64{100} << 20));
    }
    EXPECT_NE(Outcome(huge).find("longer than 256 bytes"), std::string::npos);
    // A FIFO that nobody opens for writing: an error after the wait, not a hang.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_NE(Outcome(fifo).find("nothing to read within"), std::string::npos) << Outcome(fifo);
    // One whose writer comes a little later is read.
    std::thread writer([&] {
        usleep(100000);
        QFile w(fifo);
        if (w.open(QIODevice::WriteOnly)) w.write("Late#1\n");
    });
    EXPECT_EQ(Outcome(fifo, 5000), "line 'Late#1'");
    writer.join();
}

TEST(PasswordFiles, TheOwnerOnlyRuleHoldsForAFifoToo) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("open-fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    chmod(QFile::encodeName(fifo).constData(), 0644);
    // Refused before its writer is waited for.
    EXPECT_NE(Outcome(fifo).find("(mode 0644): make it yours alone with chmod 600"),
              std::string::npos)
        << Outcome(fifo);
}

// An empty current password is a usage error wherever it comes from; the store holds the one
// taken, and nothing once wiped.
TEST(PasswordFiles, EmptyIsRefusedAndTheStoreIsWiped) {
    QTemporaryDir dir;
    const auto file = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return f.fileName();
    };
    Config c;
    c.command = CommandKind::Write;
    for (const QString& path : {file("empty", ""), file("blank-first", "\nPw#1\n")}) {
        c.passwordFile = path;
        EXPECT_THROW(CurrentPassword(c), UsageError) << path.toStdString();
        try {
            CurrentPassword(c);
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("is empty"), std::string::npos) << e.what();
        }
    }
    c.passwordFile.clear();
    setenv(kPasswordVariable, "", 1);
    EXPECT_THROW(CurrentPassword(c), UsageError);
    setenv(kPasswordVariable, "Env#pw1", 1);
    EXPECT_EQ(CurrentPassword(c), "Env#pw1");
    unsetenv(kPasswordVariable);
    EXPECT_EQ(SecretStore::Get().Current(), "Env#pw1");
    ASSERT_EQ(SecretStore::Get().Held().size(), 1u);
    // A message quoting a clock's bytes that hold the password shows it masked.
    EXPECT_EQ(MaskedSecrets("Z with 'Env#pw1', twice: Env#pw1Env#pw1"),
              "Z with '********', twice: ****************");
    SecretStore::Get().Wipe();
    EXPECT_EQ(MaskedSecrets("Env#pw1"), "Env#pw1");  // nothing held any more
    EXPECT_TRUE(SecretStore::Get().Current().empty());
    EXPECT_TRUE(SecretStore::Get().Held().empty());
}

}  // namespace
