#include "links/QtSerialTransport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace links {

namespace {

struct ParityRow {
    std::uint8_t code;  // the line-settings code: 0 none, 1 odd, 2 even, 3 mark, 4 space
    QSerialPort::Parity parity;
};
constexpr ParityRow kParities[] = {
    {0, QSerialPort::NoParity},   {1, QSerialPort::OddParity},   {2, QSerialPort::EvenParity},
    {3, QSerialPort::MarkParity}, {4, QSerialPort::SpaceParity},
};

struct StopRow {
    std::uint8_t code;  // 0 one, 1 one and a half, 2 two
    QSerialPort::StopBits stopBits;
};
constexpr StopRow kStopBits[] = {
    {0, QSerialPort::OneStop}, {1, QSerialPort::OneAndHalfStop}, {2, QSerialPort::TwoStop}};

#ifdef Q_OS_UNIX
struct SpeedRow {
    speed_t code;
    qint32 bitsPerSecond;
};
constexpr SpeedRow kSpeeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

// The device's line settings as it holds them now, put on the port before it is opened, so that
// opening the port applies what the device already has.
void TakeDeviceSettings(QSerialPort& port, const QString& name) {
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    termios tio{};
    const bool ok = ::tcgetattr(fd, &tio) == 0;
    ::close(fd);
    if (!ok) return;
    const speed_t speed = ::cfgetospeed(&tio);
    for (const SpeedRow& row : kSpeeds) {
        if (row.code == speed) port.setBaudRate(row.bitsPerSecond);
    }
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            port.setDataBits(QSerialPort::Data5);
            break;
        case CS6:
            port.setDataBits(QSerialPort::Data6);
            break;
        case CS7:
            port.setDataBits(QSerialPort::Data7);
            break;
        default:
            port.setDataBits(QSerialPort::Data8);
            break;
    }
    QSerialPort::Parity parity = QSerialPort::NoParity;
    if (tio.c_cflag & PARENB) {
#ifdef CMSPAR
        if (tio.c_cflag & CMSPAR) {
            parity = (tio.c_cflag & PARODD) ? QSerialPort::MarkParity : QSerialPort::SpaceParity;
        } else
#endif
        {
            parity = (tio.c_cflag & PARODD) ? QSerialPort::OddParity : QSerialPort::EvenParity;
        }
    }
    port.setParity(parity);
    port.setStopBits((tio.c_cflag & CSTOPB) ? QSerialPort::TwoStop : QSerialPort::OneStop);
}
#else
void TakeDeviceSettings(QSerialPort&, const QString&) {}
#endif

}  // namespace

QtSerialTransport::QtSerialTransport() {
    port_.setReadBufferSize(kInputQueueBytes);
    // A device that vanished (the peer end of a pseudo-terminal closed, an adapter pulled) keeps
    // reporting read errors: it is closed, and later exchanges fail as with no port open. Queued,
    // so that the port is never closed from inside one of its own calls.
    QObject::connect(
        &port_, &QSerialPort::errorOccurred, &port_,
        [this](QSerialPort::SerialPortError error) {
            if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
            if (!port_.isOpen()) return;
            Close();
            openError_ = ENODEV;
            if (onVanished) onVanished();
        },
        Qt::QueuedConnection);
}

bool QtSerialTransport::Open(const QString& name) {
    if (port_.isOpen()) port_.close();
    port_.setPortName(name);
    TakeDeviceSettings(port_, name);
    lastWriteSize_ = 0;
    lastWriteAccepted_ = false;
    openError_ = 0;
    // QSerialPort locks the device: exclusive use.
    if (port_.open(QIODevice::ReadWrite)) return true;
    switch (port_.error()) {
        case QSerialPort::DeviceNotFoundError:
            openError_ = ENOENT;
            break;
        case QSerialPort::PermissionError:
#ifdef Q_OS_WIN
            // Windows refuses a port that another program holds with "access denied".
            openError_ = EBUSY;
#else
            // Held by another program (the lock) or not the user's to use.
            openError_ = EACCES;
#endif
            break;
        default:
            break;
    }
    return false;
}

void QtSerialTransport::Close() {
    if (port_.isOpen()) port_.close();
}

bool QtSerialTransport::IsOpen() const {
    return port_.isOpen();
}

bool QtSerialTransport::GetState(ntp::SerialLineSettings& settings) {
    if (!port_.isOpen()) return false;
    settings.BaudRate = static_cast<std::uint32_t>(port_.baudRate());
    settings.ByteSize = static_cast<std::uint8_t>(port_.dataBits());
    for (const ParityRow& row : kParities) {
        if (row.parity == port_.parity()) settings.Parity = row.code;
    }
    for (const StopRow& row : kStopBits) {
        if (row.stopBits == port_.stopBits()) settings.StopBits = row.code;
    }
    return true;
}

bool QtSerialTransport::SetState(const ntp::SerialLineSettings& settings) {
    if (!port_.isOpen()) return false;
    // The port has no end-of-data character: the end byte 0xFF (EofChar) is recognised by the
    // extraction of the received bytes, not by the port.
    if (settings.ByteSize < 5 || settings.ByteSize > 8) return false;  // no 4-bit setting
    const auto parity = std::find_if(std::begin(kParities), std::end(kParities),
                                     [&](const ParityRow& r) { return r.code == settings.Parity; });
    const auto stop = std::find_if(std::begin(kStopBits), std::end(kStopBits),
                                   [&](const StopRow& r) { return r.code == settings.StopBits; });
    if (parity == std::end(kParities) || stop == std::end(kStopBits)) return false;
#ifndef Q_OS_WIN
    // The terminal interface knows one or two stop bits only; 1.5 would silently become 2.
    if (stop->stopBits == QSerialPort::OneAndHalfStop) return false;
#endif
    if (settings.BaudRate == 0 || settings.BaudRate > 0x7FFFFFFFu) return false;
    bool ok = port_.setBaudRate(static_cast<qint32>(settings.BaudRate));
    ok = port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.ByteSize)) && ok;
    ok = port_.setParity(parity->parity) && ok;
    ok = port_.setStopBits(stop->stopBits) && ok;
    port_.clearError();
    return ok;
}

bool QtSerialTransport::GetTimeouts(ntp::SerialTimeouts& timeouts) {
    if (!port_.isOpen()) return false;
    timeouts = timeouts_;
    return true;
}

bool QtSerialTransport::SetTimeouts(const ntp::SerialTimeouts& timeouts) {
    if (!port_.isOpen()) return false;
    timeouts_ = timeouts;
    return true;
}

void QtSerialTransport::Flush() {
    if (!port_.isOpen()) return;
    const auto bound =
        static_cast<qint64>(timeouts_.WriteTotalTimeoutMultiplier) * port_.bytesToWrite() +
        timeouts_.WriteTotalTimeoutConstant;
    QDeadlineTimer deadline(bound > 0 ? bound : kUnboundedWaitMs);
    while (port_.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!port_.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;
    }
}

void QtSerialTransport::DiscardInput() {
    if (!port_.isOpen()) return;
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

bool QtSerialTransport::StartWrite(const std::uint8_t* data, std::size_t count) {
    lastWriteSize_ = static_cast<std::uint32_t>(count);
    lastWriteAccepted_ = false;
    if (!port_.isOpen()) return false;
    const qint64 n = port_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(count));
    // The port only queues the bytes: hand them to the device now, so that the pause that
    // follows a frame comes after the frame, and a device that refuses them is noticed here.
    lastWriteAccepted_ = n == static_cast<qint64>(count) && port_.flush();
    return lastWriteAccepted_;
}

ntp::SerialWriteResult QtSerialTransport::LastWrite() {
    if (!port_.isOpen() || !lastWriteAccepted_) return {false, 0};
    if (port_.bytesToWrite() > 0) return {false, 0};  // still under way
    return {true, lastWriteSize_};
}

SerialTransport::WaitResult QtSerialTransport::WaitForData(int ms) {
    if (!port_.isOpen()) return WaitResult::Failed;
    if (port_.bytesAvailable() > 0) return WaitResult::DataArrived;
    port_.clearError();
    if (port_.waitForReadyRead(ms)) return WaitResult::DataArrived;
    const bool timedOut = port_.error() == QSerialPort::TimeoutError;
    port_.clearError();
    return timedOut ? WaitResult::TimedOut : WaitResult::Failed;
}

SerialTransport::ReadResult QtSerialTransport::Read(std::uint8_t* buffer, std::size_t max,
                                                    int cycleMs) {
    if (!port_.isOpen()) return {};
    const auto take = [this](std::uint8_t* to, std::size_t room) -> qint64 {
        return port_.read(reinterpret_cast<char*>(to), static_cast<qint64>(room));
    };
    const auto wait = [this](int ms, bool anyRead) {
        port_.clearError();
        if (port_.waitForReadyRead(ms)) return ReadWait::Readable;
        const bool failed =
            port_.error() != QSerialPort::TimeoutError && port_.error() != QSerialPort::NoError;
        port_.clearError();
        // A port that fails after the first bytes ends the read as a silence would.
        return failed && !anyRead ? ReadWait::Failed : ReadWait::Silence;
    };
    return ReadWithinCycle(timeouts_, buffer, max, cycleMs, take, wait);
}

}  // namespace links
