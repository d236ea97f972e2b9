#pragma once
// One clock in the main window: ntpclock-config started beside this program, detached, with an
// argument list (no shell between), reading the clock at start.

#include <QString>
#include <QStringList>
#include <functional>

#include "fleet/Targets.h"

namespace building {

// Starts program with arguments; false when it could not be started. The tests put their own in.
using Launch = std::function<bool(const QString& program, const QStringList& arguments)>;

// QProcess::startDetached.
Launch DetachedLaunch();

// ntpclock-config in the folder this program was started from.
QString ConfigProgramPath();

// "--clock HOST:PORT --read"
QStringList ConfigArguments(const fleet::Target& target);

}  // namespace building
