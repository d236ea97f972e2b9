#pragma once
// A serial device's name that a test can take away, for the faults of a vanishing device.

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <string>

#include "support/PtyClockPeer.h"

namespace faulttest {

inline bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The device's name as a program opens it: a link of the test's own to the pseudo-terminal, as
// the system names a serial adapter, removed when the device vanishes as the system removes the
// adapter's name. (The pseudo-terminal's own name goes with its other end, but another program
// may get the same name at once.)
class DeviceName {
  public:
    explicit DeviceName(const testsupport::PtyClockPeer& device) {
        static std::atomic<int> count{0};
        path_ = dir_.filePath(QStringLiteral("ttyCLOCK%1-%2").arg(::getpid()).arg(++count))
                    .toStdString();
        linked_ = ::symlink(device.SlavePath().c_str(), path_.c_str()) == 0;
    }
    ~DeviceName() { Remove(); }
    const std::string& Path() const { return path_; }
    bool Linked() const { return linked_; }
    void Remove() { ::unlink(path_.c_str()); }

  private:
    QTemporaryDir dir_;
    std::string path_;
    bool linked_ = false;
};

}  // namespace faulttest
