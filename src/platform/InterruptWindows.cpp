// Ctrl-C and its kin on Windows: the console's control events (Ctrl-C, Ctrl-Break, the console
// closed) are counted as the signals are on Linux. The event loop wakes on a byte sent to a UDP
// socket of its own on loopback, since Windows has no pipe that a socket notifier can watch.
// winsock2.h before windows.h.
#include <winsock2.h>
//
#include <windows.h>

#include <atomic>

#include "platform/Interrupt.h"

namespace platform::interrupt {

namespace {

std::atomic<int> count{0};
std::atomic<long> first{-1};  // the first event's number
SOCKET wake = INVALID_SOCKET;
sockaddr_in wakeAddress{};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI Counted(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    long none = -1;
    first.compare_exchange_strong(none, static_cast<long>(event));
    count.fetch_add(1);
    if (wake != INVALID_SOCKET) {
        const char byte = 1;
        sendto(wake, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&wakeAddress),
               sizeof wakeAddress);
    }
    return TRUE;
}

}  // namespace

void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) == 0) {
        wake = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        wakeAddress.sin_family = AF_INET;
        wakeAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof wakeAddress;
        if (wake != INVALID_SOCKET &&
            (bind(wake, reinterpret_cast<sockaddr*>(&wakeAddress), sizeof wakeAddress) != 0 ||
             getsockname(wake, reinterpret_cast<sockaddr*>(&wakeAddress), &length) != 0)) {
            closesocket(wake);
            wake = INVALID_SOCKET;
        }
        u_long nonBlocking = 1;
        if (wake != INVALID_SOCKET) ioctlsocket(wake, FIONBIO, &nonBlocking);
    }
    SetConsoleCtrlHandler(Counted, TRUE);
}

const char* FirstName() {
    switch (first.load()) {
        case CTRL_BREAK_EVENT:
            return "Ctrl-Break";
        case CTRL_CLOSE_EVENT:
            return "the console's closing";
        default:
            return "Ctrl-C";
    }
}

int Count() {
    return count.load();
}

int WakeFd() {
    // Windows handles carry 32 significant bits.
    return wake == INVALID_SOCKET ? -1 : static_cast<int>(wake);
}

void Drain() {
    char bytes[64];
    while (wake != INVALID_SOCKET && recv(wake, bytes, sizeof bytes, 0) > 0) {
    }
}

}  // namespace platform::interrupt
