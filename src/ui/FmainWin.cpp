#include "ui/FmainWin.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <string>

#include "platform/Cp1251.h"
#include "platform/ExceptionDisplay.h"
#include "platform/Messages.h"
#include "protocol/Conversion.h"
#include "protocol/Parameters.h"
#include "ui/AboutBox.h"
#include "ui/COMportDlg.h"
#include "ui/FormSupport.h"
#include "ui/Glyphs.h"
#include "ui/LANportDlg.h"
#include "ui/ListField.h"
#include "ui_FmainWin.h"

TFmainWin* FmainWin = nullptr;

namespace {

constexpr int kPanel0Width = 200;
constexpr int kStatusBarHeight = 19;
constexpr int kClientHeight = 707;  // below the menu bar: the panels and the status bar

const QString kNowNonVolatile =
    QStringLiteral("\t\t  ВНИМАНИЕ!\n\nВсе предыдущие установки будут потеряны");
const QString kNowVolatile = QStringLiteral(
    "\t        ВНИМАНИЕ!\n\n    Все изменения будут потеряны\n  после выключения питания часов");

// Fields typed in by the operator: only what their frames can carry.
const QString kDigits = QStringLiteral("[0-9]*");
// "0", or a sign with up to two digits: what the signed encoding carries (a sign alone goes out
// as "+00" or "-00"). An empty text may stand while typing; a save refuses it, naming the field.
const QString kSignedTwoDigits = QStringLiteral("0|[+-][0-9]{0,2}");
// Typed text of a text field (Esync, Edcf): printable ASCII, at most the width of its payload.
// The limit is the validator's, not the edit's length limit, so that a text the clock sends (read
// all) is shown whole rather than cut short; a save then refuses it if it is too long.
QString PrintableUpTo(std::size_t width) {
    return QStringLiteral("[\\x20-\\x7E]{0,%1}").arg(width);
}

std::uint32_t FieldNumber(const QLineEdit* field) {
    return static_cast<std::uint32_t>(ntp::StrToInt(platform::ToCp1251(field->text())));
}

// Brings the number of the field into min..max, compared as unsigned numbers; a rewrite runs
// the field's change handler again. A text that is no number fails the conversion.
void Clamp(QLineEdit* field, std::int32_t min, std::int32_t max) {
    if (FieldNumber(field) > static_cast<std::uint32_t>(max)) field->setText(QString::number(max));
    if (FieldNumber(field) < static_cast<std::uint32_t>(min)) field->setText(QString::number(min));
}

}  // namespace

TFmainWin::TFmainWin(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TFmainWin), Timer1(nullptr, 500), Timer2(nullptr, 2000) {
    forms::InstallListFieldAccessibility();
    forms::ApplyFormFont(this);
    ui->setupUi(this);
    chgPassRightGap_ = width() - (ui->CBchgPass->x() + ui->CBchgPass->width());
    setWindowIcon(forms::ProgramIcon());
    ui->SBOpenPort->setIcon(forms::OpenPortGlyph());
    ui->SBClosePort->setIcon(forms::ClosePortGlyph());
    SetUpStatusBar();
    SetUpScrolling();
    SetUpParameters();
    SetUpFields();
    ConnectMenu();
    ConnectFields();
    ConnectButtons();
    forms::PressButtonsOnEnter(this);
    SetUpExchange();
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.OnTimer = [this] { Timer2Timer(); };
    forms::SizeBelowMenuBar(this, kClientHeight);
    // The frame may shrink down to the menu and status bars; set here once, so that showing the
    // window does not have to hand a new minimum to the window system.
    setMinimumSize(layout()->totalMinimumSize());
    move(190, 105);
    FitToScreen();
    SetUpDialogs();
}

TFmainWin::~TFmainWin() {
    delete ui;
}

void TFmainWin::SetUpStatusBar() {
    const QString texts[2] = {QStringLiteral("Параметры порта"),
                              QStringLiteral("Состояние отправки данных")};
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(texts[i], ui->StatusBar1);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    panels_[0]->setFixedWidth(kPanel0Width);
    // The last panel fills the rest; a long text is cut, it never widens the window.
    panels_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->StatusBar1->addWidget(panels_[0]);
    ui->StatusBar1->addWidget(panels_[1], 1);
    ui->StatusBar1->setFixedHeight(kStatusBarHeight);
}

// Where the window gets smaller than the layout (a small screen, a high scale factor, the operator
// shrinking it), the controls of the client area move onto a content widget of the layout's size
// inside a scroll area that fills the client area, and the client area scrolls. Until then
// (and on a screen the window fits) there is no scroll area. Every control keeps its place in its
// parent.
void TFmainWin::SetUpScrolling() {
    QWidget* client = ui->ClientArea;
    const QSize layoutSize = client->size();
    QObject::connect(new forms::EventNotifier(client, QEvent::Resize),
                     &forms::EventNotifier::Occurred, client, [this, client, layoutSize] {
                         if (!clientScroll_ && (client->width() < layoutSize.width() ||
                                                client->height() < layoutSize.height())) {
                             BuildScrollArea(layoutSize);
                         }
                         if (clientScroll_) FitScrollArea();
                     });
}

void TFmainWin::BuildScrollArea(const QSize& layoutSize) {
    clientScroll_ = forms::MoveIntoScrollArea(ui->ClientArea, QStringLiteral("ClientContent"),
                                              QStringLiteral("ClientScroll"));
    clientScroll_->widget()->setMinimumSize(layoutSize);
    clientScroll_->setWidgetResizable(true);
    clientScroll_->show();
}

// The bars are decided here from the sizes alone: left to themselves, bars shown once stay when
// the window grows back to the layout's size (each makes room for the other).
void TFmainWin::FitScrollArea() {
    const QSize room = ui->ClientArea->size();
    const QSize needed = clientScroll_->widget()->minimumSize();
    const int bar = clientScroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bool vertical = room.height() < needed.height();
    bool horizontal = room.width() - (vertical ? bar : 0) < needed.width();
    vertical = room.height() - (horizontal ? bar : 0) < needed.height();
    horizontal = room.width() - (vertical ? bar : 0) < needed.width();
    clientScroll_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn
                                                       : Qt::ScrollBarAlwaysOff);
    clientScroll_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAlwaysOff);
    clientScroll_->setGeometry(ui->ClientArea->rect());
}

// On a screen too small for the window (its title bar included), the window is made as large as
// the screen's free area and moved into it; on a screen it fits, it keeps its size and place.
void TFmainWin::FitToScreen() {
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect frame(pos(), QSize(width(), height() + titleBar));
    if (free.contains(frame)) return;
    // Shorter than the layout, the client area scrolls up and down: its scroll bar gets room
    // beside the layout, where the screen has it.
    const int height = std::min(this->height(), free.height() - titleBar);
    const int bar = height < this->height() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const QSize size(std::min(width() + bar, free.width()), height);
    resize(size);
    move(std::clamp(x(), free.left(), free.right() + 1 - size.width()),
         std::clamp(y(), free.top(), free.bottom() + 1 - titleBar - size.height()));
}

// Each field takes what its row's frames carry: the octets digits, a text field printable
// characters, a list field the values its row allows, shown at the clock's value at start. The
// spin fields' ranges are the form's.
void TFmainWin::SetUpFields() {
    for (const Parameter& parameter : parameters_) {
        const ntp::ParameterRow& row = *parameter.row;
        switch (row.field) {
            case ntp::ValueField::Octets:
                for (QWidget* octet : parameter.fields) {
                    forms::AllowOnly(static_cast<QLineEdit*>(octet), kDigits);
                }
                break;
            case ntp::ValueField::Text: {
                auto* edit = static_cast<QLineEdit*>(parameter.fields.front());
                edit->setMaxLength(32767);
                forms::AllowOnly(edit, PrintableUpTo(row.width));
                break;
            }
            case ntp::ValueField::List: {
                const bool isSigned = row.encoding == ntp::Encoding::Signed;
                const QStringList items = isSigned ? forms::SignedItems(row.low, row.high)
                                                   : forms::DecimalItems(row.low, row.high);
                const int initial = std::stoi(std::string(row.defaultPayload)) - row.low;
                forms::SetupListField(static_cast<QComboBox*>(parameter.fields.front()), items,
                                      items.at(initial), static_cast<int>(row.width),
                                      isSigned ? kSignedTwoDigits : kDigits);
                break;
            }
            case ntp::ValueField::TimeParts:
                break;
        }
    }
}

void TFmainWin::ConnectMenu() {
    forms::Bind(this, ui->About, &QAction::triggered, &TFmainWin::AboutClick);
    forms::Bind(this, ui->Exit, &QAction::triggered, &TFmainWin::ExitClick);
    // A click on a checkable item toggles its mark before the item reports the click; the mark
    // is put back first, so that only the confirmation of a dialog moves it.
    const auto bindSetup = [this](QAction* item, void (TFmainWin::*handler)()) {
        platform::ConnectGuarded(item, &QAction::triggered, this, [this, item, handler](bool now) {
            item->setChecked(!now);
            (this->*handler)();
        });
    };
    bindSetup(ui->SetPort, &TFmainWin::SetPortClick);
    bindSetup(ui->SetLAN, &TFmainWin::SetLANClick);
}

void TFmainWin::ConnectFields() {
    forms::Bind(this, ui->CBeeSave, &QCheckBox::clicked, &TFmainWin::CBeeSaveClick);
    // A text field's number is clamped to what its row allows after every change.
    for (const Parameter& parameter : parameters_) {
        if (parameter.row->field != ntp::ValueField::Text) continue;
        auto* edit = static_cast<QLineEdit*>(parameter.fields.front());
        platform::ConnectGuarded(edit, &QLineEdit::textChanged, this,
                                 [edit, row = parameter.row] { Clamp(edit, row->low, row->high); });
    }
    forms::Bind(this, ui->CBchgPass, &QCheckBox::toggled, &TFmainWin::CBchgPassClick);
    forms::Bind(this, forms::NotifyOnClick(ui->EnewPass), &forms::EventNotifier::Occurred,
                &TFmainWin::EnewPassClick);
    forms::Bind(this, forms::NotifyOnClick(ui->EconfPass), &forms::EventNotifier::Occurred,
                &TFmainWin::EconfPassClick);
    forms::Bind(this, new forms::EventNotifier(ui->ClientArea, QEvent::Resize),
                &forms::EventNotifier::Occurred, &TFmainWin::KeepRightDistance);
}

void TFmainWin::ConnectButtons() {
    for (const Parameter& parameter : parameters_) {
        platform::ConnectGuarded(parameter.save, &QPushButton::clicked, this,
                                 [this, &parameter] { SaveClick(parameter); });
    }
    const std::pair<QPushButton*, void (TFmainWin::*)()> buttons[] = {
        {ui->BRdAll, &TFmainWin::BRdAllClick},
        {ui->BWrAll, &TFmainWin::BWrAllClick},
        {ui->BSetDef, &TFmainWin::BSetDefClick},
        {ui->BchgPass, &TFmainWin::BchgPassClick},
    };
    for (const auto& [button, handler] : buttons) {
        forms::Bind(this, button, &QPushButton::clicked, handler);
    }
    ConnectSpeedButton(ui->SBOpenPort, ui->SBClosePort, &TFmainWin::SBOpenPortClick);
    ConnectSpeedButton(ui->SBClosePort, ui->SBOpenPort, &TFmainWin::SBClosePortClick);
}

// The two speed buttons form one group: at most one is down, both may be up. A click on a
// button that is up puts it down and the other up, and its handler acts; a click on a button
// that is down only puts it up.
void TFmainWin::ConnectSpeedButton(QToolButton* button, QToolButton* other,
                                   void (TFmainWin::*handler)()) {
    platform::ConnectGuarded(button, &QToolButton::clicked, this, [this, button, other, handler] {
        if (!button->isChecked()) return;
        other->setChecked(false);
        (this->*handler)();
    });
}

void TFmainWin::KeepRightDistance() {
    QCheckBox* box = ui->CBchgPass;
    box->move(ui->ClientArea->width() - chgPassRightGap_ - box->width(), box->y());
}

void TFmainWin::SetPanelText(StatusPanel panel, const QString& text) {
    panels_[static_cast<int>(panel)]->setText(text);
}

QString TFmainWin::PanelText(StatusPanel panel) const {
    return panels_[static_cast<int>(panel)]->text();
}

namespace {
// The settings menu's items by position: the serial link first, then the LAN link.
int MenuPosition(ntp::Link link) {
    return link == ntp::Link::Serial ? 0 : 1;
}
}  // namespace

bool TFmainWin::LinkMarked(ntp::Link link) const {
    if (link == ntp::Link::None) return false;
    return ui->MMSetup->actions().at(MenuPosition(link))->isChecked();
}

void TFmainWin::SetLinkMark(ntp::Link link, bool marked) {
    if (link == ntp::Link::None) return;
    ui->MMSetup->actions().at(MenuPosition(link))->setChecked(marked);
}

ntp::Link TFmainWin::LinkInUse() const {
    if (LinkMarked(ntp::Link::Serial)) return ntp::Link::Serial;
    if (LinkMarked(ntp::Link::Lan)) return ntp::Link::Lan;
    return ntp::Link::None;
}

void TFmainWin::SetPortButtonsEnabled(bool enabled) {
    ui->SBOpenPort->setEnabled(enabled);
    ui->SBClosePort->setEnabled(enabled);
}

void TFmainWin::DisablePasswordChange() {
    ui->CBchgPass->setChecked(false);
    ui->CBchgPass->setEnabled(false);
    ui->EnewPass->setEnabled(false);
    ui->EconfPass->setEnabled(false);
    ui->BchgPass->setEnabled(false);
}

void TFmainWin::ExitClick() {
    close();
}

void TFmainWin::AboutClick() {
    aboutBox_->exec();
}

TCOMportDlg& TFmainWin::ComPortDialog() {
    comPortDlg_->TakeDeviceList();
    return *comPortDlg_;
}

void TFmainWin::SetPortClick() {
    comPortDlg_->exec();
}

void TFmainWin::SetLANClick() {
    lanPortDlg_->exec();
}

void TFmainWin::CBeeSaveClick() {
    platform::ShowMessage(ui->CBeeSave->isChecked() ? kNowNonVolatile : kNowVolatile);
}

void TFmainWin::CBchgPassClick() {
    const bool on = ui->CBchgPass->isChecked();
    ui->EnewPass->setEnabled(on);
    ui->EconfPass->setEnabled(on);
    ui->BchgPass->setEnabled(on);
}

void TFmainWin::EnewPassClick() {
    ui->EnewPass->clear();
}

void TFmainWin::EconfPassClick() {
    ui->EconfPass->clear();
}
