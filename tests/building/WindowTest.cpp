// The building window as a user drives it (offscreen; shortcuts and keys into the focused
// widget, dialogs answered by keys), against the simulated clock, beside ntpclock-cli run on the
// same clocks: both must judge every clock alike.
#include <QAccessible>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "BuildingFixture.h"
#include "building/Launcher.h"
#include "cli/Harness.h"
#include "fleet/Parameters.h"
#include "fleet/Profile.h"
#include "fleet/Report.h"
#include "fleet/Result.h"
#include "fleet/Secrets.h"
#include "fleet/Stop.h"
#include "support/UdpClockPeer.h"

namespace {

using building::Action;
using building::BuildingWindow;
using building::RowModel;
using buildingtest::Accept;
using buildingtest::DialogScript;
using buildingtest::Press;
using buildingtest::Type;
using buildingtest::TypeAndAccept;
using clitest::RunCli;
using clitest::Sim;
using fleet::ResultKind;

constexpr char kPassword[] = "Tq9#zX";
constexpr char kNewPassword[] = "n3wPass";

// "127.0.A.B:PORT" a line, for n addresses from first.
QByteArray Hosts(quint32 first, int n, quint16 port) {
    QByteArray text;
    for (int i = 0; i < n; ++i) {
        const quint32 a = first + static_cast<quint32>(i);
        text += QStringLiteral("127.%1.%2.%3:%4\n")
                    .arg(a >> 16 & 0xFF)
                    .arg(a >> 8 & 0xFF)
                    .arg(a & 0xFF)
                    .arg(port)
                    .toUtf8();
    }
    return text;
}

std::map<ResultKind, int> Kinds(const RowModel& model) {
    std::map<ResultKind, int> kinds;
    for (const auto& row : model.Rows()) {
        if (row.result) ++kinds[row.result->kind];
    }
    return kinds;
}

class BuildingWindowTest : public buildingtest::WindowTest {
  protected:
    // Every row's result as the tool's JSON has it for the same target: the result's name, and
    // each parameter the tool gives (the window's values last read).
    void ExpectSameAsTool(const clitest::CliResult& cli) {
        const QJsonArray array = cli.Json();
        ASSERT_EQ(array.size(), static_cast<qsizetype>(window->Model().Rows().size()))
            << cli.All().toStdString();
        std::map<std::string, QJsonObject> byTarget;
        for (const auto& v : array)
            byTarget[v.toObject()["target"].toString().toStdString()] = v.toObject();
        for (const auto& row : window->Model().Rows()) {
            SCOPED_TRACE(row.target.Name());
            ASSERT_TRUE(byTarget.count(row.target.Name()));
            const QJsonObject& tool = byTarget[row.target.Name()];
            ASSERT_TRUE(row.result);
            EXPECT_EQ(fleet::ResultName(row.result->kind), tool["result"].toString().toStdString());
            const QJsonObject parameters = tool["parameters"].toObject();
            for (std::size_t i = 0; i < fleet::kParameterCount; ++i) {
                const QJsonValue v = parameters[fleet::kParameters[i].key];
                if (v.isUndefined()) continue;
                ASSERT_TRUE(row.values && row.values->values[i]);
                const std::string shown = fleet::FormatValue(i, *row.values->values[i]);
                EXPECT_EQ(shown, v.isString() ? v.toString().toStdString()
                                              : std::to_string(v.toInteger()));
            }
        }
    }

    QString File(const QString& name, const QByteArray& text) {
        return clitest::TestFile(dir.path(), name, text);
    }

    QTemporaryDir dir;
};

TEST_F(BuildingWindowTest, TwoHundredClocksFoundReadWrittenAndVerifiedAsTheToolJudgesThem) {
    Sim sim({"--addresses", "127.0.7.1-127.0.7.200", "--log", "summary"},
            {{"NTPCLOCK_SIM_PASSWORD", kPassword}});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    const QString port = QString::number(sim.Port());
    const QString hosts = File("hosts.txt", Hosts(0x7F000701, 200, sim.Port()));
    const clitest::Env password{{"NTPCLOCK_PASSWORD", kPassword}};
    Open({.port = sim.Port()});

    DialogScript script;
    script.Then(TypeAndAccept("127.0.7.0/24"));  // the port is the window's --port
    Shortcut("scan");
    ASSERT_EQ(window->Model().Rows().size(), 200u);
    EXPECT_EQ(Kinds(window->Model())[ResultKind::Ok], 200);

    Shortcut("read");
    ExpectSameAsTool(RunCli({"read", "--hosts", hosts, "--json", "--local-port", "0"}));

    chosen[BuildingWindow::FileKind::OpenProfile] =
        File("floor.json", R"({"time_zone_h": 7, "sync_period_s": 600, "netmask": "255.0.0.0"})");
    Shortcut("openProfile");
    ASSERT_TRUE(window->Model().Profile());
    script.Then(Accept());  // «Записать профиль в часы: 200?», the network box left clear
    script.Then(TypeAndAccept(kPassword));
    Shortcut("write");
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Kinds(window->Model())[ResultKind::Ok], 200);
    EXPECT_EQ(window->LastExit(), 0);

    // The netmask was left out (many clocks, the box not ticked): only the two were written.
    const QString verifyProfile =
        File("written.json", R"({"time_zone_h": 7, "sync_period_s": 600})");
    chosen[BuildingWindow::FileKind::OpenProfile] = verifyProfile;
    Shortcut("openProfile");
    // One clock changed behind the window's back: the window and the tool see it differ alike.
    ASSERT_EQ(
        RunCli({"write", "--host", "127.0.7.5:" + port, "--time-zone", "2", "--local-port", "0"},
               password)
            .exit,
        0);
    script.Then(Accept());
    Shortcut("verify");
    const auto kinds = Kinds(window->Model());
    EXPECT_EQ(kinds.at(ResultKind::Ok), 199);
    EXPECT_EQ(kinds.at(ResultKind::Differ), 1);
    EXPECT_EQ(window->LastExit(), 1);
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("в порядке: 199, отличается: 1"));
    ExpectSameAsTool(RunCli(
        {"verify", "--hosts", hosts, "--profile", verifyProfile, "--json", "--local-port", "0"}));
    Shortcut("read");
    ExpectSameAsTool(RunCli({"read", "--hosts", hosts, "--json", "--local-port", "0"}));
    sim.Drain(0);
}

// The misbehaving clocks of the tool's tests, each asked by the window and by the tool alike.
TEST_F(BuildingWindowTest, HostilePeersGiveTheSameResultsAsInTheTool) {
    using B = testsupport::UdpClockPeer::Behaviour;
    const QString profile = File("p.json", R"({"time_zone_h": 4})");
    const QString newPassword = clitest::OwnerOnlyFile(dir.path(), "new", kNewPassword);
    const QStringList read{"read"};
    const QStringList write{"write", "--profile", profile};
    const struct {
        const char* name;
        B behaviour;
        Action action;
        QStringList cli;
        const char* password = kPassword;  // the one the window and the tool are given
        bool refusePasswordChange = false;
    } cases[] = {
        {"silent", B::Silent, Action::Read, read},
        {"a short reply", B::ShortReply, Action::Read, read},
        {"the reply from another address", B::FromOtherAddress, Action::Read, read},
        {"an oversized reply", B::Oversized, Action::Read, read},
        {"the reply twice", B::TwoDatagrams, Action::Read, read},
        {"a short reply, then the whole", B::ShortThenFull, Action::Read, read},
        {"late beyond the time-out", B::LateReply, Action::Read, read},
        {"an empty datagram", B::EmptyDatagram, Action::Read, read},
        {"no start byte", B::NoStartByte, Action::Read, read},
        {"a write twice answered", B::TwoDatagrams, Action::Write, write},
        {"the wrong password", B::Normal, Action::Write, write, "nope"},
        {"set-defaults", B::Normal, Action::SetDefaults, {"set-defaults"}},
        {"a refused password change",
         B::Normal,
         Action::Passwd,
         {"passwd", "--new-password-file", newPassword},
         kPassword,
         true},
    };
    std::set<std::string> seen;  // the kinds the table gave
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A clock of its own for the tool and for the window: each starts from the same values.
        const auto peer = [&c] {
            auto p = std::make_unique<testsupport::UdpClockPeer>("127.0.10.1", 0, "127.0.10.2");
            p->SetPassword(std::string(kPassword));
            p->SetBehaviour(c.behaviour);
            p->SetRefusePasswordChange(c.refusePasswordChange);
            return p;
        };
        auto toolsClock = peer();
        const QString toolsHost = QStringLiteral("127.0.10.1:%1").arg(toolsClock->Port());
        const clitest::CliResult cli =
            RunCli(c.cli + QStringList{"--host", toolsHost, "--timeout", "300", "--json",
                                       "--local-port", "0"},
                   {{"NTPCLOCK_PASSWORD", c.password}});
        ASSERT_EQ(cli.Json().size(), 1) << cli.All().toStdString();
        toolsClock.reset();
        auto windowsClock = peer();
        Open({.port = windowsClock->Port(), .timeoutMs = 300});
        DialogScript script;
        script.Then(TypeAndAccept("127.0.10.1"));
        Shortcut("add");
        chosen[BuildingWindow::FileKind::OpenProfile] = profile;
        Shortcut("openProfile");
        if (c.action != Action::Read) script.Then(Accept());
        if (building::NeedsPassword(c.action)) script.Then(TypeAndAccept(c.password));
        if (c.action == Action::Passwd) {
            script.Then([](QWidget*) {
                Type(kNewPassword);
                Press(Qt::Key_Tab);
                Type(kNewPassword);
                Press(Qt::Key_Return);
            });
        }
        window->Start(c.action);
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(window->Model().Rows().size(), 1u);
        const auto& row = window->Model().Rows().front();
        ASSERT_TRUE(row.result);
        EXPECT_EQ(fleet::ResultName(row.result->kind),
                  cli.Json()[0].toObject()["result"].toString().toStdString())
            << cli.All().toStdString() << row.result->detail;
        seen.insert(fleet::ResultName(row.result->kind));
        // The password is nowhere in what the window shows, nor held after the action.
        for (int column = 0; column < window->Model().columnCount(); ++column) {
            EXPECT_FALSE(window->Model().index(0, column).data().toString().contains(c.password));
        }
        EXPECT_TRUE(fleet::SecretStore::Get().Current().empty());
    }
    // Not one kind for all: the misbehaviours are told apart, alike by both programs.
    EXPECT_EQ(seen, (std::set<std::string>{"ok", "no_answer", "wrong_password"}));
}

// While a write to slow clocks is in its write step (two clocks in flight at a time), Esc is
// pressed: once, the exchanges in flight end and nothing new is sent; twice, the run ends at
// once and the clocks in flight are unknown.
TEST_F(BuildingWindowTest, StopInTheMiddleOfAWriteToSlowClocks) {
    const struct {
        int presses;
        int unknown;
    } cases[] = {{1, 0}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presses);
        Sim sim({"--addresses", "127.0.9.1-127.0.9.12", "--delay", "150"},
                {{"NTPCLOCK_SIM_PASSWORD", kPassword}});
        ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
        Open({.port = sim.Port(), .timeoutMs = 3000, .parallel = 2});
        chosen[BuildingWindow::FileKind::OpenList] =
            File("slow.txt", Hosts(0x7F000901, 12, sim.Port()));
        chosen[BuildingWindow::FileKind::OpenProfile] = File("p.json", R"({"time_zone_h": 9})");
        Shortcut("openList");
        Shortcut("openProfile");
        // The second step (the write-all) is running once the count has gone back down; Esc is
        // pressed in the event loop's next turn after its second clock has ended.
        bool full = false;
        bool pressed = false;
        bool enabledWhileRunning = true;
        const auto shown = window->Link().progress;
        window->Link().progress = [&](std::size_t done, std::size_t total) {
            shown(done, total);
            full = full || done == total;
            if (pressed || !full || done != 2) return;
            pressed = true;
            QTimer::singleShot(0, window.get(), [&] {
                enabledWhileRunning = window->ActionNamed("read")->isEnabled() ||
                                      !window->ActionNamed("stop")->isEnabled();
                for (int i = 0; i < c.presses; ++i) Press(Qt::Key_Escape);
            });
        };
        DialogScript script;
        script.Then(Accept());
        script.Then(TypeAndAccept(kPassword));
        Shortcut("write");
        ASSERT_TRUE(pressed);
        EXPECT_FALSE(enabledWhileRunning);
        EXPECT_EQ(window->LastExit(), fleet::kExitInterrupted);
        auto kinds = Kinds(window->Model());
        EXPECT_EQ(kinds[ResultKind::Ok], 0);  // no read-back was started
        EXPECT_EQ(kinds[ResultKind::Unknown], c.unknown);
        // Done before the stop, and (once) the two in flight: written, not read back.
        EXPECT_EQ(kinds[ResultKind::Interrupted], c.presses == 1 ? 4 : 2);
        EXPECT_EQ(kinds[ResultKind::NotStarted], 8);
        EXPECT_TRUE(window->ActionNamed("read")->isEnabled());
        EXPECT_FALSE(window->ActionNamed("stop")->isEnabled());
        sim.Drain(0);
    }
}

TEST_F(BuildingWindowTest, ClosingDuringARunStopsItAtOnceAndCloses) {
    Sim sim({"--addresses", "127.0.9.21-127.0.9.26", "--delay", "2000"});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    Open({.port = sim.Port(), .timeoutMs = 5000, .parallel = 2});
    chosen[BuildingWindow::FileKind::OpenList] = File("slow.txt", Hosts(0x7F000915, 6, sim.Port()));
    Shortcut("openList");
    QTimer::singleShot(200, window.get(), [this] { window->close(); });
    Shortcut("read");
    EXPECT_TRUE(testsupport::WaitUntil([this] { return !window->isVisible(); }));
    auto kinds = Kinds(window->Model());
    EXPECT_EQ(kinds[ResultKind::Unknown], 2);  // in flight, not awaited
    EXPECT_EQ(kinds[ResultKind::NotStarted], 4);
    sim.Drain(0);
}

TEST_F(BuildingWindowTest, AScreenReaderReadsTheHeadersRowsAndCells) {
    Sim sim({"--addresses", "127.0.9.31-127.0.9.33"});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    Open({.port = sim.Port()});
    chosen[BuildingWindow::FileKind::OpenList] =
        File("plan.csv", "name;clock_address\nЭтаж 1;127.0.9.31\nЭтаж 2;127.0.9.32\n");
    Shortcut("openList");
    Shortcut("read");
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&window->Table());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Часы здания"));
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 2);
    EXPECT_EQ(cells->columnCount(), RowModel::kFirstParameter + 12);
    const QString port = QString::number(sim.Port());
    const struct {
        int row, column;
        QString header, rowName, text;
    } cases[] = {
        {0, RowModel::kName, "Имя", "Этаж 1, 127.0.9.31:" + port, "Этаж 1"},
        {1, RowModel::kAddress, "Адрес", "Этаж 2, 127.0.9.32:" + port, "127.0.9.32:" + port},
        {0, RowModel::kState, "Состояние", "Этаж 1, 127.0.9.31:" + port, "в порядке"},
        // The simulated clocks hold the factory's address, whatever address they answer at.
        {1, RowModel::kFirstParameter + 2, "IP-адрес часов", "Этаж 2, 127.0.9.32:" + port,
         "192.168.0.60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        QAccessibleInterface* cell = cells->cellAt(c.row, c.column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), c.text);
        QAccessibleTableCellInterface* at = cell->tableCellInterface();
        ASSERT_NE(at, nullptr);
        ASSERT_EQ(at->columnHeaderCells().size(), 1);
        EXPECT_EQ(at->columnHeaderCells()[0]->text(QAccessible::Name), c.header);
        ASSERT_EQ(at->rowHeaderCells().size(), 1);
        EXPECT_EQ(at->rowHeaderCells()[0]->text(QAccessible::Name), c.rowName);
    }
    // Every action has a shortcut, shown in its menu; every focusable control a name.
    for (QAction* a : window->actions()) {
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window.get()) || w->focusPolicy() == Qt::NoFocus) continue;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
        if (!node || node->role() == QAccessible::ScrollBar) continue;
        EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << w->metaObject()->className();
    }
    sim.Drain(0);
}

TEST_F(BuildingWindowTest, ADoubleClickOpensTheClockInTheConfigWindow) {
    Open({.port = 8080});
    DialogScript script;
    script.Then(TypeAndAccept("127.0.0.5"));
    Shortcut("add");
    script.Then(TypeAndAccept("127.0.0.6:81"));
    Shortcut("add");
    QTableView& table = window->Table();
    const QRect cell = table.visualRect(table.model()->index(1, RowModel::kAddress));
    ASSERT_FALSE(cell.isEmpty());
    // As a user's double-click comes: a press and release, then the second press.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(launched.size(), 1u);
    table.setCurrentIndex(table.model()->index(0, RowModel::kName));
    Shortcut("openInConfig");
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0].first, building::ConfigProgramPath());
    EXPECT_EQ(launched[0].second, (QStringList{"--clock", "127.0.0.6:81", "--read"}));
    EXPECT_EQ(launched[1].second, (QStringList{"--clock", "127.0.0.5:8080", "--read"}));
    // A launcher that cannot start it: said in a message, nothing else happens.
    window->SetLauncher([](const QString&, const QStringList&) { return false; });
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(recorder.Messages().size(), 1);
    EXPECT_TRUE(recorder.Messages()[0].contains("ntpclock-config"));
}

TEST_F(BuildingWindowTest, TheReportIsWrittenAndCommissioningOpensWithThePlanListed) {
    Sim sim({"--addresses", "127.0.9.41-127.0.9.42"});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    Open({.port = sim.Port(), .timeoutMs = 300});
    chosen[BuildingWindow::FileKind::OpenList] = File("h.txt", Hosts(0x7F000929, 3, sim.Port()));
    Shortcut("openList");
    Shortcut("read");
    // «Только с ошибками»: the clock that did not answer alone.
    Shortcut("errorsOnly");
    ASSERT_EQ(window->Table().model()->rowCount(), 1);
    EXPECT_EQ(window->Table().model()->index(0, RowModel::kAddress).data().toString(),
              "127.0.9.43:" + QString::number(sim.Port()));
    Shortcut("errorsOnly");
    EXPECT_EQ(window->Table().model()->rowCount(), 3);
    chosen[BuildingWindow::FileKind::SaveReport] = dir.filePath("report.json");
    Shortcut("saveReport");
    QFile report(dir.filePath("report.json"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QJsonArray results = QJsonDocument::fromJson(report.readAll()).array();
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0]["result"].toString(), "ok");
    EXPECT_EQ(results[2]["result"].toString(), "no_answer");
    EXPECT_EQ(results[1]["parameters"].toObject().size(), 12);
    // A plan opened into the list is the one the commissioning window starts with.
    const QString plan = File("plan.csv", "name,clock_address\nЭтаж 1,127.0.9.51\n");
    chosen[BuildingWindow::FileKind::OpenList] = plan;
    Shortcut("openList");
    Shortcut("commission");
    QWidget* commissioning = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "CommissionWindow" && w->isVisible()) commissioning = w;
    }
    ASSERT_NE(commissioning, nullptr);
    const auto* planField = commissioning->findChild<QLineEdit*>("plan");
    ASSERT_NE(planField, nullptr);
    EXPECT_EQ(planField->text(), plan);
    commissioning->close();
    sim.Drain(0);
}

// Closing the building window while its commissioning window runs: the run ends at once (the
// commissioning window first, as closing it does), then both windows close; nothing is left
// running in a window that is gone.
TEST_F(BuildingWindowTest, ClosingItDuringACommissioningEndsTheRunFirst) {
    Open({.timeoutMs = 200});
    chosen[BuildingWindow::FileKind::OpenList] =
        File("site.csv", "name,clock_address\nХолл,127.0.9.71\n");
    Shortcut("openList");
    Shortcut("commission");
    QPointer<QWidget> commissioning;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "CommissionWindow" && w->isVisible()) commissioning = w;
    }
    ASSERT_NE(commissioning, nullptr);
    // Nothing answers at this factory address: the run waits for a clock until it is ended.
    commissioning->findChild<QLineEdit*>("factory")->setText("127.0.9.70:9");
    commissioning->findChild<QCheckBox*>("automatic")->setChecked(true);
    DialogScript script;
    script.Then(buildingtest::TypeAndAccept("Clo5e!"));
    bool closedDuringTheRun = false;
    QTimer::singleShot(800, window.get(), [&] {
        closedDuringTheRun =
            commissioning && commissioning->findChild<QPushButton*>("stop")->isEnabled();
        window->close();
    });
    // «Начать»: returns when the run has ended.
    QTest::mouseClick(commissioning->findChild<QPushButton*>("start"), Qt::LeftButton);
    EXPECT_TRUE(closedDuringTheRun);
    EXPECT_TRUE(script.Done());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(commissioning.isNull());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(fleet::SecretStore::Get().Current().empty());
}

TEST(BuildingScreen, TheWindowFitsTheScreenAtItsScale) {
    building::BuildingWindow window(building::LinkOptions{.localPort = 0});
    window.show();
    const QSize screen = window.screen()->availableGeometry().size();
    const QSize least = window.minimumSizeHint();
    EXPECT_LE(least.width(), screen.width()) << screen.width();
    EXPECT_LE(least.height(), screen.height()) << screen.height();
    window.resize(screen);
    // Every menu reachable from the menu bar at that size.
    for (QAction* menu : window.menuBar()->actions()) {
        EXPECT_TRUE(window.menuBar()->actionGeometry(menu).right() <= window.width())
            << menu->text().toStdString();
    }
}

}  // namespace

namespace {

TEST_F(BuildingWindowTest, ResettingSeveralClocksNeedsTheBoxTickedAndThePasswordIsAskedMasked) {
    Sim sim({"--addresses", "127.0.9.51-127.0.9.52"}, {{"NTPCLOCK_SIM_PASSWORD", kPassword}});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    Open({.port = sim.Port(), .timeoutMs = 300});
    chosen[BuildingWindow::FileKind::OpenList] = File("h.txt", Hosts(0x7F000933, 2, sim.Port()));
    Shortcut("openList");
    // Enter does nothing while the box is clear; Esc leaves: nothing sent, nothing asked.
    DialogScript script;
    script.Then([](QWidget* dialog) {
        Press(Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        Press(Qt::Key_Escape);
    });
    Shortcut("setDefaults");
    EXPECT_TRUE(script.Done());
    for (const auto& row : window->Model().Rows()) EXPECT_FALSE(row.result);

    script.Then(buildingtest::TickAndAccept());
    // The password refused as the clock's rule says, the field emptied each time, then taken.
    script.Then([](QWidget* dialog) {
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        for (const QString& refused : {QString(), QStringLiteral("ab cd")}) {
            Type(refused);
            Press(Qt::Key_Return);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(field->text().isEmpty());
        }
        auto* problem = dialog->findChild<QLabel*>("problem");
        ASSERT_NE(problem, nullptr);
        EXPECT_TRUE(problem->text().contains(QStringLiteral("пробел")));
        Type(kPassword);
        Press(Qt::Key_Return);
        EXPECT_TRUE(field->text().isEmpty());
    });
    Shortcut("setDefaults");
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Kinds(window->Model())[ResultKind::Ok], 2);
    EXPECT_TRUE(fleet::SecretStore::Get().Current().empty());
    sim.Drain(0);
}

TEST_F(BuildingWindowTest, AProfileTakenFromAClockIsSavedAsTheToolReadsIt) {
    Sim sim;
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    Open({.port = sim.Port()});
    DialogScript script;
    script.Then(TypeAndAccept(sim.Host()));
    Shortcut("add");
    Shortcut("read");
    window->Table().selectRow(0);
    Shortcut("profileFromSelected");
    ASSERT_TRUE(window->Model().Profile());
    EXPECT_EQ(*window->Model().Profile(), *window->Model().Rows()[0].values);
    chosen[BuildingWindow::FileKind::SaveProfile] = dir.filePath("site.json");
    Shortcut("saveProfile");
    QFile saved(dir.filePath("site.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(fleet::ProfileFromJson(saved.readAll()), *window->Model().Profile());
    // The tool verifies the clock by it: it holds every value.
    EXPECT_EQ(RunCli({"verify", "--host", sim.Host(), "--profile", dir.filePath("site.json"),
                      "--local-port", "0"})
                  .exit,
              0);
}

// --read --quit-after, as the timing scripts start it: the window reads every clock of the file
// and ends, its status saying whether all ended ok; without --read it ends once shown.
TEST(BuildingProgram, QuitAfterEndsOnceTheStartsActionIsDone) {
    Sim sim({"--addresses", "127.0.9.61-127.0.9.62"});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    QTemporaryDir dir;
    const QString all = clitest::TestFile(dir.path(), "all.txt", Hosts(0x7F00093D, 2, sim.Port()));
    const QString more =
        clitest::TestFile(dir.path(), "more.txt", Hosts(0x7F00093D, 3, sim.Port()));
    const struct {
        QStringList args;
        int exit;
        bool display = true;
    } cases[] = {
        {{"--read", all}, 0},
        {{"--read", more}, 1},  // one address answers nothing
        {{all}, 0},
        {{}, 0},
        {{"-platform", "offscreen"}, 0},            // Qt's own options are the application object's
        {{"--read", dir.filePath("none.txt")}, 2},  // no such file: said, and nothing started
        {{}, 2, false},                             // no display: said in one line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        QProcessEnvironment env = testsupport::TestEnvironment({});
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (c.display)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        else
            env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(NTPCLOCK_BUILDING_PATH,
                QStringList{"--quit-after", "--local-port", "0", "--timeout", "300"} + c.args);
        ASSERT_TRUE(p.waitForFinished(30000)) << p.readAllStandardError().toStdString();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exit) << err.toStdString();
        if (c.exit == 2) {
            EXPECT_TRUE(err.startsWith("ntpclock-building: ")) << err.toStdString();
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        }
    }
    sim.Drain(0);
}

}  // namespace

namespace {

// The tool's local port 6869; a second window finds it taken, says so, and reaches the clocks
// all the same from another port.
TEST(BuildingLocalPort, TakenByAnotherCopyTheRequestsGoOutFromAnotherPort) {
    Sim sim;
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    building::BuildingWindow first(building::LinkOptions{.port = sim.Port()});
    building::BuildingWindow second(building::LinkOptions{.port = sim.Port()});
    EXPECT_TRUE(first.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(second.statusBar()->currentMessage().contains("6869"))
        << second.statusBar()->currentMessage().toStdString();
    second.Model().Append({{{}, {"127.0.0.1", sim.Port()}, std::nullopt, {}}});
    second.Start(Action::Read);
    ASSERT_TRUE(second.Model().Rows()[0].result);
    EXPECT_EQ(second.Model().Rows()[0].result->kind, ResultKind::Ok);
}

}  // namespace
