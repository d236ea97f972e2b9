#include "links/PosixSerialTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

// On Linux the kernel's own record of a terminal (termios2) carries the speed as a number, so
// that speeds without a B constant (14400 of the dialog's list) can be set and any speed read.
// glibc's <termios.h> and the kernel's <asm/termbits.h> cannot be included together: the record
// is declared here as the kernel lays it out on these architectures.
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || \
                           defined(__arm__) || defined(__riscv))
#define NTPCLOCK_KERNEL_TERMIOS2 1
#endif

namespace links {

namespace {

// Used where the port's time-outs give no bound, so that no wait lasts for ever.
constexpr int kFallbackMs = 2000;

struct SpeedRow {
    speed_t code;
    std::uint32_t bitsPerSecond;
};
constexpr SpeedRow kSpeeds[] = {
    {B50, 50},           {B75, 75},         {B110, 110},       {B134, 134},     {B150, 150},
    {B200, 200},         {B300, 300},       {B600, 600},       {B1200, 1200},   {B1800, 1800},
    {B2400, 2400},       {B4800, 4800},     {B9600, 9600},     {B19200, 19200}, {B38400, 38400},
    {B57600, 57600},     {B115200, 115200}, {B230400, 230400},
#ifdef B460800
    {B460800, 460800},
#endif
#ifdef B500000
    {B500000, 500000},
#endif
#ifdef B576000
    {B576000, 576000},
#endif
#ifdef B921600
    {B921600, 921600},
#endif
#ifdef B1000000
    {B1000000, 1000000},
#endif
#ifdef B1152000
    {B1152000, 1152000},
#endif
#ifdef B1500000
    {B1500000, 1500000},
#endif
#ifdef B2000000
    {B2000000, 2000000},
#endif
#ifdef B2500000
    {B2500000, 2500000},
#endif
#ifdef B3000000
    {B3000000, 3000000},
#endif
#ifdef B3500000
    {B3500000, 3500000},
#endif
#ifdef B4000000
    {B4000000, 4000000},
#endif
};

[[maybe_unused]] const SpeedRow* SpeedByCode(speed_t code) {
    for (const SpeedRow& row : kSpeeds) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

const SpeedRow* SpeedByRate(std::uint32_t bitsPerSecond) {
    for (const SpeedRow& row : kSpeeds) {
        if (row.bitsPerSecond == bitsPerSecond) return &row;
    }
    return nullptr;
}

#ifdef NTPCLOCK_KERNEL_TERMIOS2
struct Termios {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
constexpr tcflag_t kOtherSpeed = 0010000;  // BOTHER: the speed is in c_ospeed and c_ispeed
constexpr int kInputSpeedShift = 16;       // IBSHIFT
constexpr tcflag_t kSpeedBits = CBAUD | (CBAUD << kInputSpeedShift);

bool GetTermios(int fd, Termios& t) {
    return ::ioctl(fd, _IOR('T', 0x2A, Termios), &t) == 0;  // TCGETS2
}
bool SetTermios(int fd, const Termios& t) {
    return ::ioctl(fd, _IOW('T', 0x2B, Termios), &t) == 0;  // TCSETS2, at once
}
// The kernel keeps the speed in bits per second in its record, for B constants too.
std::uint32_t Speed(const Termios& t) {
    return t.c_ospeed;
}
bool SetSpeed(Termios& t, std::uint32_t bitsPerSecond) {
    // Input at the output's speed (no input speed of its own).
    t.c_cflag &= ~kSpeedBits;
    const SpeedRow* row = SpeedByRate(bitsPerSecond);
    t.c_cflag |= row ? row->code : kOtherSpeed;
    t.c_ispeed = t.c_ospeed = bitsPerSecond;
    return true;
}
#else
using Termios = ::termios;
bool GetTermios(int fd, Termios& t) {
    return ::tcgetattr(fd, &t) == 0;
}
bool SetTermios(int fd, const Termios& t) {
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}
std::uint32_t Speed(const Termios& t) {
    const SpeedRow* row = SpeedByCode(::cfgetospeed(&t));
    return row ? row->bitsPerSecond : 0;
}
bool SetSpeed(Termios& t, std::uint32_t bitsPerSecond) {
    const SpeedRow* row = SpeedByRate(bitsPerSecond);
    if (!row) return false;
    return ::cfsetospeed(&t, row->code) == 0 && ::cfsetispeed(&t, row->code) == 0;
}
#endif

// A driver may report the speed its clock divider gives (14388 for 14400); a line works within
// 2 % of its speed.
bool CloseEnough(std::uint32_t actual, std::uint32_t wanted) {
    const auto difference = actual > wanted ? actual - wanted : wanted - actual;
    return static_cast<std::uint64_t>(difference) * 50 <= wanted;
}

constexpr tcflag_t kDataBits[] = {CS5, CS6, CS7, CS8};  // 5 to 8 data bits

std::uint8_t DataBitsOf(tcflag_t cflag) {
    for (std::size_t i = 0; i < std::size(kDataBits); ++i) {
        if ((cflag & CSIZE) == kDataBits[i]) return static_cast<std::uint8_t>(5 + i);
    }
    return 8;
}

#ifndef CMSPAR
constexpr tcflag_t CMSPAR = 0;  // no mark and space parity on this system
#endif

// Raw mode, for the program's own reads and writes: every byte passes unchanged in both
// directions, a read is never held for a line end, and nothing is sent back to the line but what
// the program writes. The receiver is on, and the line is used without a carrier (the clock's
// line has no modem signals). Hardware flow control (CRTSCTS), HUPCL and the parity checks of
// the input stay as the device holds them.
void MakeRaw(Termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

}  // namespace

PosixSerialTransport::PosixSerialTransport() = default;

PosixSerialTransport::~PosixSerialTransport() {
    CloseDevice(false);
}

bool PosixSerialTransport::Open(const QString& name) {
    CloseDevice(false);
    lastWriteSize_ = 0;
    lastWriteAccepted_ = false;
    openError_ = 0;
    // No controlling terminal, and no wait for a carrier; nothing of the device's settings is
    // touched.
    const int fd =
        ::open(QFile::encodeName(name).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openError_ = errno;
        return false;
    }
    if (!::isatty(fd)) {
        openError_ = ENOTTY;
        ::close(fd);
        return false;
    }
    // Exclusive use among the programs that lock serial devices so (no sharing). A lock, not the
    // terminal's exclusive mode, which stays on the device after a close.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        openError_ = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { OnReadable(); });
    return true;
}

void PosixSerialTransport::CloseDevice(bool inNotifier) {
    if (notifier_) {
        notifier_->setEnabled(false);
        // A notifier is not deleted inside its own signal.
        if (inNotifier) {
            notifier_.release()->deleteLater();
        } else {
            notifier_.reset();
        }
    }
    if (fd_ >= 0) ::close(fd_);  // the device keeps its settings
    fd_ = -1;
    input_.clear();
}

void PosixSerialTransport::Close() {
    CloseDevice(false);
}

bool PosixSerialTransport::IsOpen() const {
    return fd_ >= 0;
}

void PosixSerialTransport::Vanished(bool inNotifier) {
    if (fd_ < 0) return;
    CloseDevice(inNotifier);
    openError_ = ENODEV;  // why the port is no longer open
    if (onVanished) onVanished();
}

PosixSerialTransport::Intake PosixSerialTransport::TakeInput() {
    if (fd_ < 0) return Intake::Gone;
    const qsizetype room = kInputQueueBytes - input_.size();
    if (room <= 0) {
        if (notifier_) notifier_->setEnabled(false);  // the rest waits in the system
        return Intake::Nothing;
    }
    char buffer[kInputQueueBytes];
    const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(room));
    if (n > 0) {
        input_.append(buffer, static_cast<qsizetype>(n));
        if (input_.size() >= kInputQueueBytes && notifier_) notifier_->setEnabled(false);
        return Intake::Some;
    }
    if (n < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Intake::Nothing
                                                                         : Intake::Gone;
    }
    // A read of nothing: a device set to return at once (VMIN 0), or one that has hung up.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return Intake::Gone;
    return Intake::Nothing;
}

void PosixSerialTransport::OnReadable() {
    if (TakeInput() == Intake::Gone) Vanished(true);
}

bool PosixSerialTransport::WaitReadable(int ms) {
    if (fd_ < 0) return false;
    const QDeadlineTimer deadline(std::max(ms, 0));
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        if (r > 0) return true;
        if (r < 0 && errno == EINTR && !deadline.hasExpired()) continue;
        return false;
    }
}

bool PosixSerialTransport::GetState(ntp::SerialLineSettings& settings) {
    if (fd_ < 0) return false;
    Termios t{};
    if (!GetTermios(fd_, t)) return false;
    settings.BaudRate = Speed(t);
    settings.ByteSize = DataBitsOf(t.c_cflag);
    settings.Parity = 0;
    if (t.c_cflag & PARENB) {
        const bool odd = (t.c_cflag & PARODD) != 0;
        if (CMSPAR != 0 && (t.c_cflag & CMSPAR)) {
            settings.Parity = odd ? 3 : 4;  // mark, space
        } else {
            settings.Parity = odd ? 1 : 2;
        }
    }
    settings.StopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    return true;
}

bool PosixSerialTransport::SetState(const ntp::SerialLineSettings& settings) {
    if (fd_ < 0) return false;
    // The terminal has no end-of-data character: the end byte 0xFF (EofChar) is recognised by
    // the extraction of the received bytes. It knows 5 to 8 data bits and one or two stop bits
    // (1.5 would silently become 2).
    if (settings.ByteSize < 5 || settings.ByteSize > 8) return false;
    if (settings.Parity > 4 || (settings.Parity >= 3 && CMSPAR == 0)) return false;
    if (settings.StopBits != 0 && settings.StopBits != 2) return false;
    if (settings.BaudRate == 0 || settings.BaudRate > 0x7FFFFFFFu) return false;

    Termios before{};
    if (!GetTermios(fd_, before)) return false;
    Termios t = before;
    MakeRaw(t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= kDataBits[settings.ByteSize - 5];
    if (settings.Parity != 0) t.c_cflag |= PARENB;
    if (settings.Parity == 1 || settings.Parity == 3) t.c_cflag |= PARODD;
    if (settings.Parity >= 3) t.c_cflag |= CMSPAR;
    if (settings.StopBits == 2) t.c_cflag |= CSTOPB;
    if (!SetSpeed(t, settings.BaudRate)) return false;
    if (!SetTermios(fd_, t)) {
        SetTermios(fd_, before);
        return false;
    }
    // The system takes what it can and reports success: a driver that cannot do a speed, a
    // number of data bits or two stop bits holds another value afterwards. Such settings are
    // refused as a whole, and the device keeps what it had. (Parity is not compared: a
    // pseudo-terminal, which carries no parity bit, always reports none; the next pick shows
    // what the device holds.)
    Termios after{};
    const bool taken = GetTermios(fd_, after) && CloseEnough(Speed(after), settings.BaudRate) &&
                       (after.c_cflag & (CSIZE | CSTOPB)) == (t.c_cflag & (CSIZE | CSTOPB));
    if (!taken) SetTermios(fd_, before);
    return taken;
}

bool PosixSerialTransport::GetTimeouts(ntp::SerialTimeouts& timeouts) {
    if (fd_ < 0) return false;
    timeouts = timeouts_;
    return true;
}

bool PosixSerialTransport::SetTimeouts(const ntp::SerialTimeouts& timeouts) {
    if (fd_ < 0) return false;
    timeouts_ = timeouts;
    return true;
}

// Waits until the system has sent what was written, within the bound of the write time-outs:
// the wait for the driver's queue is bounded here, since a line held by flow control would hold
// a plain tcdrain for ever; tcdrain then waits for the last characters in the hardware.
void PosixSerialTransport::Flush() {
    if (fd_ < 0) return;
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
    const auto bound = static_cast<qint64>(timeouts_.WriteTotalTimeoutMultiplier) * queued +
                       timeouts_.WriteTotalTimeoutConstant;
    const QDeadlineTimer deadline(bound > 0 ? bound : kFallbackMs);
    while (queued > 0 && !deadline.hasExpired()) {
        QThread::msleep(1);
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
    }
    if (queued == 0) ::tcdrain(fd_);
}

void PosixSerialTransport::DiscardInput() {
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
    input_.clear();
    if (notifier_) notifier_->setEnabled(true);
}

bool PosixSerialTransport::StartWrite(const std::uint8_t* data, std::size_t count) {
    lastWriteSize_ = static_cast<std::uint32_t>(count);
    lastWriteAccepted_ = false;
    if (fd_ < 0) return false;
    const auto bound =
        static_cast<qint64>(timeouts_.WriteTotalTimeoutMultiplier) * static_cast<qint64>(count) +
        timeouts_.WriteTotalTimeoutConstant;
    const QDeadlineTimer deadline(bound > 0 ? bound : kFallbackMs);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !deadline.hasExpired()) {
            // The system's output queue is full: wait until it takes more.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Vanished(false);
        return false;
    }
    // The bytes are with the system, on their way to the line.
    lastWriteAccepted_ = true;
    return true;
}

ntp::SerialWriteResult PosixSerialTransport::LastWrite() {
    if (fd_ < 0 || !lastWriteAccepted_) return {false, 0};
    return {true, lastWriteSize_};
}

SerialTransport::WaitResult PosixSerialTransport::WaitForData(int ms) {
    if (fd_ < 0) return WaitResult::Failed;
    if (!input_.isEmpty()) return WaitResult::DataArrived;
    const QDeadlineTimer deadline(std::max(ms, 0));
    for (;;) {
        switch (TakeInput()) {
            case Intake::Some:
                return WaitResult::DataArrived;
            case Intake::Gone:
                Vanished(false);
                return WaitResult::Failed;
            case Intake::Nothing:
                break;
        }
        if (deadline.hasExpired()) return WaitResult::TimedOut;
        if (!WaitReadable(static_cast<int>(deadline.remainingTime()))) {
            return fd_ >= 0 ? WaitResult::TimedOut : WaitResult::Failed;
        }
    }
}

SerialTransport::ReadResult PosixSerialTransport::Read(std::uint8_t* buffer, std::size_t max,
                                                       int cycleMs) {
    if (fd_ < 0) return {};
    // What has arrived: the queue first, then what the device holds now; -1 once the device is
    // gone and the queue empty.
    const auto take = [this](std::uint8_t* to, std::size_t room) -> qint64 {
        if (fd_ >= 0 && TakeInput() == Intake::Gone) Vanished(false);
        if (fd_ < 0 && input_.isEmpty()) return -1;
        const qsizetype k = std::min<qsizetype>(static_cast<qsizetype>(room), input_.size());
        std::memcpy(to, input_.constData(), static_cast<std::size_t>(k));
        input_.remove(0, k);
        if (notifier_ && !notifier_->isEnabled()) notifier_->setEnabled(true);
        return k;
    };
    // A device that went away during the wait ends the read with what it has.
    const auto wait = [this](int ms, bool /*anyRead*/) {
        if (WaitReadable(ms)) return ReadWait::Readable;
        return fd_ < 0 ? ReadWait::Failed : ReadWait::Silence;
    };
    return ReadWithinCycle(timeouts_, buffer, max, cycleMs, take, wait);
}

}  // namespace links
