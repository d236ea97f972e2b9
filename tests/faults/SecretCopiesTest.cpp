// No copy of a password stays in the process after the last exchange: the fleet's set-defaults
// and password change run in this very process against the simulated clock (a process of its
// own, so that the clock's copies are not this one's), the passwords wiped from their store as
// the tool wipes them, then every readable and writable page of this process is searched for
// the passwords' bytes. The test holds each password only XOR-masked: a copy found was made by
// the code under test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/Exchange.h"
#include "fleet/FleetSocket.h"
#include "fleet/Secrets.h"
#include "fleet/UdpRunner.h"
#include "links/TracedTransports.h"
#include "platform/Wipe.h"
#include "protocol/ExchangeState.h"
#include "support/SimProcess.h"

namespace faulttest {
namespace {

using fleet::Judgement;
using fleet::Operation;
using fleet::Outcome;

constexpr std::size_t kLength = ntp::kPasswordMaxLength;

// A password of eight characters drawn at run time, held as key and key XOR password: no byte
// sequence of this object, nor of the code that builds it, is the password.
class MaskedPassword {
  public:
    explicit MaskedPassword(std::mt19937& random) {
        std::uniform_int_distribution<int> character(0x21, 0x7E);
        std::uniform_int_distribution<int> byte(1, 255);
        for (std::size_t i = 0; i < kLength; ++i) {
            key_[i] = static_cast<std::uint8_t>(byte(random));
            masked_[i] = static_cast<std::uint8_t>(character(random)) ^ key_[i];
        }
    }
    std::uint8_t At(std::size_t i) const { return masked_[i] ^ key_[i]; }
    // Whether the bytes at p are the password, compared byte by byte.
    bool IsAt(const std::uint8_t* p) const {
        for (std::size_t i = 0; i < kLength; ++i) {
            if (p[i] != At(i)) return false;
        }
        return true;
    }
    // A password file of its own for the simulated clock: written byte by byte, never whole in
    // this process.
    void WriteFile(const QString& path) const {
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        for (std::size_t i = 0; i <= kLength; ++i) {
            char c = static_cast<char>(i < kLength ? At(i) : '\n');
            ASSERT_EQ(::write(fd, &c, 1), 1);
            c = 0;
        }
        ::close(fd);
    }

  private:
    std::array<std::uint8_t, kLength> key_{};
    std::array<std::uint8_t, kLength> masked_{};
};

// The readable and writable mappings of this process that hold the password, each named by its
// line of /proc/self/maps and the offset of the first copy in it. The pages are read through
// /proc/self/mem into a buffer of the search's own, left out of the search (it holds the copy
// just read) and wiped after each piece.
std::vector<std::string> RegionsHolding(const MaskedPassword& password) {
    constexpr std::size_t kPiece = 1 << 20;
    constexpr std::size_t kPage = 4096;
    // Reserved for the sanitizers' shadow memory (terabytes, none of it the program's data).
    constexpr std::uint64_t kShadowSize = std::uint64_t{1} << 40;
    void* room = ::mmap(nullptr, kPiece + kLength, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return {"no room for the search"};
    auto* buffer = static_cast<std::uint8_t*>(room);
    const auto roomStart = reinterpret_cast<std::uintptr_t>(room);
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::vector<std::string> lines;
    {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) lines.push_back(line);
    }
    std::vector<std::string> found;
    const std::uint8_t first = password.At(0);
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::string perms;
        fields >> std::hex >> start >> dash >> end >> perms;
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
        if (start == roomStart || end - start >= kShadowSize) continue;
        // Pieces overlapping by the password's length less one, so that a copy across two is seen.
        for (std::uintptr_t at = start; at < end && found.size() < 20; at += kPiece) {
            const std::size_t want = std::min<std::uintptr_t>(kPiece + kLength - 1, end - at);
            std::size_t got = 0;
            while (got < want) {
                const ssize_t n = ::pread(mem, buffer + got, std::min(kPage, want - got),
                                          static_cast<off_t>(at + got));
                if (n <= 0) break;  // a page that cannot be read (a guard page): the rest skipped
                got += static_cast<std::size_t>(n);
            }
            for (std::size_t i = 0; got >= kLength && i <= got - kLength; ++i) {
                const void* hit = std::memchr(buffer + i, first, got - kLength + 1 - i);
                if (!hit) break;
                i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buffer);
                if (!password.IsAt(buffer + i)) continue;
                std::ostringstream where;
                where << line << " at offset 0x" << std::hex << (at + i - start);
                found.push_back(where.str());
            }
            platform::Wipe(buffer, kPiece + kLength);
        }
    }
    ::close(mem);
    ::munmap(room, kPiece + kLength);
    return found;
}

class SecretCopiesTest : public testing::Test {
  protected:
    SecretCopiesTest() : random_(std::random_device{}()), current(random_), next(random_) {}

    // The request run once against a simulated clock holding the current password, in this
    // process, from the tool's socket (traced as --trace traces it, when asked): the passwords
    // read from their files as the tool reads them, and wiped from their store after the last
    // exchange as the tool wipes them. What stays for the rest of the run stays: the socket, the
    // trace's lines.
    Judgement RunOnce(Operation operation, bool traced) {
        fleet::Config config;
        config.passwordFile = dir.filePath("current");
        config.newPasswordFile = dir.filePath("new");
        current.WriteFile(config.passwordFile);
        next.WriteFile(config.newPasswordFile);
        testsupport::SimProcess sim({"--password-file", config.passwordFile});
        EXPECT_TRUE(sim.Ready()) << sim.Output().toStdString();
        fleet::Request request;
        request.operation = operation;
        request.password = fleet::CurrentPassword(config);
        if (operation == Operation::ChangePassword) {
            request.newPassword = fleet::NewPassword(config);
        }
        auto socket = std::make_unique<fleet::FleetSocket>(256 * 1024);
        if (traced) {
            transport = std::make_unique<links::TracedUdpTransport>(
                std::move(socket), [this](const std::string& line) { trace.push_back(line); },
                [] { return fleet::SecretStore::Get().Held(); });
        } else {
            transport = std::move(socket);
        }
        std::vector<Judgement> judgements;
        {
            fleet::UdpRunner runner(*transport, {.timeoutMs = 3000, .retries = 0, .parallel = 1});
            judgements = runner.Run({{0x7F000001u, sim.Port()}}, {request});
        }
        fleet::SecretStore::Get().Wipe();
        EXPECT_EQ(judgements.size(), 1u);
        return judgements.empty() ? Judgement{} : judgements.front();
    }

    void ExpectNoCopies() {
        for (const auto& [name, password] : {std::pair{"current", &current}, {"new", &next}}) {
            for (const std::string& region : RegionsHolding(*password)) {
                ADD_FAILURE() << "a copy of the " << name << " password in " << region;
            }
        }
    }

    std::mt19937 random_;
    QTemporaryDir dir;
    MaskedPassword current;
    MaskedPassword next;
    std::unique_ptr<links::UdpTransport> transport;
    std::vector<std::string> trace;
};

// The search itself finds a copy: one made on purpose is found, then wiped and not found.
TEST_F(SecretCopiesTest, TheSearchFindsACopyMadeOnPurpose) {
    // Made byte by byte: the sanitizers' memcpy may leave a copy of its own on the stack.
    std::vector<char> copy(kLength);
    for (std::size_t i = 0; i < kLength; ++i) copy[i] = static_cast<char>(current.At(i));
    EXPECT_FALSE(RegionsHolding(current).empty());
    platform::Wipe(copy.data(), copy.size());
    EXPECT_EQ(RegionsHolding(current), std::vector<std::string>{});
}

// set-defaults: the frame's trailer carries the current password, the reply's trailer carries it
// back. passwd: the frame and the clock's echo carry both passwords.
TEST_F(SecretCopiesTest, NoneAfterTheLastExchange) {
    const struct {
        const char* name;
        Operation operation;
        bool traced;
    } cases[] = {
        {"set-defaults", Operation::SetDefaults, false},
        {"passwd", Operation::ChangePassword, false},
        {"set-defaults --trace", Operation::SetDefaults, true},
        {"passwd --trace", Operation::ChangePassword, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Judgement j = RunOnce(c.operation, c.traced);
        EXPECT_EQ(j.outcome, Outcome::Ok) << j.detail;
        EXPECT_EQ(trace.size(), c.traced ? 2u : 0u);
        ExpectNoCopies();
        transport.reset();
        trace.clear();
    }
}

}  // namespace
}  // namespace faulttest
