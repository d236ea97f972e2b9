// Which serial transport is the real one on this system.
#include "links/SerialTransport.h"

#ifdef Q_OS_UNIX
#include "links/PosixSerialTransport.h"
#endif

namespace links {

std::unique_ptr<SerialTransport> CreateSerialTransport() {
#if defined(Q_OS_WIN)
    return std::make_unique<QtSerialTransport>();
#elif defined(Q_OS_UNIX)
    // QSerialPort would put back at close the settings it found at open, and change the
    // device's settings at open; the terminal device itself keeps what the operator confirmed.
    return std::make_unique<PosixSerialTransport>();
#else
    return std::make_unique<QtSerialTransport>();
#endif
}

}  // namespace links
