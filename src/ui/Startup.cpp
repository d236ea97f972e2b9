#include "ui/Startup.h"

#include "links/COMportDlg.h"
#include "links/LANportDlg.h"
#include "platform/ExceptionDisplay.h"
#include "ui/AboutBox.h"
#include "ui/FmainWin.h"

void CreateForms() {
    FmainWin = new TFmainWin;
    AboutBox = new TAboutBox;
    COMportDlg = new TCOMportDlg;
    LANportDlg = new TLANportDlg;
}

void DestroyForms() {
    delete LANportDlg;
    LANportDlg = nullptr;
    delete COMportDlg;
    COMportDlg = nullptr;
    delete AboutBox;
    AboutBox = nullptr;
    delete FmainWin;
    FmainWin = nullptr;
}

int RunProgram(platform::Application& app, const std::function<void()>& afterCreate) {
    platform::Guarded([&] {
        CreateForms();
        if (afterCreate) afterCreate();
        FmainWin->show();
        app.exec();
    });
    DestroyForms();
    return 0;
}
