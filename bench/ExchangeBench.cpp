// Exchanges through the real window, each beside its reference:
//  lan     a LAN Save (the gateway's Save button) against the simulated clock ntpclock-sim: from
//          the click to the text of status panel 1, beside the fixed 500 ms evaluation timer plus
//          a bare loopback UDP round trip;
//  serial  a serial write-all on a pseudo-terminal: from the first frame's arrival at the peer
//          to the last frame's (a pseudo-terminal delivers a write within microseconds, so an
//          arrival is the moment the frame left the serial port object), beside 11 x 5 ms plus
//          the time the bytes take on a wire at the chosen speed; also from the click to the
//          last arrival, and the gaps between the frames.
// The forms are created as start-up creates them; widgets are reached by object name only.
//
//   exchange_bench [--runs N] [lan] [serial]      (default: both, 10 runs each)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "platform/ExceptionDisplay.h"
#include "ui/Startup.h"

namespace {

using Clock = std::chrono::steady_clock;

bool failed = false;

// Runs the event loop until done() holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

QMainWindow* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(w)) return window;
    }
    return nullptr;
}

// The settings dialog that holds a widget of this name.
QDialog* DialogWith(const char* child) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->findChild<QWidget*>(QString::fromLatin1(child))) return dialog;
    }
    return nullptr;
}

template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child) {
        std::fprintf(stderr, "exchange_bench: no widget %s\n", name);
        std::exit(1);
    }
    return child;
}

// Opens the settings dialog through its menu item and fills it inside its modal loop.
void Configure(const char* item, const char* field, const std::function<void(QDialog*)>& fill) {
    QAction* action = Child<QAction>(MainWindow(), item);
    QTimer::singleShot(0, qApp, [&] {
        QDialog* dialog = DialogWith(field);
        fill(dialog);
        if (dialog->isVisible()) dialog->accept();
    });
    action->trigger();
}

// A message box means that the exchange went wrong: it is reported and closed.
void WatchMessageBoxes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "exchange_bench: message box: %s\n", qPrintable(box->text()));
            failed = true;
            box->done(0);
        }
    });
    timer->start(20);
}

// Clicks the button and waits for a new text in status panel 1; gives the time in ms.
double ClickToPanelText(QAbstractButton* button) {
    QLabel* panel = Child<QLabel>(MainWindow(), "StatusPanel1");
    panel->setText(QString());
    const auto start = Clock::now();
    button->click();
    const bool shown = WaitUntil([&] {
        const QString text = panel->text();
        return text.startsWith(QStringLiteral("Успешная")) ||
               text.startsWith(QStringLiteral("Ошибка"));
    });
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!shown || !panel->text().startsWith(QStringLiteral("Успешная"))) {
        std::fprintf(stderr, "exchange_bench: status panel 1: %s\n", qPrintable(panel->text()));
        failed = true;
    }
    return ms;
}

// A bare UDP round trip on loopback: a datagram of the frame's size to an echoing socket and back.
double LoopbackUdpRoundTripMs() {
    const int echo = socket(AF_INET, SOCK_DGRAM, 0);
    const int client = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(echo, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(echo, reinterpret_cast<sockaddr*>(&address), &length);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    constexpr int kRounds = 2000;
    std::thread echoer([echo] {
        char buffer[1500];
        for (int i = 0; i < kRounds; ++i) {
            sockaddr_in from{};
            socklen_t n = sizeof from;
            const ssize_t got =
                recvfrom(echo, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got > 0)
                sendto(echo, buffer, static_cast<std::size_t>(got), 0,
                       reinterpret_cast<sockaddr*>(&from), n);
        }
    });
    std::vector<double> rounds;
    char frame[27] = {};
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        send(client, frame, sizeof frame, 0);
        recv(client, frame, sizeof frame, 0);
        rounds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    echoer.join();
    close(echo);
    close(client);
    return bench::Median(rounds);
}

bool BenchLan(int runs) {
    QTemporaryFile passwordFile;
    const QByteArray password = "bench123";
    if (!passwordFile.open()) return false;
    passwordFile.write(password + '\n');
    passwordFile.flush();
    QProcess sim;
    sim.start(QStringLiteral(NTPCLOCK_SIM_PATH), {"--address", "127.0.0.1", "--port", "0",
                                                  "--password-file", passwordFile.fileName()});
    QString port;
    QByteArray output;
    WaitUntil([&] {
        output += sim.readAllStandardOutput();
        const qsizetype at = output.indexOf("UDP 127.0.0.1:");
        if (at < 0) return false;
        const qsizetype end = output.indexOf('\n', at);
        if (end < 0) return false;
        port = QString::fromLatin1(output.mid(at + 14, end - at - 14)).trimmed();
        return true;
    });
    if (port.isEmpty()) {
        std::fprintf(stderr, "exchange_bench: the simulator did not start: %s\n",
                     output.constData());
        return false;
    }
    Configure("SetLAN", "Eaddr", [&](QDialog* d) {
        Child<QLineEdit>(d, "Eaddr")->setText(QStringLiteral("127.0.0.1"));
        Child<QLineEdit>(d, "Eport")->setText(port);
        Child<QLineEdit>(d, "Epass")->setText(QString::fromLatin1(password));
        Child<QAbstractButton>(d, "OKBtn")->click();
    });
    QAbstractButton* save = Child<QAbstractButton>(MainWindow(), "BMemoGate");
    ClickToPanelText(save);  // not counted: the first exchange sets up the socket
    std::vector<double> ms;
    for (int i = 0; i < runs && !failed; ++i) ms.push_back(ClickToPanelText(save));
    sim.terminate();
    sim.waitForFinished(5000);
    if (failed) return false;
    const double udp = LoopbackUdpRoundTripMs();
    std::printf("LAN Save round trip, click to status text (median of %d):\n", runs);
    std::printf("  measured  %8.1f ms\n", bench::Median(ms));
    std::printf(
        "  reference %8.1f ms   (500 ms evaluation timer + loopback UDP round trip %.3f ms)\n",
        500.0 + udp, udp);
    return true;
}

// The clock's end of the pseudo-terminal: notes when the first byte and each frame's end byte
// arrive, and answers each frame at once as the clock does (start byte 0xA0, the rest echoed).
class PtyPeer {
  public:
    bool Open() {
        char name[128];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return false;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        path_ = QString::fromLocal8Bit(name);
        thread_ = std::thread([this] { Serve(); });
        return true;
    }
    ~PtyPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    const QString& Path() const { return path_; }
    void Reset() {
        const std::lock_guard<std::mutex> lock(mutex_);
        frames_ = 0;
        bytes_ = 0;
        arrivals_.clear();
    }
    // The time from each frame's arrival to the next one's, in ms.
    std::vector<double> GapsMs() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < arrivals_.size(); ++i) {
            gaps.push_back(
                std::chrono::duration<double, std::milli>(arrivals_[i] - arrivals_[i - 1]).count());
        }
        return gaps;
    }
    int Frames() const { return frames_; }
    int Bytes() const { return bytes_; }
    double SinceToLastMs(Clock::time_point since) const {
        return std::chrono::duration<double, std::milli>(last_.load() - since).count();
    }
    double FirstToLastMs() const {
        return std::chrono::duration<double, std::milli>(last_.load() - first_.load()).count();
    }

  private:
    void Serve() {
        std::vector<std::uint8_t> frame;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            std::uint8_t buffer[512];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            const auto now = Clock::now();
            if (bytes_ == 0) first_ = now;
            bytes_ += static_cast<int>(n);
            for (ssize_t i = 0; i < n; ++i) {
                frame.push_back(buffer[i]);
                if (buffer[i] != 0xFF) continue;
                last_ = now;
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    arrivals_.push_back(now);
                }
                ++frames_;
                frame[0] = 0xA0;
                if (write(master_, frame.data(), frame.size()) < 0) break;
                frame.clear();
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> frames_{0};
    std::atomic<int> bytes_{0};
    std::atomic<Clock::time_point> first_{};
    std::atomic<Clock::time_point> last_{};
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> arrivals_;
};

bool BenchSerial(int runs) {
    PtyPeer peer;
    if (!peer.Open()) {
        std::fprintf(stderr, "exchange_bench: no pseudo-terminal\n");
        return false;
    }
    QString baud;
    int bitsPerByte = 10;
    Configure("SetPort", "CBPort", [&](QDialog* d) {
        auto* port = Child<QComboBox>(d, "CBPort");
        port->setEditText(peer.Path());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(port->lineEdit(), &enter);
        auto* speed = Child<QComboBox>(d, "CBBaudRate");
        speed->setCurrentIndex(speed->findText(QStringLiteral("9600")));
        baud = speed->currentText();
        // Start bit, data bits, parity bit, stop bits (one and a half counts as two).
        const int data = Child<QComboBox>(d, "CBByteSize")->currentText().toInt();
        const bool parity = Child<QComboBox>(d, "CBParity")->currentIndex() > 0;
        const int stop = Child<QComboBox>(d, "CBStopBits")->currentIndex() == 0 ? 1 : 2;
        bitsPerByte = 1 + (data > 0 ? data : 8) + (parity ? 1 : 0) + stop;
        Child<QAbstractButton>(d, "OKBtn")->click();
    });
    // Leaving the dialog closed the port; the operator opens it again with the speed button.
    auto* open = Child<QAbstractButton>(MainWindow(), "SBOpenPort");
    if (!open->isChecked()) open->click();
    QAbstractButton* writeAll = Child<QAbstractButton>(MainWindow(), "BWrAll");
    std::vector<double> ms;
    std::vector<double> fromClick;
    std::vector<std::vector<double>> gaps(11);
    int bytes = 0;
    for (int i = 0; i <= runs && !failed; ++i) {
        peer.Reset();
        const auto click = Clock::now();
        ClickToPanelText(writeAll);
        if (peer.Frames() != 12) {
            std::fprintf(stderr, "exchange_bench: the peer got %d frames, not 12\n", peer.Frames());
            return false;
        }
        bytes = peer.Bytes();
        if (i == 0) continue;  // the first run is not counted
        ms.push_back(peer.FirstToLastMs());
        fromClick.push_back(peer.SinceToLastMs(click));
        const std::vector<double> g = peer.GapsMs();
        for (std::size_t k = 0; k < g.size() && k < gaps.size(); ++k) gaps[k].push_back(g[k]);
    }
    if (failed) return false;
    const double speed = baud.toDouble();
    const double wire = speed > 0 ? bytes * bitsPerByte * 1000.0 / speed : 0;
    std::printf(
        "serial write-all on a pseudo-terminal at %s baud, first frame's arrival at the peer to "
        "the last frame's (median of %d):\n",
        qPrintable(baud), runs);
    std::printf("  measured  %8.1f ms\n", bench::Median(ms));
    std::printf(
        "  reference %8.1f ms   (11 x 5 ms + %d bytes x %d bits at %s baud = %.1f ms on the "
        "wire; a pseudo-terminal does not pace the bytes)\n",
        55.0 + wire, bytes, bitsPerByte, qPrintable(baud), wire);
    std::printf("  from the click to the last frame's arrival: %.1f ms\n",
                bench::Median(fromClick));
    std::printf("  from each frame's arrival to the next one's (median, ms):");
    for (const std::vector<double>& g : gaps)
        std::printf(" %.1f", g.empty() ? 0.0 : bench::Median(g));
    std::printf("\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    int runs = 10;
    bool lan = false;
    bool serial = false;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = args[++i].toInt();
        } else if (args[i] == "lan") {
            lan = true;
        } else if (args[i] == "serial") {
            serial = true;
        } else {
            std::fprintf(stderr, "usage: exchange_bench [--runs N] [lan] [serial]\n");
            return 2;
        }
    }
    if (!lan && !serial) lan = serial = true;
    CreateForms();
    MainWindow()->show();
    WaitUntil([] { return MainWindow()->isVisible(); });
    WatchMessageBoxes();
    bool ok = true;
    if (lan) ok = BenchLan(runs) && ok;
    if (serial) ok = BenchSerial(runs) && ok;
    DestroyForms();
    return ok ? 0 : 1;
}
