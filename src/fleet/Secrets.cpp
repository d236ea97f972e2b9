#include "fleet/Secrets.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <QFile>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fleet/Stop.h"
#include "fleet/Text.h"
#include "platform/Interrupt.h"
#include "platform/WindowsConsole.h"
#include "platform/Wipe.h"
#include "protocol/Password.h"

namespace fleet {

namespace interrupt = platform::interrupt;

namespace {

constexpr std::size_t kSlot = 16;  // a length byte and up to 15 characters

// A line read into a fixed buffer that is wiped when it goes.
struct Line {
    std::array<char, kPasswordLineBound + 1> bytes{};
    std::size_t length = 0;
    bool tooLong = false;
    ~Line() { platform::Wipe(bytes.data(), bytes.size()); }
    void Add(char c) {
        if (length < kPasswordLineBound) {
            bytes[length++] = c;
        } else {
            tooLong = true;
        }
    }
    std::string_view View() const {
        std::size_t n = length;
        while (n > 0 && (bytes[n - 1] == '\r' || bytes[n - 1] == '\n')) --n;
        return {bytes.data(), n};
    }
};

#ifdef _WIN32
// No crash report of this process (it would carry its memory away).
void DisableCoreFiles() {
    SetErrorMode(SetErrorMode(0) | SEM_NOGPFAULTERRORBOX);
}
#else
void DisableCoreFiles() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}
#endif

std::string Named(const char* what, const QString& path) {
    return std::string(what) + " " + EscapedControls(path.toStdString());
}

#ifdef _WIN32
// Reads the first line of path into line (Windows: a plain file; no FIFO, no Unix modes).
void ReadFirstLine(const QString& path, const char* what, int, Line& line) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw UsageError(Named(what, path) + ": " + file.errorString().toStdString());
    }
    char c = 0;
    while (file.getChar(&c) && c != '\n' && !line.tooLong) line.Add(c);
    c = 0;
    if (line.tooLong) {
        throw UsageError(Named(what, path) + ": the first line is longer than " +
                         std::to_string(kPasswordLineBound) + " bytes, not a password");
    }
}
#else
// Reads the first line of path into line. A FIFO may keep it waiting at most waitMs for its
// writer; a line longer than the bound ends the reading at once.
void ReadFirstLine(const QString& path, const char* what, int waitMs, Line& line) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw UsageError(Named(what, path) + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) throw UsageError(Named(what, path) + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw UsageError(Named(what, path) + ": is a folder");
    // Every kind of file but a device, whose mode says who may open the device, not who may read
    // what is written into it.
    if (!S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode) && (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        throw UsageError(Named(what, path) + " may be read by others (mode " + mode +
                         "): make it yours alone with chmod 600 " +
                         EscapedControls(path.toStdString()));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    char buffer[64];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(0, left)));
        if (ready < 0 && errno == EINTR) {
            if (interrupt::Count() > 0) throw Interrupted("interrupted: nothing sent");
            continue;
        }
        if (ready == 0) {
            platform::Wipe(buffer, sizeof buffer);
            throw UsageError(Named(what, path) + ": nothing to read within " +
                             std::to_string(waitMs / 1000) + " s (a FIFO that nobody writes?)");
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) throw UsageError(Named(what, path) + ": " + std::strerror(errno));
        if (n == 0) break;
        bool end = false;
        for (ssize_t i = 0; i < n && !end; ++i) {
            if (buffer[i] == '\n') {
                end = true;
            } else {
                line.Add(buffer[i]);
            }
        }
        platform::Wipe(buffer, sizeof buffer);
        if (line.tooLong) {
            throw UsageError(Named(what, path) + ": the first line is longer than " +
                             std::to_string(kPasswordLineBound) + " bytes, not a password");
        }
        if (end) break;
    }
}

#endif

#ifdef _WIN32
// Reads one line from the console with echo off; throws UsageError without a console.
void Prompt(const char* prompt, Line& line) {
    const auto open = [](const wchar_t* name) {
        return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    };
    const HANDLE in = open(L"CONIN$");
    const HANDLE out = open(L"CONOUT$");
    DWORD saved = 0;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &saved)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        throw UsageError(std::string("no terminal to ask for the ") + prompt +
                         ": set NTPCLOCK_PASSWORD or give a password file");
    }
    struct Console {
        HANDLE in, out;
        DWORD saved;
        ~Console() {
            SetConsoleMode(in, saved);
            DWORD n = 0;
            WriteConsoleW(out, L"\r\n", 2, &n, nullptr);  // the line end that was not echoed
            CloseHandle(in);
            CloseHandle(out);
        }
    } console{in, out, saved};
    SetConsoleMode(in, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
    const std::wstring ask = QString::fromLatin1(std::string(prompt) + ": ").toStdWString();
    DWORD count = 0;
    WriteConsoleW(out, ask.data(), static_cast<DWORD>(ask.size()), &count, nullptr);
    bool ended = false;  // the line, by its line end
    for (;;) {
        wchar_t c = 0;
        if (!ReadConsoleW(in, &c, 1, &count, nullptr) || count != 1) {
            if (interrupt::Count() > 0) {
                throw Interrupted("interrupted at the password prompt: nothing sent");
            }
            break;
        }
        ended = c == L'\n';
        if (ended) break;
        // A character outside ASCII is never a password character: it stands as one that fails.
        line.Add(c < 0x80 ? static_cast<char>(c) : '\x7f');
    }
    if (interrupt::Count() > 0)
        throw Interrupted("interrupted at the password prompt: nothing sent");
    // Typed, then the input ended: not a line given (an empty one is refused as empty below).
    if (!ended && (line.length > 0 || line.tooLong)) {
        throw UsageError(std::string("the input ended before the ") + prompt +
                         " did: nothing sent");
    }
    if (line.tooLong) {
        throw UsageError(std::string("the ") + prompt + " is longer than " +
                         std::to_string(kPasswordLineBound) + " bytes");
    }
}
#else
// The terminal's settings while a password is typed, restored on every way out: the line ends,
// the input ends (Ctrl-D), a signal ends the prompt, an exception passes.
class QuietTerminal {
  public:
    explicit QuietTerminal(int fd) : fd_(fd), terminal_(tcgetattr(fd, &saved_) == 0) { Quiet(); }
    ~QuietTerminal() { Restore(); }
    void Quiet() {
        if (!terminal_) return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
    void Restore() {
        if (terminal_) tcsetattr(fd_, TCSAFLUSH, &saved_);
    }

  private:
    int fd_;
    termios saved_{};
    bool terminal_;
};

volatile sig_atomic_t promptSignal = 0;
void PromptSignal(int s) {
    promptSignal = s;
}

// Signals that would end or stop the program with the echo off are caught for the prompt's time:
// Ctrl-\ ends the prompt as Ctrl-C does; Ctrl-Z gives the terminal back as it was before it
// stops, and the prompt goes on with the echo off when the program is continued.
class PromptSignals {
  public:
    PromptSignals() {
        struct sigaction action {};
        action.sa_handler = PromptSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &action, &saved_[i]);
        }
        promptSignal = 0;
    }
    ~PromptSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &saved_[i], nullptr);
        }
    }

  private:
    static constexpr int kSignals[] = {SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};
    struct sigaction saved_[std::size(kSignals)]{};
};

// Reads one line from the terminal with echo off; throws UsageError without a terminal.
void Prompt(const char* prompt, Line& line) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw UsageError(std::string("no terminal to ask for the ") + prompt +
                         ": set NTPCLOCK_PASSWORD or give a password file");
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    const PromptSignals caught;
    QuietTerminal terminal(fd);
    const std::string ask = std::string(prompt) + ": ";
    [[maybe_unused]] ssize_t w = write(fd, ask.data(), ask.size());
    bool ended = false;  // the line, by its line end
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n == 1) {
            ended = c == '\n';
            if (ended) break;
            line.Add(c);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (interrupt::Count() > 0 || promptSignal == SIGQUIT) {
                terminal.Restore();
                w = write(fd, "\n", 1);
                throw Interrupted("interrupted at the password prompt: nothing sent");
            }
            if (promptSignal == SIGTSTP || promptSignal == SIGTTIN || promptSignal == SIGTTOU) {
                const int stop = promptSignal;
                promptSignal = 0;
                terminal.Restore();
                struct sigaction plain {
                }, mine{};
                plain.sa_handler = SIG_DFL;
                sigemptyset(&plain.sa_mask);
                sigaction(stop, &plain, &mine);
                raise(stop);  // stops here; goes on when continued
                sigaction(stop, &mine, nullptr);
                terminal.Quiet();
                w = write(fd, ask.data(), ask.size());
            }
            continue;
        }
        break;  // the end of the input (Ctrl-D) or a read error
    }
    // Typed, then the input ended: not a line given (an empty one is refused as empty below).
    if (!ended && (line.length > 0 || line.tooLong)) {
        terminal.Restore();
        w = write(fd, "\n", 1);
        throw UsageError(std::string("the input ended before the ") + prompt +
                         " did (Ctrl-D): nothing sent");
    }
    if (line.tooLong) {
        throw UsageError(std::string("the ") + prompt + " is longer than " +
                         std::to_string(kPasswordLineBound) + " bytes");
    }
}

#endif

// The first line of a password file, refused when the file is saved in an encoding the password
// would not survive (Notepad's "UTF-8 with BOM" or "Unicode"), naming the encoding.
void ReadPasswordLine(const QString& path, const char* what, int waitMs, Line& line) {
    ReadFirstLine(path, what, waitMs, line);
    const std::string_view first = line.View();
    const char* encoding = nullptr;
    if (first.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = "UTF-8 with a byte-order mark";
    } else if (first.substr(0, 2) == "\xFF\xFE" || first.substr(0, 2) == "\xFE\xFF" ||
               first.find('\0') != std::string_view::npos) {
        encoding = "UTF-16";
    }
    if (!encoding) return;
    throw UsageError(Named(what, path) + " is saved as " + encoding +
                     ": save it as plain text (ANSI, or UTF-8 without a byte-order mark)");
}

void Check(std::string_view password, const char* what) {
    if (password.empty()) {
        throw UsageError(std::string("the ") + what +
                         " is empty: nothing sent (the clock takes 1 to 8 characters)");
    }
    if (!ntp::FitsPasswordRule(password)) {
        throw UsageError(std::string("the ") + what +
                         " must be 1 to 8 printable ASCII characters without blanks");
    }
}

}  // namespace

SecretStore::SecretStore() {
#ifdef _WIN32
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (page) {
        page_ = static_cast<unsigned char*>(page);
        VirtualLock(page_, 4096);  // never written to the page file, where the system allows it
    } else
#else
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) {
        page_ = static_cast<unsigned char*>(page);
        mlock(page_, 4096);  // never written to swap, where the system allows it
        madvise(page_, 4096, MADV_DONTDUMP);
    } else
#endif
    {
        static unsigned char fallback[2 * kSlot];
        page_ = fallback;
    }
    std::atexit([] { SecretStore::Get().Wipe(); });
}

SecretStore& SecretStore::Get() {
    static SecretStore store;
    return store;
}

std::string_view SecretStore::Slot(std::size_t slot) const {
    const unsigned char* s = page_ + slot * kSlot;
    return {reinterpret_cast<const char*>(s + 1), s[0]};
}

void SecretStore::Set(std::size_t slot, std::string_view password) {
    DisableCoreFiles();
    unsigned char* s = page_ + slot * kSlot;
    platform::Wipe(s, kSlot);
    const std::size_t n = std::min(password.size(), kSlot - 1);
    std::memcpy(s + 1, password.data(), n);
    s[0] = static_cast<unsigned char>(n);
}

std::string_view SecretStore::Current() const {
    return Slot(0);
}
std::string_view SecretStore::New() const {
    return Slot(1);
}
void SecretStore::SetCurrent(std::string_view password) {
    Set(0, password);
}
void SecretStore::SetNew(std::string_view password) {
    Set(1, password);
}

std::vector<std::string_view> SecretStore::Held() const {
    std::vector<std::string_view> held;
    for (const std::string_view s : {Current(), New()}) {
        if (!s.empty()) held.push_back(s);
    }
    return held;
}

void SecretStore::Wipe() {
    platform::Wipe(page_, 2 * kSlot);
}

std::string MaskedSecrets(std::string text) {
    for (const std::string_view secret : SecretStore::Get().Held()) {
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 8)) {
            text.replace(at, secret.size(), "********");
        }
    }
    return text;
}

void PrintToStderr(const std::string& line) {
    platform::WriteText(stderr, "ntpclock-cli: " + EscapedControls(MaskedSecrets(line)) + "\n");
    std::fflush(stderr);
}

std::string PasswordFileLine(const QString& path, const char* what, int waitMs) {
    Line line;
    ReadPasswordLine(path, what, waitMs, line);
    return std::string(line.View());
}

std::string_view CurrentPassword(const Config& config) {
    Line line;
    if (!config.passwordFile.isEmpty()) {
        ReadPasswordLine(config.passwordFile, "password file", kPasswordFileWaitMs, line);
    } else if (const char* variable = std::getenv(kPasswordVariable)) {
        for (const char* c = variable; *c; ++c) line.Add(*c);
        if (line.tooLong) throw UsageError(std::string(kPasswordVariable) + " is too long");
    } else {
        Prompt("write password", line);
    }
    Check(line.View(), "write password");
    SecretStore::Get().SetCurrent(line.View());
    return SecretStore::Get().Current();
}

std::string_view NewPassword(const Config& config) {
    Line line;
    if (!config.newPasswordFile.isEmpty()) {
        ReadPasswordLine(config.newPasswordFile, "new password file", kPasswordFileWaitMs, line);
    } else {
        Prompt("new write password", line);
        Line again;
        Prompt("new write password again", again);
        if (again.View() != line.View()) throw UsageError("the two new passwords differ");
    }
    Check(line.View(), "new password");
    SecretStore::Get().SetNew(line.View());
    return SecretStore::Get().New();
}

}  // namespace fleet
