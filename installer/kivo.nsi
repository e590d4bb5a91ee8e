; Kivo's per-user setup program. Built by CMake (cmake/packaging.cmake), which
; passes the files to pack and the version:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DYEARS=2025-2026 -DKIVO_EXE=... -DEXAMPLE=...
;            -DGUIDE=... -DICON=... -DOUTFILE=... kivo.nsi
; Switches besides NSIS's own /S and /D=folder:
;   /NOSTARTUP   no "start Kivo when I log in" shortcut (the last page's box starts unticked)
; The uninstaller takes /S and /REMOVESETTINGS (also delete Kivo.ini, its backups and
; any copy of them a change left behind).

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Kivo"
!define PUBLISHER "Kivo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivo"
!define GUIDE_LINK "$SMPROGRAMS\Kivo 使用说明.lnk"
; Kivo's hidden main window and its 退出 command (resources/ids.h IDM_EXIT).
!define MAIN_CLASS "#32770"
!define MAIN_TITLE "关于 Kivo"
!define IDM_EXIT 10001

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kivo"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Kivo ${VERSION}"
; Never leave a folder half upgraded: a file that cannot be written stops setup.
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "Kivo"
VIAddVersionKey /LANG=2052 "FileDescription" "Kivo 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "(C) ${YEARS} Kivo 开发者。保留所有权利。"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE Dir_OnLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The last page: start Kivo now, and start it at every log-on (the box of
; the Startup shortcut, ticked as the choice stands).
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "现在启动 Kivo"
!define MUI_FINISHPAGE_RUN_FUNCTION Finish_StartKivo
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "登录 Windows 时启动 Kivo"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION Finish_StartupTicked
!define MUI_PAGE_CUSTOMFUNCTION_SHOW Finish_OnShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE Finish_OnLeave
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

Var KivoWasRunning
; 1 when a Startup shortcut starts Kivo after setup, 0 when none does.
Var StartupChoice
Var NoStartup

; --- Kivo running from the install folder ---------------------------------

; Pushes the window handle of a Kivo started from $INSTDIR, or 0. Kivo's main
; window is a hidden dialog titled "关于 Kivo"; only the copy whose program
; file is this folder's Kivo.exe counts (other folders keep running).
!macro FindKivoOfFolder un
Function ${un}FindKivoOfFolder
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  GetFullPathName $4 "$INSTDIR\Kivo.exe"
  StrCpy $0 0
  ${Do}
    System::Call 'user32::FindWindowExW(p 0, p r0, w "${MAIN_CLASS}", w "${MAIN_TITLE}") p .r0'
    ${IfThen} $0 = 0 ${|} ${ExitDo} ${|}
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r1)'
    ; PROCESS_QUERY_LIMITED_INFORMATION
    System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r1) p .r2'
    ${If} $2 P<> 0
      System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i .r1'
      System::Call 'kernel32::CloseHandle(p r2)'
      ${If} $1 <> 0
        GetFullPathName $3 $3
        ${IfThen} $3 == $4 ${|} ${ExitDo} ${|}
      ${EndIf}
    ${EndIf}
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro FindKivoOfFolder ""
!insertmacro FindKivoOfFolder "un."

; Asks every Kivo of this folder to quit with its own 退出 command and waits
; for its process to end. Sets $KivoWasRunning when one ran.
!macro StopKivoOfFolder un
Function ${un}StopKivoOfFolder
  Push $0
  Push $1
  Push $2
  ${Do}
    Call ${un}FindKivoOfFolder
    Pop $0
    ${IfThen} $0 = 0 ${|} ${ExitDo} ${|}
    StrCpy $KivoWasRunning 1
    DetailPrint "正在退出运行中的 Kivo……"
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r1)'
    ; SYNCHRONIZE: wait for the process itself, not only its window.
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2'
    System::Call 'user32::SendMessageTimeoutW(p r0, i ${WM_COMMAND}, p ${IDM_EXIT}, p 0, i 0, i 5000, *p 0)'
    ${If} $2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i 10000) i .r1'
      System::Call 'kernel32::CloseHandle(p r2)'
    ${Else}
      StrCpy $1 1
    ${EndIf}
    ; A Kivo that did not quit (busy in a dialog) is left to the locked-file
    ; check, where the user can close it and retry.
    ${IfThen} $1 <> 0 ${|} ${ExitDo} ${|}
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro StopKivoOfFolder ""
!insertmacro StopKivoOfFolder "un."

; Waits until Kivo.exe of the folder can be replaced; the user may retry or
; cancel. Nothing is written before this, so a cancel leaves the old version whole.
Function WaitUntilKivoExeFree
  Push $0
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\Kivo.exe"
      ${ExitDo}
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\Kivo.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${ExitDo}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "$INSTDIR\Kivo.exe 正在使用中，无法替换。$\r$\n请从托盘退出 Kivo，然后单击“重试”；单击“取消”退出安装，已安装的版本保持不变。" \
      /SD IDCANCEL IDRETRY retry
    DetailPrint "Kivo.exe 正在使用中，安装已取消。"
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
  Pop $0
FunctionEnd

; --- pages --------------------------------------------------------------------

; Kivo writes Kivo.ini into its folder: warn when the chosen one is not writable.
Function Dir_OnLeave
  Push $0
  Push $1
  StrCpy $1 0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $1 1
  ${EndIf}
  ClearErrors
  CreateDirectory "$INSTDIR"
  FileOpen $0 "$INSTDIR\kivo-setup-write-test.tmp" w
  ${If} ${Errors}
    ${If} $1 = 1
      RMDir "$INSTDIR"
    ${EndIf}
    MessageBox MB_YESNO|MB_ICONEXCLAMATION \
      "您对文件夹 $INSTDIR 没有写入权限。$\r$\nKivo 把设置保存在此文件夹的 Kivo.ini 中，装在这里将无法保存设置。$\r$\n仍然安装到此文件夹吗？" \
      /SD IDYES IDYES done
    Pop $1
    Pop $0
    Abort
  ${EndIf}
  FileClose $0
  Delete "$INSTDIR\kivo-setup-write-test.tmp"
  ${If} $1 = 1
    RMDir "$INSTDIR"
  ${EndIf}
  done:
  Pop $1
  Pop $0
FunctionEnd

Function StartKivo
  SetOutPath "$INSTDIR"
  ; The working directory of Exec is $OUTDIR: Kivo finds its Kivo.ini there.
  Exec '"$INSTDIR\Kivo.exe"'
FunctionEnd

Function Finish_StartKivo
  ${If} $KivoWasRunning != 1
    Call StartKivo
  ${EndIf}
FunctionEnd

; --- start at log-on -----------------------------------------------------------

; The choice before anything is written: /NOSTARTUP says none; an upgrade
; keeps what the user has, a Startup shortcut or none (Kivo's 设置 makes and
; removes the same Kivo.lnk); a new installation has one.
Function DecideStartup
  ${If} $NoStartup = 1
    StrCpy $StartupChoice 0
  ${ElseIf} ${FileExists} "$INSTDIR\Kivo.exe"
    ${If} ${FileExists} "$SMSTARTUP\Kivo.lnk"
      StrCpy $StartupChoice 1
    ${Else}
      StrCpy $StartupChoice 0
    ${EndIf}
  ${Else}
    StrCpy $StartupChoice 1
  ${EndIf}
FunctionEnd

; The Startup shortcut as the choice says; it starts Kivo in its folder,
; where its Kivo.ini is.
Function ApplyStartup
  SetShellVarContext current
  ${If} $StartupChoice = 1
    SetOutPath "$INSTDIR"
    CreateShortCut "$SMSTARTUP\Kivo.lnk" "$INSTDIR\Kivo.exe" "" "$INSTDIR\Kivo.exe" 0
  ${Else}
    Delete "$SMSTARTUP\Kivo.lnk"
  ${EndIf}
FunctionEnd

Function Finish_OnShow
  ${If} $StartupChoice = 1
    ${NSD_Check} $mui.FinishPage.ShowReadme
  ${Else}
    ${NSD_Uncheck} $mui.FinishPage.ShowReadme
  ${EndIf}
FunctionEnd

; Runs before Kivo is started from the page, so that start finds the shortcut made.
Function Finish_OnLeave
  ${NSD_GetState} $mui.FinishPage.ShowReadme $0
  ${If} $0 = ${BST_CHECKED}
    StrCpy $StartupChoice 1
  ${Else}
    StrCpy $StartupChoice 0
  ${EndIf}
  Call ApplyStartup
FunctionEnd

; The page's box is read in Finish_OnLeave.
Function Finish_StartupTicked
FunctionEnd


; --- sections -----------------------------------------------------------------

Section "Kivo" SecMain
  SectionIn RO
  SetShellVarContext current
  Call DecideStartup
  CreateDirectory "$INSTDIR"
  Call StopKivoOfFolder
  Call WaitUntilKivoExeFree

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=Kivo.exe" "${KIVO_EXE}"
  File "/oname=Kivo.example.ini" "${EXAMPLE}"
  File "/oname=Kivo-guide.txt" "${GUIDE}"
  ; The user's settings and their backup are never replaced.
  ${IfNot} ${FileExists} "$INSTDIR\Kivo.ini"
    File "/oname=Kivo.ini" "${EXAMPLE}"
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Every shortcut starts Kivo in its folder, where its Kivo.ini is. The
  ; Startup one exists only while start-at-login is chosen; the last page
  ; may change that.
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\Kivo.lnk" "$INSTDIR\Kivo.exe" "" "$INSTDIR\Kivo.exe" 0
  CreateShortCut "${GUIDE_LINK}" "$INSTDIR\Kivo-guide.txt"
  Call ApplyStartup

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kivo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Kivo.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "-restart"
  ; The copy that ran before the upgrade has quit: start the new one in its place.
  ${If} $KivoWasRunning = 1
    Call StartKivo
  ${EndIf}
SectionEnd

Function .onInit
  StrCpy $KivoWasRunning 0
  StrCpy $NoStartup 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOSTARTUP" $1
  ${IfNot} ${Errors}
    StrCpy $NoStartup 1
  ${EndIf}
FunctionEnd

; --- uninstaller --------------------------------------------------------------


Section "un.Kivo" SecUnMain
  SectionIn RO
  SetShellVarContext current
  Call un.StopKivoOfFolder
  ; Kivo.exe goes first: while it is in use nothing else is removed.
  ${Do}
    ClearErrors
    Delete "$INSTDIR\Kivo.exe"
    ${IfNot} ${Errors}
      ${ExitDo}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "$INSTDIR\Kivo.exe 正在使用中，无法删除。$\r$\n请从托盘退出 Kivo，然后单击“重试”；单击“取消”退出卸载，Kivo 保持不变。" \
      /SD IDCANCEL IDRETRY +3
    SetErrorLevel 2
    Quit
  ${Loop}
  Delete "$SMPROGRAMS\Kivo.lnk"
  Delete "${GUIDE_LINK}"
  Delete "$SMSTARTUP\Kivo.lnk"
  Delete "$INSTDIR\Kivo.example.ini"
  Delete "$INSTDIR\Kivo-guide.txt"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Every file Kivo makes in its folder: Kivo.ini, its three backups, and the
; copies a change or a backup writes beside the file it replaces, which stay
; when Kivo was ended in the middle (settings/disk, settings/backup): ".new",
; ".new2", ".new3" ... of a change begun while another was open, each maybe
; with ".~" and a number. The files are named one by one and the copies only
; by what Kivo puts after their names: a wider pattern would also take a file
; of the user's, such as a Kivo.ini.bak4 made by hand. The folder goes at the
; end when it is empty.
Section /o "un.同时删除我的设置 (Kivo.ini 及其备份)" SecRemoveSettings
  Delete "$INSTDIR\Kivo.ini"
  Delete "$INSTDIR\Kivo.ini.bak"
  Delete "$INSTDIR\Kivo.ini.bak2"
  Delete "$INSTDIR\Kivo.ini.bak3"
  Delete "$INSTDIR\Kivo.ini.new"
  Delete "$INSTDIR\Kivo.ini.new?"
  Delete "$INSTDIR\Kivo.ini.new?.~*"
  Delete "$INSTDIR\Kivo.ini.new.~*"
  Delete "$INSTDIR\Kivo.ini.bak.new"
  Delete "$INSTDIR\Kivo.ini.bak2.new"
  Delete "$INSTDIR\Kivo.ini.bak3.new"
  Delete "$INSTDIR\Kivo.ini.bak.new.~*"
  Delete "$INSTDIR\Kivo.ini.bak2.new.~*"
  Delete "$INSTDIR\Kivo.ini.bak3.new.~*"
SectionEnd

Section "-un.finish"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder goes: kept settings keep their folder.
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  StrCpy $KivoWasRunning 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecRemoveSettings} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
