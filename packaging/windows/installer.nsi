; The installer of the Windows build, ntpclock-config-setup.exe, made by scripts/windows with
; Debian's makensis from the same folder as the zip:
;   makensis -INPUTCHARSET UTF8 -DSOURCE=FOLDER -DFILES=FILES.nsh -DOUTFILE=SETUP.exe
;            -DVERSION=X.Y.Z -DICON=ICON.ico installer.nsi
; FILES.nsh (made by scripts/windows) defines the macros InstallFiles and RemoveFiles, which
; install and remove the folder's files one by one: the uninstaller removes what was installed
; and the folders it made, nothing else. It installs into Program Files for every user, with a
; Start-menu entry for each window program (the window, the building window) and an entry under
; Apps & features; /S installs (and uninstalls) silently.
; A 64-bit installer, as the programs are: it runs where they run.
Target amd64-unicode
!include "MUI2.nsh"
!include "${FILES}"

!define PRODUCT "Настройка NTP-часов"
; The building window's entry: "Здание: NTP-часы" as its title reads, with a dash for the colon,
; which no Windows file name may hold.
!define BUILDING_ENTRY "Здание — NTP-часы"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ntpclock-config"
Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\ntpclock-config"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка программы настройки NTP-часов"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "The ntpclock-config developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\ntpclock-config.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить программу настройки"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Открыть README.txt (командная строка, COM-порты, пароль, брандмауэр)"
!insertmacro MUI_PAGE_WELCOME
; The README on a page of its own before the folder is chosen (read, not agreed to).
!define MUI_PAGE_HEADER_TEXT "Прочтите перед установкой"
!define MUI_PAGE_HEADER_SUBTEXT "README.txt: что получает пользователь Windows"
!define MUI_LICENSEPAGE_TEXT_TOP "Этот текст есть и в папке программы (README.txt)."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Нажмите «Далее», чтобы продолжить."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\README.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
    SetRegView 64
FunctionEnd
Function un.onInit
    SetRegView 64
FunctionEnd

Section
    SetShellVarContext all
    !insertmacro InstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\ntpclock-config.exe"
    CreateShortcut "$SMPROGRAMS\${BUILDING_ENTRY}.lnk" "$INSTDIR\ntpclock-building.exe" "" \
        "$INSTDIR\ntpclock-building.exe" 0 SW_SHOWNORMAL "" "Здание: NTP-часы"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The ntpclock-config developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ntpclock-config.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${BUILDING_ENTRY}.lnk"
    !insertmacro RemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
