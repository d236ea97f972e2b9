#pragma once
// An integer field with bounds, arrow buttons and a step of 1. Digits and a sign may be typed;
// a step or leaving the field brings the value into the bounds (75 typed into 0..59 becomes 59),
// and a text that is no number reads as the lower bound and puts it into the field.

#include <QSpinBox>

class TCSpinEdit : public QSpinBox {
    Q_OBJECT
  public:
    explicit TCSpinEdit(QWidget* parent = nullptr);

    // The value of the text as it stands, brought into the bounds and shown; call before
    // reading a field whose text may not have been taken in yet (the focus did not move).
    int Value();

    // One step at a time, whatever asks (arrows, Up/Down, PageUp/PageDown, the wheel).
    void stepBy(int steps) override;

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    int valueFromText(const QString& text) const override;

  private:
    int Interpret(const QString& text) const;
};
