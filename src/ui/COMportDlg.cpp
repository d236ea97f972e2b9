#include "ui/COMportDlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

#include "ui/FormSupport.h"
#include "ui/ListField.h"
#include "ui/PortComboBox.h"
#include "ui_COMportDlg.h"

namespace {

constexpr int kItemHeight = 13;
constexpr int kPortFontPixels = 13;

// Items selected when the dialog is created: "115200", "8", "Нет", "1".
constexpr int kDefaultBaudRateItem = 10;
constexpr int kDefaultByteSizeItem = 4;
constexpr int kDefaultParityItem = 0;
constexpr int kDefaultStopBitsItem = 0;

// On a screen too small for the dialog (its title bar included: a small screen, a high scale
// factor), the dialog takes what the screen's free area allows and its controls scroll inside
// it, on a content widget of the layout's size, each keeping its place. On a screen it fits
// there is no scroll area.
void ScrollWhereItDoesNotFit(QDialog* dialog) {
    const QScreen* screen = dialog->screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const int titleBar = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize layout = dialog->size();
    if (layout.width() <= free.width() && layout.height() + titleBar <= free.height()) return;
    const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool vertical = layout.height() + titleBar > free.height();
    const int width = std::min(layout.width() + (vertical ? bar : 0), free.width());
    const bool horizontal = width < layout.width() + (vertical ? bar : 0);
    const int height = std::min(layout.height() + (horizontal ? bar : 0), free.height() - titleBar);
    QScrollArea* scroll = forms::MoveIntoScrollArea(dialog, QStringLiteral("DialogContent"),
                                                    QStringLiteral("DialogScroll"));
    scroll->widget()->setFixedSize(layout);
    scroll->setGeometry(0, 0, width, height);
    dialog->resize(width, height);
}

}  // namespace

TCOMportDlg::TCOMportDlg(QWidget* parent) : QDialog(parent), ui(new Ui::TCOMportDlg) {
    forms::InstallListFieldAccessibility();
    forms::ApplyFormFont(this);
    ui->setupUi(this);
    QFont portFont = ui->LPort->font();
    portFont.setPixelSize(kPortFontPixels);
    portFont.setBold(true);
    ui->LPort->setFont(portFont);
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        forms::SetupPlainListField(combo, kItemHeight);
    }
    ScrollWhereItDoesNotFit(this);
    forms::MakeFixedDialog(this);
    forms::Bind(this, ui->CBPort, &QComboBox::activated, &TCOMportDlg::CBPortSelect);
    // Every closing of the list, after the pick, and with no device listed every try to open
    // it, since then no list is shown.
    forms::Bind(this, ui->CBPort, &TPortComboBox::ListClosed, &TCOMportDlg::CBPortCloseUp);
    // A device the system does not list (a pseudo-terminal, an adapter plugged in after start)
    // is typed into the box: Enter picks it. Only Enter: leaving the box opens nothing.
    forms::Bind(this, ui->CBPort, &TPortComboBox::EnterPressed, &TCOMportDlg::CBPortSelect);
    forms::Bind(this, ui->OKBtn, &QPushButton::clicked, &TCOMportDlg::OKBtnClick);
    // The cancel button closes the dialog (modal result Cancel); FormClose follows.
    platform::ConnectGuarded(ui->CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    forms::Bind(this, this, &QDialog::finished, &TCOMportDlg::FormClose);
    platform::Guarded([this] { FormCreate(); });
}

TCOMportDlg::~TCOMportDlg() {
    delete ui;
}

QStringList TCOMportDlg::SerialDeviceNames(const QList<QSerialPortInfo>& ports) {
    QStringList names;
    for (const QSerialPortInfo& port : ports) {
#ifdef Q_OS_WIN
        if (port.portName().startsWith(QLatin1String("COM"), Qt::CaseSensitive)) {
            names << port.portName();
        }
#else
        names << port.systemLocation();
#endif
    }
    return names;
}

void TCOMportDlg::FormCreate() {
    deviceList_ = std::async(std::launch::async,
                             [] { return SerialDeviceNames(QSerialPortInfo::availablePorts()); });
    ui->CBPort->setCurrentIndex(-1);
    ui->CBBaudRate->setCurrentIndex(kDefaultBaudRateItem);
    ui->CBByteSize->setCurrentIndex(kDefaultByteSizeItem);
    ui->CBParity->setCurrentIndex(kDefaultParityItem);
    ui->CBStopBits->setCurrentIndex(kDefaultStopBitsItem);
}

void TCOMportDlg::TakeDeviceList() {
    if (!deviceList_.valid()) return;
    ui->CBPort->addItems(deviceList_.get());
    ui->CBPort->setCurrentIndex(ui->CBPort->count() > 0 ? 0 : -1);
}

void TCOMportDlg::showEvent(QShowEvent* event) {
    TakeDeviceList();
    QDialog::showEvent(event);
}

void TCOMportDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->CancelBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
