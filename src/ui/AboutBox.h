#pragma once
// The About box: the program's icon, name and version, a rights line and a short notice.

#include <QDialog>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    Ui::TAboutBox* ui;

    void OKButtonClick();
};
