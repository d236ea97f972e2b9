// The commissioning window, driven as an operator drives it (keys and clicks, offscreen): fresh
// simulated clocks at a loopback factory address brought to a plan's rows, with the same record
// as ntpclock-cli writes, a rerun that sends nothing, a run begun in the tool and continued here
// (and refused while the tool holds the record), and two clocks at once named and left alone.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "CommissionWindow.h"
#include "cli/CommissionSupport.h"
#include "cli/Harness.h"
#include "fleet/Secrets.h"

namespace {

using clitest::CliResult;
using clitest::Fresh;
using clitest::RunCli;
using clitest::Settled;
using clitest::Sim;

const QString kPassword = QStringLiteral("W1nd!ow");
using clitest::kFactory;
const clitest::Env kSimPassword = {{"NTPCLOCK_SIM_PASSWORD", kPassword}};

// The operator's hand: every 20 ms, while a run goes on in the window's nested event loops, it
// looks at the window and acts (or gives up after a while, pressing Stop twice).
class Hand {
  public:
    Hand(building::CommissionWindow& w, std::function<void()> act) : w_(w), act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (deadline_.hasExpired()) {
                gaveUp = true;
                Click("stop");
                return;
            }
            act_();
        });
        timer_.start(20);
    }
    void Click(const char* name) {
        auto* b = w_.findChild<QPushButton*>(QString::fromLatin1(name));
        if (b && b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
    }
    bool gaveUp = false;

  private:
    building::CommissionWindow& w_;
    std::function<void()> act_;
    QTimer timer_;
    QDeadlineTimer deadline_{60000};
};

class CommissionWindowTest : public clitest::CommissionFiles {
  protected:
    void SetUp() override {
        Files("floors.csv",
              "name,clock_address,time_zone_h\n"
              "\"Этаж 1, восток\",127.0.7.1,3\n"
              "Этаж 2,127.0.7.2,\n"
              "Этаж 3,127.0.7.3,\n"
              "Этаж 4,127.0.7.4,-2\n"
              "Холл,127.0.7.5,\n");
    }
    std::unique_ptr<building::CommissionWindow> Window(quint16 port) {
        building::CommissionSetup setup;
        setup.askPassword = [this](QWidget*) {
            ++asked_;
            if (cancel_) return false;
            fleet::SecretStore::Get().SetCurrent(kPassword.toStdString());
            return true;
        };
        setup.planPath = plan_;
        setup.profilePath = profile_;
        setup.factory = QStringLiteral("%1:%2").arg(kFactory).arg(port);
        setup.timeoutMs = 300;
        setup.localPort = 0;
        auto w = std::make_unique<building::CommissionWindow>(std::move(setup));
        QObject::connect(w.get(), &building::CommissionWindow::runFinished,
                         [this](int exit) { exit_ = exit; });
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    // Starts a run with F5 and returns when it has ended (the hand acting meanwhile).
    int Run(building::CommissionWindow& w) {
        exit_ = -1;
        QTest::keyClick(&w, Qt::Key_F5);
        EXPECT_FALSE(w.Running());
        return exit_;
    }
    static QString Log(building::CommissionWindow& w) {
        return w.findChild<QPlainTextEdit*>("log")->toPlainText();
    }
    static QStringList States(building::CommissionWindow& w) {
        auto* rows = w.findChild<QTableWidget*>("rows");
        QStringList states;
        for (int r = 0; r < rows->rowCount(); ++r) states << rows->item(r, 3)->text();
        return states;
    }
    // The record without the time each row ended and the clocks' port: what two runs at
    // different clocks and times have the same.
    static std::string Comparable(const QByteArray& record) {
        QString text = QString::fromUtf8(record);
        text.replace(QRegularExpression(R"(,20\d\d-\d\d-\d\dT[^,]*,)"), ",TIME,");
        text.replace(QRegularExpression(R"((127\.0\.\d+\.\d+):\d+)"), "\\1:PORT");
        return text.toStdString();
    }

    int asked_ = 0;
    bool cancel_ = false;  // the password dialog is cancelled
    int exit_ = -1;
};

TEST_F(CommissionWindowTest, FiveFreshClocksByEnterThenARerunSendsNothing) {
    Sim clocks(Fresh(5), kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    auto w = Window(clocks.Port());
    EXPECT_EQ(States(*w),
              QStringList({"следующая", "осталась", "осталась", "осталась", "осталась"}));
    // The operator connects each clock and presses Enter when asked.
    QStringList prompts;
    Hand hand(*w, [&] {
        auto* ready = w->findChild<QPushButton*>("ready");
        if (!ready->isEnabled()) return;
        prompts << w->findChild<QLabel*>("prompt")->text();
        QTest::keyClick(w.get(), Qt::Key_Return);
    });
    ASSERT_EQ(Run(*w), 0) << Log(*w).toStdString();
    EXPECT_FALSE(hand.gaveUp);
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(fleet::SecretStore::Get().Current().empty());
    ASSERT_EQ(prompts.size(), 5) << prompts.join('\n').toStdString();
    EXPECT_EQ(prompts[2], QStringLiteral("Подключите часы для строки 3 из 5: Этаж 3"));
    EXPECT_EQ(States(*w), QStringList(5, QStringLiteral("выполнена")));
    EXPECT_TRUE(w->findChild<QLabel*>("summary")->text().startsWith("Выполнено 5 из 5 строк"));

    // The same plan through ntpclock-cli at five other fresh clocks: the same record.
    Sim others(Fresh(5), kSimPassword);
    ASSERT_TRUE(others.Ready()) << others.Output().toStdString();
    const QString cliRecord = dir_.filePath("cli.record.csv");
    const CliResult cli =
        RunCli({"commission", "--plan", plan_, "--profile", profile_, "--record", cliRecord,
                "--yes", "--from", QStringLiteral("%1:%2").arg(kFactory).arg(others.Port()),
                "--local-port", "0", "--timeout", "300"},
               {{"NTPCLOCK_PASSWORD", kPassword}});
    ASSERT_EQ(cli.exit, 0) << cli.All().toStdString();
    EXPECT_EQ(Comparable(RecordText()), Comparable(RecordText(cliRecord)));

    // Again, automatically: every row done, nothing sent.
    const int before = Settled(clocks);
    w->findChild<QCheckBox*>("automatic")->setChecked(true);
    EXPECT_EQ(Run(*w), 0) << Log(*w).toStdString();
    EXPECT_EQ(Settled(clocks), before);
    EXPECT_TRUE(w->findChild<QLabel*>("summary")->text().startsWith(
        "Выполнено 5 из 5 строк (5 — прежними запусками)"));
    EXPECT_EQ(RecordText().count('\n'), 6);
}

TEST_F(CommissionWindowTest, ARunBegunWithTheToolGoesOnInTheWindow) {
    // The tool takes row 1 and then waits for a clock that does not come.
    Sim first(Fresh(1), kSimPassword);
    ASSERT_TRUE(first.Ready()) << first.Output().toStdString();
    clitest::Running cli({"commission", "--plan", plan_, "--profile", profile_, "--yes", "--from",
                          QStringLiteral("%1:%2").arg(kFactory).arg(first.Port()), "--local-port",
                          "0", "--timeout", "300"},
                         kPassword);
    ASSERT_TRUE(cli.WaitFor("row 2 of 5")) << cli.Err().toStdString();

    // While the tool holds the record the window's run does not begin.
    Sim rest(Fresh(4), kSimPassword);
    ASSERT_TRUE(rest.Ready()) << rest.Output().toStdString();
    auto w = Window(rest.Port());
    w->findChild<QCheckBox*>("automatic")->setChecked(true);
    EXPECT_EQ(Run(*w), 2);
    EXPECT_TRUE(Log(*w).contains("another run holds this record")) << Log(*w).toStdString();
    EXPECT_EQ(Settled(rest), 0);

    EXPECT_EQ(cli.Interrupt(), 130) << cli.Err().toStdString();
    EXPECT_EQ(Run(*w), 0) << Log(*w).toStdString();
    EXPECT_TRUE(w->findChild<QLabel*>("summary")->text().startsWith(
        "Выполнено 5 из 5 строк (1 — прежними запусками)"))
        << w->findChild<QLabel*>("summary")->text().toStdString();
    const QList<QByteArray> lines = RecordText().split('\n');
    ASSERT_EQ(lines.size(), 7) << RecordText().toStdString();
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(lines[i].contains(",ok,")) << lines[i].toStdString();
}

// A clock replaced after its row was done: «Ввести заново» on the row, as the tool's --redo,
// writes the new clock at the factory address; a row not marked stays done and gets nothing.
TEST_F(CommissionWindowTest, ARowDoneIsDoneAgainWhenMarkedForARedo) {
    Files("two.csv", "name,clock_address\nХолл,127.0.7.21\nКухня,127.0.7.22\n");
    auto w = Window(9);
    w->findChild<QCheckBox*>("automatic")->setChecked(true);
    const auto factory = [&](const Sim& sim) {
        w->findChild<QLineEdit*>("factory")->setText(
            QStringLiteral("%1:%2").arg(kFactory).arg(sim.Port()));
    };
    {
        Sim first(Fresh(2), kSimPassword);
        ASSERT_TRUE(first.Ready()) << first.Output().toStdString();
        factory(first);
        ASSERT_EQ(Run(*w), 0) << Log(*w).toStdString();
    }  // the clocks taken away
    Sim replacement(Fresh(1), kSimPassword);
    ASSERT_TRUE(replacement.Ready()) << replacement.Output().toStdString();
    factory(replacement);
    auto* rows = w->findChild<QTableWidget*>("rows");
    rows->setCurrentCell(1, 0);
    QTest::mouseClick(w->findChild<QPushButton*>("redo"), Qt::LeftButton);
    EXPECT_EQ(States(*w),
              QStringList({QStringLiteral("выполнена"), QStringLiteral("будет введена заново")}));
    ASSERT_EQ(Run(*w), 0) << Log(*w).toStdString();
    const int exchanges = Settled(replacement);  // the factory's polls, the write, the read-back
    EXPECT_GT(exchanges, 0);
    const QList<QByteArray> lines = RecordText().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << RecordText().toStdString();  // the header, 1, 2, 2 again
    EXPECT_TRUE(lines[3].startsWith("2,")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(",ok,")) << lines[3].toStdString();
    // Given to one run: the next one does nothing again.
    EXPECT_EQ(States(*w), QStringList(2, QStringLiteral("выполнена")));
    EXPECT_EQ(Run(*w), 0) << Log(*w).toStdString();
    EXPECT_EQ(Settled(replacement), exchanges);
}

TEST_F(CommissionWindowTest, TwoClocksAtOnceAreNamedAndNeverWritten) {
    clitest::TwoClocksAtOneAddress two(kFactory, 0, kPassword.toStdString());
    auto w = Window(two.Port());
    w->findChild<QCheckBox*>("automatic")->setChecked(true);
    const QString said = QStringLiteral("two clocks answer at %1:%2: connect one at a time")
                             .arg(kFactory)
                             .arg(two.Port());
    // Stop once the window has said it: the first press ends the wait, the second is not needed.
    int stops = 0;
    Hand hand(*w, [&] {
        if (stops == 0 && Log(*w).contains(said)) {
            ++stops;
            hand.Click("stop");
        }
    });
    EXPECT_EQ(Run(*w), 130) << Log(*w).toStdString();
    EXPECT_FALSE(hand.gaveUp) << Log(*w).toStdString();
    EXPECT_EQ(two.Writes(), 0);
    EXPECT_EQ(Log(*w).count(said), 1) << Log(*w).toStdString();
    EXPECT_TRUE(
        w->findChild<QLabel*>("summary")->text().startsWith("Остановлено: Выполнено 0 из 5"));
    EXPECT_FALSE(RecordText().contains(",ok,"));
}

// The password dialog cancelled: no run, nothing sent, the window ready for the next try.
TEST_F(CommissionWindowTest, ACancelledPasswordSendsNothing) {
    clitest::TwoClocksAtOneAddress clocks(kFactory, 0, kPassword.toStdString());
    auto w = Window(clocks.Port());
    w->findChild<QCheckBox*>("automatic")->setChecked(true);
    cancel_ = true;
    EXPECT_EQ(Run(*w), -1);  // no run ended
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(Log(*w).contains(QStringLiteral("Пароль не введён: ничего не отправлено")));
    EXPECT_EQ(clocks.Requests(), 0);
    EXPECT_TRUE(w->findChild<QPushButton*>("start")->isEnabled());
    EXPECT_TRUE(RecordText().isEmpty());
}

// Every control named for a screen reader, and the window within a 1024×600 screen.
TEST_F(CommissionWindowTest, ControlsAreNamedAndTheWindowFitsASmallScreen) {
    auto w = Window(9);
    for (QWidget* c : w->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                             qobject_cast<QSpinBox*>(c) || qobject_cast<QTableWidget*>(c) ||
                             qobject_cast<QPlainTextEdit*>(c);
        if (control && c->isVisible() && c->parentWidget() == w.get()) {
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
        }
    }
    EXPECT_LE(w->minimumSizeHint().width(), 1024);
    EXPECT_LE(w->minimumSizeHint().height(), 560);
    EXPECT_LE(w->width(), 1024);
    EXPECT_LE(w->height(), 560);
}

}  // namespace
