#pragma once
// What every fault test of the window checks beside its own expectations: the fields of the
// window and its dialogs as the operator sees them (to show that a fault changed none that the
// exchange does not change), and a watchdog that ends a test whose window hangs.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/FormsFixture.h"

namespace faulttest {

// Every named field of the window and of its two settings dialogs: its text (or check mark) and
// whether it is enabled, keyed by object name.
using Fields = std::map<std::string, std::string>;

inline void AddFields(const QWidget* form, Fields& fields) {
    for (const QWidget* w : form->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        QString value;
        if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            value = edit->text();
        } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            value = combo->currentText();
        } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
            value = spin->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w);
                   button && button->isCheckable()) {
            value = button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
        } else {
            continue;
        }
        const std::string key = form->objectName().toStdString() + '.' + name.toStdString();
        fields[key] = value.toStdString() + (w->isEnabled() ? "" : " (disabled)");
    }
}

inline Fields FormFields() {
    Fields fields;
    AddFields(FmainWin, fields);
    AddFields(LanDlg(), fields);
    AddFields(ComDlg(), fields);
    return fields;
}

// The names of the fields whose value differs between two snapshots, as "name: before -> after".
inline std::vector<std::string> Changed(const Fields& before, const Fields& after) {
    std::vector<std::string> changed;
    for (const auto& [name, value] : after) {
        const auto it = before.find(name);
        const std::string old = it == before.end() ? "(none)" : it->second;
        if (old != value) changed.push_back(name + ": " + old + " -> " + value);
    }
    return changed;
}

// Ends the test program with a message when a test runs longer than its bound: a window that
// hangs inside a handler cannot be asked anything, so the test could not report it itself.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds bound) {
        thread_ = std::thread([this, bound] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, bound, [this] { return stop_; })) {
                const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
                std::fprintf(stderr, "HANG: %s.%s still runs after %lld s\n",
                             info ? info->test_suite_name() : "?", info ? info->name() : "?",
                             static_cast<long long>(bound.count()));
                std::fflush(stderr);
                std::_Exit(3);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool stop_ = false;
    std::thread thread_;
};

// The bound of one fault test: far above what any of them needs, far below the test run's own.
inline constexpr std::chrono::seconds kTestBound{40};

}  // namespace faulttest
