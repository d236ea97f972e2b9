#include "Secrets.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <QFile>
#include <cstdlib>

#include "protocol/Password.h"

namespace cli {

namespace {

std::string FirstLine(const QString& path, const char* what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw UsageError(std::string(what) + " " + path.toStdString() + ": " +
                         file.errorString().toStdString());
    }
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return line.toStdString();
}

#ifdef _WIN32
// Reads one line from the console with echo off; throws UsageError without a console.
std::string Prompt(const char* prompt) {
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
    SetConsoleMode(in, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
    const std::wstring ask = QString::fromLatin1(std::string(prompt) + ": ").toStdWString();
    DWORD count = 0;
    WriteConsoleW(out, ask.data(), static_cast<DWORD>(ask.size()), &count, nullptr);
    std::wstring line;
    wchar_t c = 0;
    while (ReadConsoleW(in, &c, 1, &count, nullptr) && count == 1 && c != L'\n') line += c;
    SetConsoleMode(in, saved);
    WriteConsoleW(out, L"\r\n", 2, &count, nullptr);  // the line end that was not echoed
    CloseHandle(in);
    CloseHandle(out);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    const std::string password = QString::fromStdWString(line).toStdString();
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return password;
}
#else
// Reads one line from the terminal with echo off; throws UsageError without a terminal.
std::string Prompt(const char* prompt) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw UsageError(std::string("no terminal to ask for the ") + prompt +
                         ": set NTPCLOCK_PASSWORD or give a password file");
    }
    termios saved{};
    const bool terminal = tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    const std::string ask = std::string(prompt) + ": ";
    [[maybe_unused]] ssize_t w = write(fd, ask.data(), ask.size());
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    if (terminal) tcsetattr(fd, TCSAFLUSH, &saved);
    close(fd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}
#endif

void Check(const std::string& password, bool mayBeEmpty, const char* what) {
    bool ok = password.size() <= ntp::kPasswordMaxLength && (mayBeEmpty || !password.empty());
    for (const char c : password) ok = ok && ntp::IsPasswordCharacter(static_cast<std::uint8_t>(c));
    if (!ok) {
        throw UsageError(std::string("the ") + what + " must be " + (mayBeEmpty ? "0" : "1") +
                         " to 8 printable ASCII characters without blanks");
    }
}

}  // namespace

std::string CurrentPassword(const Config& config) {
    std::string password;
    if (!config.passwordFile.isEmpty()) {
        password = FirstLine(config.passwordFile, "password file");
    } else if (const char* variable = std::getenv(kPasswordVariable)) {
        password = variable;
    } else {
        password = Prompt("write password");
    }
    Check(password, true, "write password");
    return password;
}

std::string NewPassword(const Config& config) {
    std::string password;
    if (!config.newPasswordFile.isEmpty()) {
        password = FirstLine(config.newPasswordFile, "new password file");
    } else {
        password = Prompt("new write password");
        if (Prompt("new write password again") != password) {
            throw UsageError("the two new passwords differ");
        }
    }
    Check(password, false, "new password");
    return password;
}

}  // namespace cli
