#pragma once
// The forms' editable lists (TListField, and the serial dialog's port field). For screen readers
// such a list is named by its label's text, as every field is, and tells its current text as
// its value; Qt's own list interface on Linux gives the current text as the name.

#include <QComboBox>

class TListField : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
};

namespace forms {

// Makes the lists' accessible interfaces known to Qt (once; before the first form is built).
void InstallListFieldAccessibility();

}  // namespace forms
