/*
 * Runs the commissioning of a plan's clocks from a window. Load gathers the fields and files into
 * a fleet::Config and keeps copies of the plan and record in shown_ and lines_, from which
 * ShowRows fills the table. Start then stays inside fleet::RunCommission, which reports and asks
 * through Operator and is stopped through ButtonStop. Button presses reach the run through
 * stopper_ and waiting_, which point at objects on the stack and are null outside their phase.
 * UpdateControls derives the buttons from these and running_, so it has to follow each change of
 * them.
 */
#include "CommissionWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "fleet/Commission.h"
#include "fleet/FleetSocket.h"
#include "fleet/Profile.h"
#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/Stop.h"
#include "fleet/Targets.h"
#include "fleet/Text.h"

namespace building {

namespace {

// The table's columns in order; the header labels in Build and the cells in ShowRows are listed in
// the same order and must change with it. kColumns is their number.
enum Column { kRow, kName, kAddress, kState, kLast, kColumns };

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A message of the run as it may be shown: the passwords held masked, control bytes as \xNN.
QString Shown(const std::string& line) {
    // Masking comes first and sees the raw line: a password with a control byte in it would no
    // longer match once escaped.
    return Text(fleet::EscapedControls(fleet::MaskedSecrets(line)));
}

// A file of at most bound bytes; what names it in a message.
QByteArray ReadBounded(const QString& path, const char* what, qint64 bound) {
    const std::string name = std::string(what) + " " + fleet::EscapedControls(path.toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fleet::UsageError(name + ": " + file.errorString().toStdString());
    // One byte more than allowed is asked for, which tells a full file from an oversized one
    // without loading the rest. With a bound of 100, a file of 100 bytes passes and one of 5000 is
    // refused after 101.
    const QByteArray bytes = file.read(bound + 1);
    if (bytes.size() > bound) throw fleet::UsageError(name + " is too large");
    // A failed read can return few or no bytes, so the error is checked before the bytes are taken
    // for a short file.
    if (file.error() != QFileDevice::NoError)
        throw fleet::UsageError(name + ": " + file.errorString().toStdString());
    return bytes;
}

// A finished row reads the same whether or not it is next; ShowRows words a row marked to be done
// again itself.
QString StateText(fleet::RowState state, bool next) {
    switch (state) {
        case fleet::RowState::Done:
            return QStringLiteral("выполнена");
        case fleet::RowState::Blocked:
            return next ? QStringLiteral("следующая, заблокирована")
                        : QStringLiteral("заблокирована");
        case fleet::RowState::Remaining:
            break;
    }
    return next ? QStringLiteral("следующая") : QStringLiteral("осталась");
}

QString ProgressText(const fleet::CommissionProgress& p) {
    QString text = QStringLiteral("Строка %1 из %2").arg(p.row).arg(p.total);
    if (p.earlier) text += QStringLiteral(" (%1 выполнено ранее)").arg(p.earlier);
    text += QStringLiteral(", прошло %1").arg(Text(fleet::MinutesText(p.elapsed)));
    if (p.left)
        text += QStringLiteral(", осталось около %1").arg(Text(fleet::MinutesText(*p.left)));
    return text;
}

QString SummaryText(const fleet::CommissionSummary& s) {
    QString text = QStringLiteral("Выполнено %1 из %2 строк").arg(s.done).arg(s.total);
    if (s.earlier) text += QStringLiteral(" (%1 — прежними запусками)").arg(s.earlier);
    text += QStringLiteral("; журнал %1").arg(QDir::toNativeSeparators(s.recordPath));
    // A stop that was asked for takes precedence over a row that broke off when both hold.
    if (*s.stoppedBy) return QStringLiteral("Остановлено: ") + text;
    if (s.rowStopped) return QStringLiteral("Прервано на строке: ") + text;
    return text;
}

}  // namespace

// The window's Stop button as the run's stop: the first press lets the row under way end and
// starts no other, the second ends the exchange in flight at once.
class CommissionWindow::ButtonStop final : public fleet::Stop {
  public:
    int Count() const override { return count_; }
    const char* What() const override { return "Stop"; }
    void Press() {
        // Counted before onStop runs, so that a callback which looks at the count sees this press.
        ++count_;
        if (onStop) onStop();
    }

  private:
    int count_ = 0;
};

// The operator at the window: notes in the log, the rows' states in the table, the question
// with «Готово».
class CommissionWindow::Operator final : public fleet::CommissionOperator {
  public:
    explicit Operator(CommissionWindow& w) : w_(w) {}

    void Note(const std::string& line) override { w_.Log(Shown(line)); }

    void RowEnded(const fleet::RecordEntry& entry, const std::string& line) override {
        // The entry joins lines_ and the row stops being under way before the table is drawn,
        // since ShowRows derives the states from both. The record file is not read again for this.
        w_.lines_.push_back(entry);
        w_.underWay_ = 0;
        w_.ShowRows();
        w_.Log(Shown(line));
    }

    void Progress(const fleet::CommissionProgress& p) override {
        // Set before ShowRows, which marks the row with this number as being worked on.
        w_.underWay_ = p.row;
        w_.progress_->setText(ProgressText(p));
        w_.prompt_->setText(
            QStringLiteral("Строка %1 из %2: поиск новых часов…").arg(p.row).arg(p.total));
        w_.ShowRows();
    }

    // Read from the box each time, and the box stays enabled during a run, so the operator can
    // switch the mode between rows.
    bool Automatic() const override { return w_.automatic_->isChecked(); }

    fleet::OperatorAnswer WaitForClock(const fleet::PlanRow& row,
                                       const fleet::CommissionProgress& p) override {
        w_.prompt_->setText(QStringLiteral("Подключите часы для строки %1 из %2: %3")
                                .arg(p.row)
                                .arg(p.total)
                                .arg(Shown(row.name)));
        // The run is held here by a nested event loop while the window keeps handling input.
        // ReadyPressed and StopPressed end it through waiting_.
        QEventLoop loop;
        w_.waiting_ = &loop;
        w_.UpdateControls();
        // After UpdateControls, because a disabled button cannot take the focus and this one is
        // enabled by waiting_ being set.
        w_.ready_->setFocus();
        loop.exec();
        // The loop is a local object, so the pointer must not outlive this call; clearing it also
        // turns «Готово» off again.
        w_.waiting_ = nullptr;
        w_.UpdateControls();
        // The loop ends the same way for both buttons, so the stop's own state tells which answer
        // to give.
        if (w_.stopper_->Asked()) return fleet::OperatorAnswer::Stop;
        w_.prompt_->setText(
            QStringLiteral("Строка %1 из %2: поиск новых часов…").arg(p.row).arg(p.total));
        return fleet::OperatorAnswer::Ready;
    }

    void Summary(const fleet::CommissionSummary& s) override {
        for (const std::string& row : s.notOk)
            w_.Log(QStringLiteral("не выполнена: ") + Shown(row));
        w_.summary_->setText(SummaryText(s));
        w_.Log(w_.summary_->text());
    }

  private:
    CommissionWindow& w_;
};

CommissionWindow::CommissionWindow(CommissionSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window), setup_(std::move(setup)) {
    setWindowTitle(QStringLiteral("Ввод в эксплуатацию"));
    setObjectName(QStringLiteral("CommissionWindow"));
    Build();
    if (!setup_.planPath.isEmpty()) Open();
    // Open updates the controls itself, but it is skipped when no plan was given.
    UpdateControls();
}

CommissionWindow::~CommissionWindow() = default;

QLineEdit* CommissionWindow::FileField(QGridLayout* files, int line, const char* name,
                                       const QString& label, const QString& text,
                                       const QString& browseTitle, const QString& filter,
                                       bool save) {
    auto* edit = new QLineEdit(text, this);
    edit->setObjectName(QString::fromLatin1(name));
    auto* caption = new QLabel(label, this);
    caption->setBuddy(edit);
    // The caption without its mnemonic and colon: "Про&филь:" becomes "Профиль". The browse
    // button's accessible name is built from it.
    edit->setAccessibleName(caption->text().remove('&').remove(':'));
    auto* browse = new QPushButton(QStringLiteral("Обзор…"), this);
    // UpdateControls finds the button by this name, so the suffix must be the same there.
    browse->setObjectName(QString::fromLatin1(name) + QStringLiteral("Browse"));
    browse->setAccessibleName(QStringLiteral("Обзор: ") + edit->accessibleName());
    // Title and filter are captured by value, since the references they came in by may end with
    // this call, long before a click.
    connect(browse, &QPushButton::clicked, this,
            [=, this] { Browse(edit, browseTitle, filter, save); });
    files->addWidget(caption, line, 0);
    files->addWidget(edit, line, 1);
    files->addWidget(browse, line, 2);
    return edit;
}

QGridLayout* CommissionWindow::BuildFiles() {
    auto* files = new QGridLayout;
    const QString csv = QStringLiteral("Таблицы CSV (*.csv);;Все файлы (*)");
    plan_ = FileField(files, 0, "plan", QStringLiteral("&План:"), setup_.planPath,
                      QStringLiteral("Открыть план"), csv, false);
    record_ = FileField(files, 1, "record", QStringLiteral("&Журнал:"), setup_.recordPath,
                        QStringLiteral("Журнал ввода"), csv, true);
    record_->setPlaceholderText(QStringLiteral("рядом с планом: ИМЯ.record.csv"));
    profile_ = FileField(files, 2, "profile", QStringLiteral("Про&филь:"), setup_.profilePath,
                         QStringLiteral("Открыть профиль"),
                         QStringLiteral("Профили JSON (*.json);;Все файлы (*)"), false);
    profile_->setPlaceholderText(QStringLiteral("без профиля"));
    return files;
}

QHBoxLayout* CommissionWindow::BuildLink() {
    auto* link = new QHBoxLayout;
    factory_ = new QLineEdit(setup_.factory, this);
    factory_->setObjectName(QStringLiteral("factory"));
    factory_->setAccessibleName(QStringLiteral("Заводской адрес часов"));
    auto* factoryLabel = new QLabel(QStringLiteral("Заводской &адрес:"), this);
    factoryLabel->setBuddy(factory_);
    timeout_ = new QSpinBox(this);
    timeout_->setObjectName(QStringLiteral("timeout"));
    timeout_->setAccessibleName(QStringLiteral("Ожидание ответа, мс"));
    timeout_->setRange(50, 10000);
    timeout_->setSingleStep(50);
    timeout_->setSuffix(QStringLiteral(" мс"));
    // Set after the range: a QSpinBox starts with 0 to 99 and would cut 500 down to 99. Values
    // outside 50 to 10000 are clamped.
    timeout_->setValue(setup_.timeoutMs);
    auto* timeoutLabel = new QLabel(QStringLiteral("&Ожидание ответа:"), this);
    timeoutLabel->setBuddy(timeout_);
    automatic_ = new QCheckBox(QStringLiteral("Авто&матически"), this);
    automatic_->setObjectName(QStringLiteral("automatic"));
    automatic_->setAccessibleName(QStringLiteral("Автоматически"));
    automatic_->setToolTip(
        QStringLiteral("Не ждать «Готово»: брать каждые новые часы, как только они ответят"));
    open_ = new QPushButton(QStringLiteral("Открыть"), this);
    open_->setObjectName(QStringLiteral("open"));
    open_->setAccessibleName(QStringLiteral("Открыть план и журнал"));
    open_->setShortcut(QKeySequence::Open);
    open_->setToolTip(QStringLiteral("Прочитать план и журнал (Ctrl+O)"));
    link->addWidget(factoryLabel);
    link->addWidget(factory_, 1);
    link->addWidget(timeoutLabel);
    link->addWidget(timeout_);
    link->addWidget(automatic_);
    link->addWidget(open_);
    return link;
}

QHBoxLayout* CommissionWindow::BuildActions() {
    prompt_ = new QLabel(this);
    prompt_->setObjectName(QStringLiteral("prompt"));
    prompt_->setAccessibleName(QStringLiteral("Что делать"));
    QFont bold = prompt_->font();
    bold.setBold(true);
    prompt_->setFont(bold);
    prompt_->setWordWrap(true);
    start_ = new QPushButton(QStringLiteral("&Начать"), this);
    start_->setObjectName(QStringLiteral("start"));
    start_->setAccessibleName(QStringLiteral("Начать ввод"));
    start_->setToolTip(QStringLiteral("Начать или продолжить ввод по журналу (F5)"));
    ready_ = new QPushButton(QStringLiteral("&Готово"), this);
    ready_->setObjectName(QStringLiteral("ready"));
    ready_->setAccessibleName(QStringLiteral("Готово: часы подключены"));
    ready_->setToolTip(QStringLiteral("Часы подключены (Enter)"));
    stop_ = new QPushButton(QStringLiteral("О&становить"), this);
    stop_->setObjectName(QStringLiteral("stop"));
    stop_->setAccessibleName(QStringLiteral("Остановить"));
    stop_->setToolTip(
        QStringLiteral("Первое нажатие: строка в работе заканчивается, новая не начинается; "
                       "второе: сразу (Esc)"));
    redo_ = new QPushButton(QStringLiteral("Ввести &заново"), this);
    redo_->setObjectName(QStringLiteral("redo"));
    redo_->setAccessibleName(QStringLiteral("Ввести выбранную строку заново"));
    redo_->setToolTip(
        QStringLiteral("Выбранную строку — заново при следующем вводе, хотя журнал отмечает её "
                       "выполненной (часы заменены); нажать ещё раз — отменить"));
    auto* actions = new QHBoxLayout;
    actions->addWidget(prompt_, 1);
    actions->addWidget(redo_);
    actions->addWidget(start_);
    actions->addWidget(ready_);
    actions->addWidget(stop_);
    return actions;
}

void CommissionWindow::Build() {
    QGridLayout* files = BuildFiles();
    QHBoxLayout* link = BuildLink();
    rows_ = new QTableWidget(0, kColumns, this);
    rows_->setObjectName(QStringLiteral("rows"));
    rows_->setAccessibleName(QStringLiteral("Строки плана"));
    rows_->setHorizontalHeaderLabels({QStringLiteral("Строка"), QStringLiteral("Имя"),
                                      QStringLiteral("Адрес"), QStringLiteral("Состояние"),
                                      QStringLiteral("Последний итог")});
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->verticalHeader()->hide();
    rows_->horizontalHeader()->setStretchLastSection(true);

    QHBoxLayout* actions = BuildActions();

    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setAccessibleName(QStringLiteral("Ход ввода"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setAccessibleName(QStringLiteral("Итог"));
    summary_->setWordWrap(true);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("log"));
    log_->setAccessibleName(QStringLiteral("Сообщения"));
    log_->setReadOnly(true);
    // Beyond this number of lines the oldest are dropped, so a long session does not grow the log
    // without end.
    log_->setMaximumBlockCount(10000);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(files);
    layout->addLayout(link);
    layout->addWidget(rows_, 3);
    layout->addLayout(actions);
    layout->addWidget(progress_);
    layout->addWidget(summary_);
    layout->addWidget(log_, 2);

    connect(open_, &QPushButton::clicked, this, [this] { Open(); });
    connect(start_, &QPushButton::clicked, this, [this] { Start(); });
    connect(ready_, &QPushButton::clicked, this, [this] { ReadyPressed(); });
    connect(stop_, &QPushButton::clicked, this, [this] { StopPressed(); });
    connect(redo_, &QPushButton::clicked, this, [this] { RedoPressed(); });
    // The redo button depends on there being a current row.
    connect(rows_, &QTableWidget::currentCellChanged, this, [this] { UpdateControls(); });
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { AutomaticToggled(on); });
    // These keys work wherever the focus is in the window and regardless of whether the matching
    // button is enabled, so each slot checks for itself that it may act.
    const auto shortcut = [this](const QKeySequence& keys, void (CommissionWindow::*slot)()) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_F5), &CommissionWindow::Start);
    // Return and the keypad's Enter are different keys in Qt, hence two shortcuts for one action.
    shortcut(QKeySequence(Qt::Key_Return), &CommissionWindow::ReadyPressed);
    shortcut(QKeySequence(Qt::Key_Enter), &CommissionWindow::ReadyPressed);
    shortcut(QKeySequence(Qt::Key_Escape), &CommissionWindow::StopPressed);
    // Fits a screen of 1024×600 with the window's frame and a task bar.
    resize(960, 540);
}

void CommissionWindow::Browse(QLineEdit* field, const QString& title, const QString& filter,
                              bool save) {
    // An empty field starts the dialog in the plan's folder, so a record or profile is looked for
    // beside the plan.
    const QString start = field->text().isEmpty() ? QFileInfo(plan_->text()).path() : field->text();
    // The save dialog does not ask about overwriting, because choosing an existing record means
    // going on from it: Load reads its entries.
    const QString path = save ? QFileDialog::getSaveFileName(this, title, start, filter, nullptr,
                                                             QFileDialog::DontConfirmOverwrite)
                              : QFileDialog::getOpenFileName(this, title, start, filter);
    if (path.isEmpty()) return;
    field->setText(path);
    // A new plan or record changes the rows shown, so both are read at once; a new profile waits
    // for the next Load, which Start does in any case.
    if (field != profile_) Open();
}

// Reads everything anew from the fields and returns nothing after logging the reason when a part
// is wrong. shown_ and lines_ are replaced after all checks, so a failed load leaves the table
// with the plan it had.
std::optional<fleet::Config> CommissionWindow::Load() {
    // Start relies on this: a summary still empty after the run means that none was written.
    summary_->clear();
    try {
        if (plan_->text().isEmpty()) throw fleet::UsageError("план не выбран");
        fleet::Config c;
        c.command = fleet::CommandKind::Commission;
        c.timeoutMs = timeout_->value();
        c.localPort = setup_.localPort;
        fleet::CommissionOptions k;
        k.planPath = plan_->text();
        k.profilePath = profile_->text();
        k.yes = automatic_->isChecked();
        k.toolVersion = NTPCLOCK_VERSION;
        k.redo.assign(redone_.begin(), redone_.end());
        try {
            k.factory =
                fleet::ParseTarget(factory_->text().trimmed().toStdString(), fleet::kDefaultPort);
        } catch (const fleet::TargetError& e) {
            // Rethrown as the UsageError that the outer handler logs; the wrappers below do the
            // same for the profile and the record.
            throw fleet::UsageError(std::string("заводской адрес ") + e.what());
        }
        if (!k.profilePath.isEmpty()) {
            const QByteArray json = ReadBounded(k.profilePath, "profile", fleet::kProfileBound);
            try {
                c.values = fleet::ProfileFromJson(json);
            } catch (const fleet::ValueError& e) {
                throw fleet::UsageError("profile " + k.profilePath.toStdString() + ": " + e.what());
            }
            // Each row has its own address.
            c.values.values[fleet::kClockAddressIndex].reset();
        }
        // Comes after the profile and the factory address because it takes both. A factory given
        // as a host name is passed as 0.
        k.plan = fleet::PlanOfFile(
            ReadBounded(k.planPath, "plan", static_cast<qint64>(fleet::kPlanMaxBytes)),
            "plan " + k.planPath.toStdString(), c.values,
            fleet::ParseIpv4(k.factory.host).value_or(0), k.planCp1251);
        k.recordPath =
            record_->text().isEmpty() ? fleet::DefaultRecordPath(k.planPath) : record_->text();
        // A missing record is no error: k.record stays empty and the plan starts from its first
        // row.
        if (QFileInfo::exists(k.recordPath)) {
            k.record = fleet::RecordOfFile(
                ReadBounded(k.recordPath, "record", static_cast<qint64>(fleet::kPlanMaxBytes) * 4),
                "record " + k.recordPath.toStdString());
        }
        // A record that contradicts the plan stops here as it stops a run.
        try {
            // Called for its exception; the states themselves are worked out again in ShowRows.
            fleet::RowStates(k.plan, k.record);
        } catch (const fleet::ValueError& e) {
            throw fleet::UsageError("record " + k.recordPath.toStdString() + ": " + e.what());
        }
        // Copied before k is moved into the config, after which k.plan and k.record could not be
        // relied on.
        shown_ = k.plan;
        lines_ = k.record;
        c.commission = std::move(k);
        ShowRows();
        return c;
    } catch (const fleet::PlanProblems& e) {
        for (const std::string& line : e.lines) Log(Shown(line));
    } catch (const fleet::UsageError& e) {
        Log(Shown(e.what()));
    }
    // Both handlers end up here, with the reasons already in the log.
    summary_->setText(QStringLiteral("План не открыт: причина в сообщениях ниже"));
    return std::nullopt;
}

void CommissionWindow::Open() {
    // The run keeps adding to lines_, which loading now would replace under it.
    if (running_) return;
    if (const auto c = Load()) {
        summary_->setText(QStringLiteral("План %1: %2 строк; журнал %3")
                              .arg(QDir::toNativeSeparators(c->commission->planPath))
                              .arg(c->commission->plan.rows.size())
                              .arg(QDir::toNativeSeparators(c->commission->recordPath)));
    }
    UpdateControls();
}

void CommissionWindow::ShowRows() {
    std::vector<fleet::RowStatus> states;
    try {
        states = fleet::RowStates(shown_, lines_);
    } catch (const fleet::ValueError&) {
        // One default status per row, so the plan is still listed and states[r] below stays in
        // range.
        states.assign(shown_.rows.size(), {});
    }
    rows_->setRowCount(static_cast<int>(shown_.rows.size()));
    bool nextShown = false;
    for (std::size_t r = 0; r < shown_.rows.size(); ++r) {
        const fleet::PlanRow& row = shown_.rows[r];
        const fleet::RowStatus& st = states[r];
        const bool again = redone_.count(row.name) > 0;
        // The first row that is unfinished or marked to be redone is the next one. With the rows
        // done, done but marked, and remaining, the second is next and the third is not.
        const bool next = !nextShown && (st.state != fleet::RowState::Done || again);
        nextShown = nextShown || next;
        QString last;
        if (st.last) {
            last = QString::fromLatin1(fleet::ResultName(st.last->result)) + QStringLiteral(", ") +
                   Text(st.last->time);
            if (!st.last->detail.empty()) last += QStringLiteral(", ") + Shown(st.last->detail);
        }
        // For the state, being worked on comes before the redo mark, and that before what the
        // record says.
        const QString cells[kColumns] = {QString::number(row.number), Shown(row.name),
                                         Text(fleet::FormatIpv4(row.Address())),
                                         underWay_ == row.number ? QStringLiteral("в работе")
                                         : again ? QStringLiteral("будет введена заново")
                                                 : StateText(st.state, next),
                                         last};
        for (int col = 0; col < kColumns; ++col) {
            QTableWidgetItem* item = rows_->item(static_cast<int>(r), col);
            // Items are made once and then get new text, so redrawing after each row does not
            // rebuild the table.
            if (!item) {
                item = new QTableWidgetItem;
                rows_->setItem(static_cast<int>(r), col, item);
            }
            item->setText(cells[col]);
        }
    }
    rows_->resizeColumnsToContents();
}

void CommissionWindow::Start() {
    // F5 gets here even with the button disabled, and the loop in WaitForClock delivers it during
    // a run; a second run must not start inside the first.
    if (running_ || waiting_) return;
    // The files are read again, so changes made since the plan was opened count.
    std::optional<fleet::Config> c = Load();
    if (!c) {
        UpdateControls();
        return;
    }
    log_->appendPlainText(QString());
    // No way to ask, a cancelled question and an empty password end alike, before running_ is set
    // or a socket opened. The store is wiped here too, in case something was entered.
    if (!setup_.askPassword || !setup_.askPassword(this) ||
        fleet::SecretStore::Get().Current().empty()) {
        fleet::SecretStore::Get().Wipe();
        Log(QStringLiteral("Пароль не введён: ничего не отправлено"));
        return;
    }
    fleet::FleetSocket socket(256 * 1024);
    // A busy port is reported and the run goes on. With 0 no particular port was wanted, so there
    // is nothing to report.
    if (!socket.Rebind(setup_.localPort) && setup_.localPort != 0) {
        Log(QStringLiteral("Локальный порт UDP %1 занят другой программой: запросы уходят с "
                           "другого порта")
                .arg(setup_.localPort));
    }
    ButtonStop stop;
    Operator op(*this);
    // Points at a local object, which is why it is cleared below before Start returns; StopPressed
    // takes null to mean no run.
    stopper_ = &stop;
    running_ = true;
    UpdateControls();
    Log(QStringLiteral("Журнал: ") + QDir::toNativeSeparators(c->commission->recordPath));
    // Stays so when RunCommission throws, so listeners of runFinished hear of a failure.
    int exit = fleet::kExitFailed;
    try {
        exit = fleet::RunCommission(*c, socket, nullptr, fleet::SecretStore::Get().Current(), stop,
                                    op);
    } catch (const std::exception& e) {
        // The record holds every row that ended; the window stays usable.
        Log(QStringLiteral("Ввод прерван ошибкой: ") + Shown(e.what()));
    }
    // Placed after the handler, so it happens on both ways out, and late enough that Shown could
    // still mask the passwords in the exception's message.
    fleet::SecretStore::Get().Wipe();
    // As --redo, for the run it was given to.
    if (exit != fleet::kExitUsage) redone_.clear();
    stopper_ = nullptr;
    running_ = false;
    underWay_ = 0;
    prompt_->clear();
    // Load cleared the summary, so an empty one means Operator::Summary was not called; a text it
    // wrote is kept.
    if (exit == fleet::kExitUsage && summary_->text().isEmpty())
        summary_->setText(QStringLiteral("Ввод не начат: причина в сообщениях ниже"));
    ShowRows();
    UpdateControls();
    // Sent when the state is back to idle, so a slot may start another run. It must not delete the
    // window outright, as a member is read right after.
    emit runFinished(exit);
    // Carries out a close asked for during the run; running_ is false by now, so closeEvent
    // accepts it.
    if (closeAfterRun_) close();
}

void CommissionWindow::StopPressed() {
    if (!stopper_) return;
    stopper_->Press();
    // A run that waits for the operator is woken, and WaitForClock then finds the press counted
    // and answers Stop.
    if (waiting_) waiting_->quit();
    UpdateControls();
}

void CommissionWindow::RedoPressed() {
    const int r = rows_->currentRow();
    // The table's row serves as the index into shown_.rows, which holds because ShowRows fills it
    // in plan order; sorting the table would break this.
    if (running_ || r < 0 || static_cast<std::size_t>(r) >= shown_.rows.size()) return;
    const std::string& name = shown_.rows[static_cast<std::size_t>(r)].name;
    // A toggle: erase returns 0 for a name not marked yet, which is then added. Marks go by name,
    // so they outlast reading the plan again.
    if (!redone_.erase(name)) redone_.insert(name);
    ShowRows();
}

void CommissionWindow::ReadyPressed() {
    // Outside a wait this does nothing, so Enter pressed at another moment is not remembered for
    // the next clock.
    if (waiting_) waiting_->quit();
}

void CommissionWindow::AutomaticToggled(bool on) {
    // Switched on while the window asks: the clock is looked for now, and every next one too.
    if (on) ReadyPressed();
}

void CommissionWindow::Log(const QString& line) {
    log_->appendPlainText(line);
}

void CommissionWindow::UpdateControls() {
    for (QWidget* w : {static_cast<QWidget*>(plan_), static_cast<QWidget*>(record_),
                       static_cast<QWidget*>(profile_), static_cast<QWidget*>(factory_),
                       static_cast<QWidget*>(timeout_), static_cast<QWidget*>(open_)}) {
        w->setEnabled(!running_);
    }
    // These are the names FileField builds from "plan", "record" and "profile". findChild returns
    // null for an unknown name, so renaming a field means changing this list too.
    for (const char* browse : {"planBrowse", "recordBrowse", "profileBrowse"})
        findChild<QPushButton*>(QString::fromLatin1(browse))->setEnabled(!running_);
    start_->setEnabled(!running_ && !shown_.rows.empty());
    redo_->setEnabled(!running_ && rows_->currentRow() >= 0);
    ready_->setEnabled(waiting_ != nullptr);
    // Stays enabled after the first press, with a text that says what the second does, and goes
    // off once Now() holds.
    stop_->setEnabled(running_ && !(stopper_ && stopper_->Now()));
    stop_->setText(stopper_ && stopper_->Asked() ? QStringLiteral("О&становить сразу")
                                                 : QStringLiteral("О&становить"));
}

void CommissionWindow::closeEvent(QCloseEvent* event) {
    if (!running_) {
        event->accept();
        return;
    }
    // The run ends at once; the window closes when it has.
    closeAfterRun_ = true;
    while (stopper_ && !stopper_->Now()) StopPressed();
    // Start is still on the stack and uses the window's members, so the window stays until the run
    // has returned and Start closes it. The presses above also wake a run waiting for the
    // operator.
    event->ignore();
}

}  // namespace building
