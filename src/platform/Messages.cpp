/*
 * Shows modal Qt boxes, or hands the calls to a replacement service. Callers go through
 * Messages(), which picks the installed service at each call, so a replacement takes effect from
 * the next box on.
 */
#include "platform/Messages.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace platform {

namespace {

class QtMessageService final : public MessageService {
  public:
    void ShowMessage(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
    void ShowError(const QString& text) override {
        QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        // Cancel leaves the caller's value untouched.
        if (dialog.exec() != QDialog::Accepted) return false;
        value = dialog.textValue();
        return true;
    }
};

MessageService* current = nullptr;

}  // namespace

MessageService& Messages() {
    // Built on the first call, and kept even while a replacement is installed.
    static QtMessageService real;
    return current ? *current : real;
}

void SetMessages(MessageService* service) {
    // Only the pointer is kept: the service must outlive its installation, or be removed with
    // nullptr first.
    current = service;
}

QString ApplicationTitle() {
    return QStringLiteral("Настройка NTP-часов");
}

}  // namespace platform
