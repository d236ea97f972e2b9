// Which serial transport is the real one on this system.
#include "links/SerialTransport.h"

#ifdef Q_OS_WIN
#include "links/QtSerialTransport.h"
#else
#include "links/PosixSerialTransport.h"
#endif

namespace links {

std::unique_ptr<SerialTransport> CreateSerialTransport() {
#ifdef Q_OS_WIN
    return std::make_unique<QtSerialTransport>();
#else
    // QSerialPort would put back at close the settings it found at open, and change the
    // device's settings at open; the terminal device itself keeps what the operator confirmed.
    return std::make_unique<PosixSerialTransport>();
#endif
}

}  // namespace links
