/*
 * Supplies what starting ntpclock-config for one clock takes: a function that launches a program,
 * the program's path and its arguments.
 */
#include "building/Launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace building {

Launch DetachedLaunch() {
    return [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

QString ConfigProgramPath() {
#ifdef _WIN32
    const QString name = QStringLiteral("ntpclock-config.exe");
#else
    const QString name = QStringLiteral("ntpclock-config");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QStringList ConfigArguments(const fleet::Target& target) {
    // The option and its value are separate items, as the program is to receive them, so the name
    // needs no quoting.
    return {QStringLiteral("--clock"), QString::fromStdString(target.Name()),
            QStringLiteral("--read")};
}

}  // namespace building
