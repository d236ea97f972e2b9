#include "ui/COMportDlg.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "ui/FormSupport.h"
#include "ui_COMportDlg.h"

namespace {

constexpr int kItemHeight = 13;
constexpr int kPortFontPixels = 13;

// Items selected when the dialog is created: "115200", "8", "Нет", "1".
constexpr int kDefaultBaudRateItem = 10;
constexpr int kDefaultByteSizeItem = 4;
constexpr int kDefaultParityItem = 0;
constexpr int kDefaultStopBitsItem = 0;

}  // namespace

TCOMportDlg::TCOMportDlg(QWidget* parent) : QDialog(parent), ui(new Ui::TCOMportDlg) {
    forms::ApplyFormFont(this);
    ui->setupUi(this);
    QFont portFont = ui->LPort->font();
    portFont.setPixelSize(kPortFontPixels);
    portFont.setBold(true);
    ui->LPort->setFont(portFont);
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        forms::SetupPlainListField(combo, kItemHeight);
    }
    forms::MakeFixedDialog(this);
    forms::Bind(this, ui->CBPort, &QComboBox::activated, &TCOMportDlg::CBPortSelect);
    // The list hides before the combo box takes the picked item: the close-up handler runs
    // queued, after the pick, so that it opens the port that was picked.
    platform::ConnectGuarded(
        forms::NotifyOnCloseUp(ui->CBPort), &forms::EventNotifier::Occurred, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { platform::Guarded([this] { CBPortCloseUp(); }); },
                Qt::QueuedConnection);
        });
    // A device the system does not list (a pseudo-terminal, an adapter plugged in after start)
    // is typed into the box: Enter picks it. Only Enter: leaving the box opens nothing.
    forms::Bind(this, forms::NotifyOnEnter(ui->CBPort->lineEdit()), &forms::EventNotifier::Occurred,
                &TCOMportDlg::CBPortSelect);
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
    ui->CBPort->addItems(SerialDeviceNames(QSerialPortInfo::availablePorts()));
    ui->CBPort->setCurrentIndex(ui->CBPort->count() > 0 ? 0 : -1);
    ui->CBBaudRate->setCurrentIndex(kDefaultBaudRateItem);
    ui->CBByteSize->setCurrentIndex(kDefaultByteSizeItem);
    ui->CBParity->setCurrentIndex(kDefaultParityItem);
    ui->CBStopBits->setCurrentIndex(kDefaultStopBitsItem);
}

void TCOMportDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->CancelBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
