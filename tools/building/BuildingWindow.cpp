#include "building/BuildingWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSaveFile>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <algorithm>
#include <unordered_map>

#include "building/Dialogs.h"
#include "building/Labels.h"
#include "building/PasswordDialog.h"
#include "building/RowsFile.h"
#include "building/SavedReport.h"
#include "building/commission/CommissionWindow.h"
#include "fleet/Judging.h"
#include "fleet/Profile.h"
#include "fleet/Report.h"
#include "fleet/Request.h"
#include "fleet/Secrets.h"
#include "fleet/Stop.h"
#include "platform/Messages.h"

namespace building {

namespace {

constexpr int kTickMs = 250;

fleet::CommandKind CommandOf(Action action) {
    switch (action) {
        case Action::Read:
            return fleet::CommandKind::Read;
        case Action::Write:
            return fleet::CommandKind::Write;
        case Action::Verify:
            return fleet::CommandKind::Verify;
        case Action::SetDefaults:
            return fleet::CommandKind::SetDefaults;
        case Action::Passwd:
            return fleet::CommandKind::Passwd;
        case Action::Scan:
            return fleet::CommandKind::Scan;
    }
    return fleet::CommandKind::Read;
}

QString ElapsedText(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void Say(const QString& text) {
    platform::ShowMessage(text);
}

// What the operator confirms before the action goes to count clocks; network: the write would
// give many clocks the profile's gateway and netmask (a box to tick for them).
Confirmation ConfirmationOf(Action action, std::size_t count, bool network) {
    const QString n = QString::number(count);
    switch (action) {
        case Action::Write:
            return {QStringLiteral("Записать профиль"),
                    QStringLiteral("Записать профиль в часы: %1?").arg(n),
                    {},
                    network ? QStringLiteral("Записать также шлюз и маску подсети профиля во "
                                             "все эти часы")
                            : QString()};
        case Action::Verify:
            return {QStringLiteral("Проверить по профилю"),
                    QStringLiteral("Проверить по профилю часы: %1?").arg(n)};
        case Action::SetDefaults:
            // Several clocks would all answer at the one factory address: ticked, not just OK.
            return {QStringLiteral("Сбросить сетевые параметры"),
                    QStringLiteral("Сбросить сетевые параметры часов: %1? Часы вернутся к "
                                   "заводскому адресу и маске.")
                        .arg(n),
                    count > 1 ? QStringLiteral("Да: все эти часы (%1) получат один и тот же "
                                               "заводской адрес")
                                    .arg(n)
                              : QString()};
        case Action::Passwd:
            return {QStringLiteral("Сменить пароль"),
                    QStringLiteral("Сменить пароль записи часов: %1?").arg(n)};
        case Action::Read:
        case Action::Scan:
            break;
    }
    return {QStringLiteral("Считать"), {}};
}

// The passwords asked for an action that did not run.
void ForgetPasswords() {
    fleet::SecretStore::Get().Wipe();
}

}  // namespace

BuildingWindow::BuildingWindow(const LinkOptions& link, QWidget* parent)
    : QMainWindow(parent), runner_(link) {
    setWindowTitle(QStringLiteral("Здание: NTP-часы"));
    setAccessibleName(windowTitle());
    filter_.setSourceModel(&model_);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("clocks"));
    table_->setAccessibleName(QStringLiteral("Часы здания"));
    table_->setModel(&filter_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(-1, Qt::AscendingOrder);  // the file's order until a header is clicked
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // Fixed heights: no row is measured, whatever the number of rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QHeaderView* header = table_->horizontalHeader();
    header->setDefaultSectionSize(120);
    // Every column as wide as its label at least (measured on the labels alone, not the rows).
    for (int c = 0; c < header->count(); ++c) {
        header->resizeSection(c,
                              std::max(header->sectionSizeHint(c) + 8,
                                       c == RowModel::kState || c == RowModel::kName ? 160 : 110));
    }
    setCentralWidget(table_);
    connect(table_, &QTableView::doubleClicked, this, &BuildingWindow::OpenInConfig);

    progress_ = new QProgressBar(this);
    progress_->setAccessibleName(QStringLiteral("Ход действия"));
    progress_->setFormat({});  // "12 из 37" once an action runs
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setMaximumWidth(240);
    elapsed_ = new QLabel(this);
    elapsed_->setAccessibleName(QStringLiteral("Прошло времени"));
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(elapsed_);
    statusBar()->setAccessibleName(QStringLiteral("Строка состояния"));
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this,
            [this] { elapsed_->setText(ElapsedText(clock_.elapsed())); });

    CreateActions();
    SetRunning(false);
    runner_.progress = [this](std::size_t done, std::size_t total) { ShowProgress(done, total); };
    resize(1000, 560);
    const QString taken = runner_.BindLocalPort();
    if (!taken.isEmpty()) statusBar()->showMessage(taken);
}

BuildingWindow::~BuildingWindow() {
    ForgetPasswords();
}

QAction* BuildingWindow::AddAction(QMenu* menu, const QString& name, const QString& text,
                                   const QKeySequence& keys, const std::function<void()>& handler) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    action->setToolTip(plain + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) +
                       QLatin1Char(')'));
    menu->addAction(action);
    addAction(action);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void BuildingWindow::CreateActions() {
    QToolBar* tools = addToolBar(QStringLiteral("Действия"));
    tools->setObjectName(QStringLiteral("actions"));
    tools->setAccessibleName(QStringLiteral("Панель действий"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);

    CreateFileMenu(tools);
    CreateClocksMenu(tools);
    CreateProfileAndViewMenus(tools);
}

QAction* BuildingWindow::Busy(QAction* action) {
    busyActions_.push_back(action);
    return action;
}

void BuildingWindow::CreateFileMenu(QToolBar* tools) {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    tools->addAction(
        Busy(AddAction(file, QStringLiteral("openList"), QStringLiteral("&Открыть список…"),
                       QKeySequence::Open, [this] { OpenListClick(); })));
    Busy(AddAction(file, QStringLiteral("add"), QStringLiteral("&Добавить…"),
                   QKeySequence(Qt::CTRL | Qt::Key_N), [this] { AddClick(); }));
    tools->addAction(Busy(AddAction(file, QStringLiteral("scan"), QStringLiteral("&Найти часы…"),
                                    QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ScanClick(); })));
    Busy(AddAction(file, QStringLiteral("clear"), QStringLiteral("О&чистить список"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete),
                   [this] { model_.Clear(); }));
    file->addSeparator();
    Busy(AddAction(file, QStringLiteral("saveReport"), QStringLiteral("&Сохранить отчёт…"),
                   QKeySequence::Save, [this] { SaveReportClick(); }));
    file->addSeparator();
    AddAction(file, QStringLiteral("quit"), QStringLiteral("В&ыход"),
              QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
}

void BuildingWindow::CreateClocksMenu(QToolBar* tools) {
    QMenu* clocks = menuBar()->addMenu(QStringLiteral("&Часы"));
    tools->addSeparator();
    tools->addAction(Busy(AddAction(clocks, QStringLiteral("read"), QStringLiteral("&Считать"),
                                    QKeySequence(Qt::Key_F5), [this] { Start(Action::Read); })));
    tools->addAction(
        Busy(AddAction(clocks, QStringLiteral("write"), QStringLiteral("&Записать профиль…"),
                       QKeySequence(Qt::Key_F6), [this] { Start(Action::Write); })));
    tools->addAction(
        Busy(AddAction(clocks, QStringLiteral("verify"), QStringLiteral("&Проверить по профилю…"),
                       QKeySequence(Qt::Key_F7), [this] { Start(Action::Verify); })));
    Busy(AddAction(clocks, QStringLiteral("setDefaults"),
                   QStringLiteral("Сбросить с&етевые параметры"), QKeySequence(Qt::Key_F8),
                   [this] { Start(Action::SetDefaults); }));
    Busy(AddAction(clocks, QStringLiteral("passwd"), QStringLiteral("Сменить п&ароль…"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                   [this] { Start(Action::Passwd); }));
    clocks->addSeparator();
    Busy(AddAction(
        clocks, QStringLiteral("openInConfig"), QStringLiteral("Открыть в &окне настройки"),
        QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { OpenInConfig(table_->currentIndex()); }));
    Busy(AddAction(clocks, QStringLiteral("commission"), QStringLiteral("&Ввод в эксплуатацию…"),
                   QKeySequence(Qt::CTRL | Qt::Key_K), [this] { OpenCommissioning(); }));
    clocks->addSeparator();
    stop_ = AddAction(clocks, QStringLiteral("stop"), QStringLiteral("Ос&тановить"),
                      QKeySequence(Qt::Key_Escape), [this] { StopClick(); });
    tools->addSeparator();
    tools->addAction(stop_);
}

void BuildingWindow::CreateProfileAndViewMenus(QToolBar* tools) {
    QMenu* profile = menuBar()->addMenu(QStringLiteral("&Профиль"));
    Busy(AddAction(profile, QStringLiteral("openProfile"), QStringLiteral("&Открыть профиль…"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { OpenProfileClick(); }));
    Busy(AddAction(profile, QStringLiteral("saveProfile"), QStringLiteral("&Сохранить профиль…"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { SaveProfileClick(); }));
    Busy(AddAction(profile, QStringLiteral("profileFromSelected"),
                   QStringLiteral("Профиль из &выбранных часов"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                   [this] { ProfileFromSelectedClick(); }));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&Вид"));
    QAction* errors =
        AddAction(view, QStringLiteral("errorsOnly"), QStringLiteral("Только с &ошибками"),
                  QKeySequence(Qt::CTRL | Qt::Key_E), [] {});
    errors->setCheckable(true);
    connect(errors, &QAction::toggled, this, [this](bool on) { filter_.SetErrorsOnly(on); });
    tools->addSeparator();
    tools->addAction(errors);
}

QAction* BuildingWindow::ActionNamed(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

void BuildingWindow::SetRunning(bool running) {
    for (QAction* a : busyActions_) a->setEnabled(!running);
    stop_->setEnabled(running);
    if (running) {
        progress_->setFormat(QStringLiteral("%v из %m"));
        progress_->setRange(0, 1);
        progress_->setValue(0);
        clock_.start();
        elapsed_->setText(ElapsedText(0));
        tick_.start();
    } else {
        tick_.stop();
    }
}

std::vector<std::size_t> BuildingWindow::TargetRows() const {
    std::vector<std::size_t> rows;
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        for (const QModelIndex& i : selected) {
            rows.push_back(static_cast<std::size_t>(filter_.mapToSource(i).row()));
        }
    } else {
        rows.reserve(static_cast<std::size_t>(filter_.rowCount()));
        for (int r = 0; r < filter_.rowCount(); ++r) {
            rows.push_back(
                static_cast<std::size_t>(filter_.mapToSource(filter_.index(r, 0)).row()));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BuildingWindow::ShowProgress(std::size_t done, std::size_t total) {
    // Shown a few times a second, not at every reply: each showing repaints the bar.
    if (done != total && done != 0 && shown_.isValid() && shown_.elapsed() < kTickMs) return;
    shown_.start();
    progress_->setRange(0, static_cast<int>(std::max<std::size_t>(total, 1)));
    progress_->setValue(static_cast<int>(done));
}

bool BuildingWindow::OpenList(const QString& path) {
    try {
        bool plan = false;
        const std::size_t added = model_.Append(ReadRowsFile(path, runner_.Options().port, &plan));
        if (plan) planPath_ = path;
        statusBar()->showMessage(QStringLiteral("Добавлено часов: %1").arg(added));
        return true;
    } catch (const FileError& e) {
        Say(QStringLiteral("Не удалось открыть список %1: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(e.what())));
        return false;
    }
}

void BuildingWindow::Start(Action action) {
    if (Running()) return;
    const std::vector<std::size_t> rows = TargetRows();
    if (rows.empty()) {
        Say(QStringLiteral("Список часов пуст: откройте список, добавьте часы или найдите их."));
        return;
    }
    const bool needsProfile = action == Action::Write || action == Action::Verify;
    if (needsProfile && !model_.Profile()) {
        Say(
            QStringLiteral("Профиль не открыт: откройте профиль или возьмите его из часов "
                           "(меню «Профиль»)."));
        return;
    }
    fleet::ParameterSet values = needsProfile ? *model_.Profile() : fleet::ParameterSet{};
    // A profile never sets the clock's own address on a write: each clock keeps its own.
    if (action == Action::Write) values.values[fleet::kClockAddressIndex].reset();
    const bool network = action == Action::Write && rows.size() > 1 &&
                         (values.values[fleet::kGatewayIndex] || values.values[fleet::kMaskIndex]);
    const Confirmation c = ConfirmationOf(action, rows.size(), network);
    if (action != Action::Read) {
        const Confirmed confirmed = Confirm(this, c);
        if (!confirmed.ok) return;
        // The gateway and netmask go to many clocks only when the box says so.
        if (network && !confirmed.option) {
            values.values[fleet::kGatewayIndex].reset();
            values.values[fleet::kMaskIndex].reset();
        }
        if (action == Action::Write && values.Count() == 0) {
            Say(QStringLiteral("В профиле нечего записывать в эти часы."));
            return;
        }
    }
    if (NeedsPassword(action) &&
        !AskPassword(this, c.title + QStringLiteral(": пароль записи"), false)) {
        return ForgetPasswords();
    }
    if (action == Action::Passwd && !AskPassword(this, QStringLiteral("Новый пароль"), true)) {
        return ForgetPasswords();
    }
    Run(action, rows, values);
}

void BuildingWindow::Run(Action action, const std::vector<std::size_t>& rows,
                         const fleet::ParameterSet& values) {
    Job job;
    job.action = action;
    job.values = values;
    try {
        std::vector<fleet::Target> targets;
        targets.reserve(rows.size());
        for (const std::size_t r : rows) targets.push_back(model_.Rows()[r].target);
        job.endpoints = runner_.Endpoints(targets, job.names);
    } catch (const fleet::UsageError& e) {
        ForgetPasswords();
        return Say(QStringLiteral("Ничего не отправлено: ") + QString::fromStdString(e.what()));
    }
    runner_.finished = [this, &rows](std::size_t i, const fleet::TargetResult& r) {
        model_.SetResult(rows[i], r);
    };
    SetRunning(true);
    std::vector<fleet::TargetResult> results;
    try {
        results = runner_.Run(job);
    } catch (const fleet::UsageError& e) {
        Say(QStringLiteral("Ничего не отправлено: ") + QString::fromStdString(e.what()));
    }
    runner_.finished = nullptr;
    for (std::size_t i = 0; i < results.size(); ++i) model_.SetResult(rows[i], results[i]);
    model_.Flush();
    lastExit_ = runner_.Stops() > 0 ? fleet::kExitInterrupted
                                    : fleet::ExitStatus(CommandOf(action), results);
    statusBar()->showMessage(KindCounts(results));
    SetRunning(false);
    emit actionFinished();
    if (closeAfterRun_) QTimer::singleShot(0, this, &QWidget::close);
}

void BuildingWindow::StopClick() {
    if (!Running()) return;
    runner_.Stop();
    statusBar()->showMessage(
        runner_.Stops() == 1
            ? QStringLiteral("Остановка: новое не отправляется, ждём ответов на отправленное "
                             "(%1); «Остановить» ещё раз — сразу.")
                  .arg(runner_.InFlight())
            : QStringLiteral("Остановлено."));
}

void BuildingWindow::closeEvent(QCloseEvent* event) {
    // A commissioning under way ends first, at once (its window closes once it has), and this
    // window after it: its window must not go while the run is in its hands.
    bool commissioning = false;
    for (CommissionWindow* c : findChildren<CommissionWindow*>()) {
        if (c->isVisible() && !c->close()) commissioning = true;
    }
    if (commissioning) {
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    if (!Running()) return QMainWindow::closeEvent(event);
    // The run ends at once; the window closes as soon as it has.
    closeAfterRun_ = true;
    while (runner_.Stops() < 2) runner_.Stop();
    event->ignore();
}

QString BuildingWindow::ChooseFile(FileKind kind) {
    if (chooseFile_) return chooseFile_(kind);
    const QString lists = QStringLiteral("Списки часов (*.txt *.csv);;Все файлы (*)");
    const QString json = QStringLiteral("Профили (*.json);;Все файлы (*)");
    switch (kind) {
        case FileKind::OpenList:
            return QFileDialog::getOpenFileName(this, QStringLiteral("Открыть список"), {}, lists);
        case FileKind::OpenProfile:
            return QFileDialog::getOpenFileName(this, QStringLiteral("Открыть профиль"), {}, json);
        case FileKind::SaveProfile:
            return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить профиль"), {},
                                                json);
        case FileKind::SaveReport:
            return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчёт"), {},
                                                QStringLiteral("CSV (*.csv);;JSON (*.json)"));
    }
    return {};
}

void BuildingWindow::OpenListClick() {
    const QString path = ChooseFile(FileKind::OpenList);
    if (!path.isEmpty()) OpenList(path);
}

void BuildingWindow::AddClick() {
    if (const auto target = AskTarget(this, runner_.Options().port)) {
        if (model_.Append({Row{{}, *target, std::nullopt, {}}}) == 0) {
            Say(QStringLiteral("Часы %1 уже в списке.")
                    .arg(QString::fromStdString(target->Name())));
        }
    }
}

void BuildingWindow::ScanClick() {
    const auto asked = AskScan(this, runner_.Options().port);
    if (!asked) return;
    Job job;
    job.action = Action::Scan;
    job.rate = asked->rate;
    try {
        job.endpoints = runner_.Endpoints(asked->range, asked->port, job.names);
    } catch (const fleet::UsageError& e) {
        return Say(QStringLiteral("Ничего не отправлено: ") + QString::fromStdString(e.what()));
    }
    SetRunning(true);
    std::vector<fleet::TargetResult> results = runner_.Run(job);
    std::vector<Row> found;
    std::vector<fleet::TargetResult> listed;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!fleet::ScanListed(results[i].kind)) continue;
        const fleet::Endpoint& e = job.endpoints[i];
        found.push_back({{}, {fleet::FormatIpv4(e.ipv4), e.port}, std::nullopt, {}});
        listed.push_back(std::move(results[i]));
    }
    lastExit_ = runner_.Stops() > 0 ? fleet::kExitInterrupted
                                    : fleet::ExitStatus(fleet::CommandKind::Scan, listed);
    const std::size_t before = model_.Rows().size();
    model_.Append(found);
    // Each clock found, listed already or new, shows what it answered.
    std::unordered_map<std::string, std::size_t> rowOf;
    for (std::size_t r = 0; r < model_.Rows().size(); ++r) {
        rowOf.emplace(model_.Rows()[r].target.Name(), r);
    }
    for (std::size_t k = 0; k < found.size(); ++k) {
        model_.SetResult(rowOf.at(found[k].target.Name()), std::move(listed[k]));
    }
    model_.Flush();
    statusBar()->showMessage(QStringLiteral("Найдено часов: %1, новых в списке: %2")
                                 .arg(found.size())
                                 .arg(model_.Rows().size() - before));
    SetRunning(false);
    emit actionFinished();
    if (closeAfterRun_) QTimer::singleShot(0, this, &QWidget::close);
}

QWidget* BuildingWindow::OpenCommissioning() {
    CommissionSetup setup;
    setup.askPassword = [](QWidget* parent) {
        return AskPassword(parent, QStringLiteral("Ввод в эксплуатацию"), false);
    };
    setup.planPath = planPath_;
    setup.profilePath = profilePath_;
    setup.timeoutMs = runner_.Options().timeoutMs;
    setup.localPort = runner_.Options().localPort;
    auto* window = new CommissionWindow(std::move(setup), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Asked to close while it ran: closed once it has ended.
    connect(window, &CommissionWindow::runFinished, this, [this] {
        if (closeAfterRun_ && !Running()) QTimer::singleShot(0, this, &QWidget::close);
    });
    window->show();
    return window;
}

void BuildingWindow::OpenProfileClick() {
    const QString path = ChooseFile(FileKind::OpenProfile);
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > fleet::kProfileBound) {
        return Say(QStringLiteral("Не удалось открыть профиль %1: %2")
                       .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    try {
        model_.SetProfile(fleet::ProfileFromJson(file.readAll()));
        profilePath_ = path;
        statusBar()->showMessage(QStringLiteral("Профиль: ") + QDir::toNativeSeparators(path));
    } catch (const fleet::ValueError& e) {
        Say(QStringLiteral("Профиль %1 не прочитан: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(e.what())));
    }
}

void BuildingWindow::SaveProfileClick() {
    if (!model_.Profile()) return Say(QStringLiteral("Профиль не открыт."));
    const QString path = ChooseFile(FileKind::SaveProfile);
    if (path.isEmpty()) return;
    QSaveFile file(path);
    const QByteArray json =
        QJsonDocument(fleet::ParametersToJson(*model_.Profile())).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        Say(QStringLiteral("Профиль не сохранён: ") + file.errorString());
    }
}

void BuildingWindow::ProfileFromSelectedClick() {
    for (const std::size_t r : TargetRows()) {
        const Row& row = model_.Rows()[r];
        if (!row.values) continue;
        model_.SetProfile(*row.values);
        statusBar()->showMessage(QStringLiteral("Профиль взят из часов ") +
                                 QString::fromStdString(row.target.Name()));
        return;
    }
    Say(QStringLiteral("Ни одни из выбранных часов ещё не считаны: сначала «Считать»."));
}

void BuildingWindow::SaveReportClick() {
    const QString path = ChooseFile(FileKind::SaveReport);
    if (path.isEmpty()) return;
    const QString error = SaveReport(path, model_.Rows());
    if (!error.isEmpty()) Say(QStringLiteral("Отчёт не сохранён: ") + error);
}

void BuildingWindow::OpenInConfig(const QModelIndex& index) {
    if (!index.isValid()) return;
    const Row& row = model_.Rows()[static_cast<std::size_t>(filter_.mapToSource(index).row())];
    const QString program = ConfigProgramPath();
    if (!launch_(program, ConfigArguments(row.target))) {
        Say(QStringLiteral("Не удалось запустить программу настройки одних часов %1: её нет "
                           "рядом с этой программой, или она не запускается.")
                .arg(QDir::toNativeSeparators(program)));
    }
}

}  // namespace building
