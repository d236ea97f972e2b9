/*
 * Sets up the dialog and draws the clock face to the icon label's width, which can be read only
 * once setupUi has created the label.
 */
#include "ui/AboutBox.h"

#include "ui/FormSupport.h"
#include "ui/Glyphs.h"
#include "ui_AboutBox.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(new Ui::TAboutBox) {
    forms::ApplyFormFont(this);
    ui->setupUi(this);
    ui->ProgramIcon->setPixmap(forms::ClockFace(ui->ProgramIcon->width()));
    forms::MakeFixedDialog(this);
    forms::Bind(this, ui->OKButton, &QPushButton::clicked, &TAboutBox::OKButtonClick);
}

TAboutBox::~TAboutBox() {
    delete ui;
}

void TAboutBox::OKButtonClick() {
    accept();
}
