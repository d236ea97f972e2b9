#pragma once
// The serial dialog's port field: an editable list of the system's serial devices, in which a
// device the system does not list can be typed. Opening the list, or trying to open it when it
// is empty, ends in ListClosed once the list is gone (after the pick, if any). Enter in the field
// signals EnterPressed and is taken there, so that it does not also press the dialog's default
// button.

#include <QComboBox>

class TPortComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TPortComboBox(QWidget* parent = nullptr);

    void showPopup() override;

  signals:
    void ListClosed();
    void EnterPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ListHidden();
};
