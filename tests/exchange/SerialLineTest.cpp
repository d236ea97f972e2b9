// The window on a serial line whose other end a test drives byte by byte: a line that trickles
// bytes, and the timing of the frames of a write-all as the device receives them.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "ExchangeFixture.h"

namespace exchangetest {
namespace {

using Clock = std::chrono::steady_clock;

// The device end of a pseudo-terminal. It records every read with its arrival time, and sends
// what its sender function gives until stopped.
class LineDevice {
  public:
    struct Read {
        Clock::time_point at;
        QByteArray bytes;
    };

    LineDevice() {
        char name[128] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios raw{};
        tcgetattr(master_, &raw);
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
        path_ = QString::fromLocal8Bit(name);
        reader_ = std::thread([this] { ReadLoop(); });
    }
    ~LineDevice() {
        StopSending();
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    const QString& Path() const { return path_; }

    // Sends bytes() every periodMs until stopped.
    void Trickle(QByteArray bytes, int periodMs) {
        sender_ = std::thread([this, bytes, periodMs] {
            while (!stopSending_) {
                (void)!::write(master_, bytes.constData(), static_cast<std::size_t>(bytes.size()));
                std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
            }
        });
    }
    bool Sending() const { return sender_.joinable() && !stopSending_; }
    void StopSending() {
        stopSending_ = true;
        if (sender_.joinable()) sender_.join();
    }
    // Once this many bytes have arrived, answers them all as the clock does: each frame back with
    // the reply's start byte.
    void EchoAfter(std::size_t count) { echoAfter_ = count; }

    std::vector<Read> Reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

  private:
    void ReadLoop() {
        QByteArray all;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[1024];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            const auto at = Clock::now();
            {
                std::lock_guard lock(mutex_);
                reads_.push_back({at, QByteArray(buffer, static_cast<qsizetype>(n))});
            }
            all.append(buffer, static_cast<qsizetype>(n));
            if (echoAfter_ > 0 && static_cast<std::size_t>(all.size()) >= echoAfter_) {
                // Each frame back with the reply's start byte in place of its kind byte.
                QByteArray reply = all;
                for (qsizetype i = 0; i < reply.size(); ++i) {
                    if (i == 0 || static_cast<std::uint8_t>(reply[i - 1]) == 0xFF) {
                        reply[i] = static_cast<char>(0xA0);
                    }
                }
                (void)!::write(master_, reply.constData(), static_cast<std::size_t>(reply.size()));
                echoAfter_ = 0;
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stopSending_{false};
    std::atomic<std::size_t> echoAfter_{0};
    std::thread reader_;
    std::thread sender_;
    mutable std::mutex mutex_;
    std::vector<Read> reads_;
};

class SerialLineTest : public FormsTest {
  protected:
    // Picks the device in the serial dialog and confirms it at the given speed.
    void UseLine(const char* speed) {
        Ui::TCOMportDlg& d = *ComDlg()->ui;
        d.CBPort->setEditText(device.Path());
        ComDlg()->CBPortSelect();
        d.CBBaudRate->setCurrentIndex(d.CBBaudRate->findText(QString::fromLatin1(speed)));
        ComDlg()->OKBtnClick();
        ASSERT_TRUE(FmainWin->LinkMarked(ntp::Link::Serial));
        recorder.Clear();
    }
    LineDevice device;
};

// A line that keeps delivering bytes, none of them a reply, holds the window only within the
// wait's bounds: the Save returns while the bytes still come, the operator is told, and the
// evaluation follows. A byte every 100 ms at 300 bit/s: no read ever finishes on silence
// (148 ms), so the read is cut at the end of its 2000 ms cycle.
TEST_F(SerialLineTest, ATricklingLineEndsTheWaitWithNoReply) {
    UseLine("300");
    device.Trickle("1", 100);
    Click(Main().BMemoGate);
    EXPECT_TRUE(device.Sending()) << "the wait must end while the line still delivers bytes";
    EXPECT_EQ(recorder.Messages(), QStringList{"Нет ответа"});
    EXPECT_TRUE(WaitForEvaluation());
}

// Bursts without a start byte at 1200 bit/s: every read finishes, none holds a reply.
TEST_F(SerialLineTest, BurstsWithoutAReplyEndTheWaitWithTheReceiveError) {
    UseLine("1200");
    device.Trickle("123", 200);
    Click(Main().BMemoGate);
    EXPECT_TRUE(device.Sending()) << "the wait must end while the line still delivers bytes";
    EXPECT_EQ(recorder.Messages(), QStringList{"Ошибка приёма"});
    EXPECT_TRUE(WaitForEvaluation());
}

// The twelve frames of a serial write-all reach the device one by one, each before the 5 ms
// pause that follows it, the last two included.
TEST_F(SerialLineTest, WriteAllFramesArriveOneByOneWithTheirPauses) {
    UseLine("115200");
    device.EchoAfter(140);
    Click(Main().BWrAll);
    ASSERT_TRUE(WaitForEvaluation());
    EXPECT_EQ(Panel1().toStdString(), "Успешная передача: передано 140 байт");
    const std::vector<LineDevice::Read> reads = device.Reads();
    const std::vector<int> lengths = {17, 17, 17, 17, 8, 10, 10, 8, 10, 10, 8, 8};
    ASSERT_EQ(reads.size(), lengths.size());
    const QByteArray letters = "GMCSTNDZHLXY";
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reads[i].bytes.size(), lengths[i]);
        EXPECT_EQ(reads[i].bytes.at(3), letters.at(static_cast<qsizetype>(i)));
    }
    // The window pauses 5 ms after each frame. The device's own wake-up may be late for one read
    // and not the next (on a busy machine by several ms), which moves time from one gap into the
    // next: so the pauses are counted over the whole run, eleven of them between the first frame
    // and the last, with room for one late first wake-up.
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(reads.back().at - reads.front().at)
            .count();
    EXPECT_GE(span, 11 * 5000 - 3000) << "µs from the first frame to the last";
}

}  // namespace
}  // namespace exchangetest
