#include "ui/Startup.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/ExceptionDisplay.h"
#include "ui/FmainWin.h"

QTranslator* LoadQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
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
    platform::Guarded([&] {
        CreateForms();
        if (afterCreate) afterCreate();
        FmainWin->show();
        app.exec();
    });
    DestroyForms();
    return 0;
}

std::optional<ClockAddress> ParseClockAddress(const QString& text) {
    // The clock is reached over IPv4: a host is an IPv4 address or a name, never a text with a
    // second colon or brackets (an IPv6 address), blanks or a slash.
    if (text.count(u':') > 1) return std::nullopt;
    for (const QChar c : text) {
        if (c.isSpace() || c == u'[' || c == u']' || c == u'/' || c == u'@') return std::nullopt;
    }
    const qsizetype colon = text.lastIndexOf(u':');
    ClockAddress address{colon < 0 ? text : text.left(colon),
                         colon < 0 ? QString() : text.mid(colon + 1)};
    if (address.host.isEmpty()) return std::nullopt;
    if (colon >= 0) {
        bool ok = false;
        const uint port = address.port.toUInt(&ok);
        if (!ok || port < 1 || port > 65535) return std::nullopt;
    }
    return address;
}
