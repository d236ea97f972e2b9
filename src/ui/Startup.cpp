/*
 * Runs the window program between a parsed command line and the exit code. RunProgram brackets the
 * life of the one global window, FmainWin; ApplyStartOptions dereferences that pointer, so it must
 * run after CreateForms, which passing it as afterCreate ensures.
 */
#include "ui/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "platform/ExceptionDisplay.h"
#include "protocol/HostText.h"
#include "ui/FmainWin.h"
#include "ui/Glyphs.h"
#include "ui/LANportDlg.h"
#include "ui_FmainWin.h"

QTranslator* LoadQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The translator already belongs to app, so without this delete an empty one would stay
        // until app ends.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

void CreateForms() {
    FmainWin = new TFmainWin;
}

void DestroyForms() {
    delete FmainWin;
    FmainWin = nullptr;
}

int RunProgram(platform::Application& app, const std::function<void()>& afterCreate) {
    QApplication::setWindowIcon(forms::ProgramIcon());
    platform::Guarded([&] {
        CreateForms();
        if (afterCreate) afterCreate();
        FmainWin->show();
        app.exec();
    });
    // Outside the guarded block, so the forms are destroyed after a caught error as well as after
    // a normal close.
    DestroyForms();
    return 0;
}

std::optional<ClockAddress> ParseClockAddress(const QString& text) {
    ntp::HostPort parsed;
    // An empty port in the result means the text named only a host; ApplyStartOptions then leaves
    // the dialog's port alone.
    if (ntp::ParseHostPort(text.toStdString(), parsed) != ntp::HostPortError::None) {
        return std::nullopt;
    }
    return ClockAddress{QString::fromStdString(parsed.host), QString::fromStdString(parsed.port)};
}

void ApplyStartOptions(const StartOptions& options) {
    if (options.clock) {
        TLANportDlg& lan = FmainWin->LanPortDialog();
        lan.SetHostText(options.clock->host);
        if (!options.clock->port.isEmpty()) lan.SetPortText(options.clock->port);
    }
    // With FmainWin as its context, the pending click is dropped if the window is destroyed first.
    if (options.readAll) {
        // The button's own click: the same guarded handler and exchange as the operator's press.
        QTimer::singleShot(0, FmainWin, [] { FmainWin->ui->BRdAll->click(); });
    }
}
