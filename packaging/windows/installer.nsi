; The per-user installer of QKVT Launcher, made by scripts/package-windows with makensis from the
; same staged files as the zip. makensis is given:
;   -DFILES=<generated list of the staged files>  -DBUILD_NSH=<the build's installer.nsh,
;   which defines VERSION>  -DOUTFILE=<setup.exe>  -DICON=<the program's icon>
; The launcher works in the folder it lives in and keeps the controller's data there (Euroscope,
; Sectorfile, Customfiles, temp): the installer chooses that folder, replaces only the program's
; own files and never touches the data unless the user asks the uninstaller to.
;
; Exit status: 0 done, 1 cancelled by the user, 2 stopped by an error (a file that could not be
; written), 3 the launcher is running, 4 a newer version is installed.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; A locked file ends the installation with an error instead of being skipped and reported as done.
AllowSkipFiles off

!include "${BUILD_NSH}"
!include "${FILES}"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"

!define PRODUCT "QKVT Launcher"
!define PUBLISHER "QKVT FIR"
!define PROGRAM "QKVT-Launcher.exe"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "${PRODUCT}.lnk"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define EXIT_RUNNING 3
!define EXIT_NEWER_INSTALLED 4

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; Writable by the user and outside the folders that OneDrive synchronises.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An installed launcher is upgraded where it is.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var Upgrade
Var InstalledVersion

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipOnUpgrade
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(DirectoryAdvice)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartLauncher
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(DesktopShortcut)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION CreateDesktopShortcut
!insertmacro MUI_PAGE_FINISH

!define MUI_COMPONENTSPAGE_TEXT_TOP "$(UninstallAdvice)"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Slovak"

LangString DirectoryAdvice ${LANG_ENGLISH} "The launcher keeps the EuroScope client, the sector files and your settings in this folder, so it must be one you can write to. Keep it outside folders that OneDrive synchronises (Desktop, Documents)."
LangString DirectoryAdvice ${LANG_SLOVAK} "Spúšťač ukladá do tohto priečinka klienta EuroScope, sektorové súbory a vaše nastavenia, preto doň musíte môcť zapisovať. Nevyberajte priečinok synchronizovaný cez OneDrive (Pracovná plocha, Dokumenty)."
LangString DesktopShortcut ${LANG_ENGLISH} "Create a desktop shortcut"
LangString DesktopShortcut ${LANG_SLOVAK} "Vytvoriť odkaz na pracovnej ploche"
LangString LauncherRunning ${LANG_ENGLISH} "QKVT Launcher is running from $INSTDIR.$\r$\n$\r$\nClose it first, then choose Retry."
LangString LauncherRunning ${LANG_SLOVAK} "QKVT Launcher je spustený z priečinka $INSTDIR.$\r$\n$\r$\nNajprv ho zatvorte a potom zvoľte Skúsiť znova."
LangString NewerInstalled ${LANG_ENGLISH} "A newer version of QKVT Launcher ($InstalledVersion) is installed in $INSTDIR.$\r$\n$\r$\nReplace it with the older version ${VERSION}? Your client, sector files and settings stay."
LangString NewerInstalled ${LANG_SLOVAK} "V priečinku $INSTDIR je nainštalovaná novšia verzia QKVT Launcher ($InstalledVersion).$\r$\n$\r$\nNahradiť ju staršou verziou ${VERSION}? Klient, sektorové súbory a nastavenia zostanú."
LangString UninstallAdvice ${LANG_ENGLISH} "The program is removed. Your EuroScope client, sector files, custom files and settings stay in $INSTDIR unless you tick your data below."
LangString UninstallAdvice ${LANG_SLOVAK} "Program sa odstráni. Klient EuroScope, sektorové súbory, vlastné súbory a nastavenia zostanú v priečinku $INSTDIR, ak nižšie neoznačíte svoje údaje."
LangString ProgramSection ${LANG_ENGLISH} "QKVT Launcher"
LangString ProgramSection ${LANG_SLOVAK} "QKVT Launcher"
LangString DataSection ${LANG_ENGLISH} "Also my data in this folder"
LangString DataSection ${LANG_SLOVAK} "Aj moje údaje v tomto priečinku"

; Windows keeps a running program's file from being written: if the launcher's file cannot be
; opened for writing, the launcher (or something holding it) is running from this folder.
!macro REFUSE_WHILE_RUNNING prefix
Function ${prefix}RefuseWhileRunning
  retry:
  IfFileExists "$INSTDIR\${PROGRAM}" 0 free
  ClearErrors
  FileOpen $0 "$INSTDIR\${PROGRAM}" a
  IfErrors running
  FileClose $0
  Goto free
  running:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(LauncherRunning)" /SD IDCANCEL IDRETRY retry
  SetErrorLevel ${EXIT_RUNNING}
  Quit
  free:
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

Function .onInit
  StrCpy $Upgrade 0
  ReadRegStr $InstalledVersion HKCU "${UNINST_KEY}" "DisplayVersion"
  ${If} $InstalledVersion != ""
  ${AndIf} ${FileExists} "$INSTDIR\${PROGRAM}"
    StrCpy $Upgrade 1
    ${VersionCompare} "$InstalledVersion" "${VERSION}" $0
    ${If} $0 == 1
      MessageBox MB_YESNO|MB_ICONQUESTION "$(NewerInstalled)" /SD IDNO IDYES older_confirmed
      SetErrorLevel ${EXIT_NEWER_INSTALLED}
      Quit
      older_confirmed:
    ${EndIf}
  ${EndIf}
  Call RefuseWhileRunning
FunctionEnd

; An upgrade goes where the installed launcher is, with its data.
Function SkipOnUpgrade
  ${If} $Upgrade == 1
    Abort
  ${EndIf}
FunctionEnd

Section "-Program" SecProgram
  ; Again here: the launcher may have been started, or the chosen folder may hold one.
  Call RefuseWhileRunning
  !insertmacro INSTALL_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ; The shortcut's working folder is $OUTDIR: the launcher works in its own folder.
  CreateShortCut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  ${If} ${Silent}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/DESKTOP" $1
    ${IfNot} ${Errors}
      Call CreateDesktopShortcut
    ${EndIf}
  ${EndIf}

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ; The program's own size: the client and the sector files are the controller's, not ours.
  SectionGetSize ${SecProgram} $0
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Function CreateDesktopShortcut
  SetOutPath "$INSTDIR"
  CreateShortCut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
FunctionEnd

Function StartLauncher
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${PROGRAM}"'
FunctionEnd

Function un.onInit
  Call un.RefuseWhileRunning
FunctionEnd

Section "!un.$(ProgramSection)" SecUnProgram
  SectionIn RO
  Call un.RefuseWhileRunning
  !insertmacro UNINSTALL_FILES
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd

; Only when the user ticks it, never in a silent run.
Section /o "un.$(DataSection)" SecUnData
  ${IfNot} ${Silent}
    Push "$INSTDIR\Euroscope"
    Call un.RemoveTree
    Push "$INSTDIR\Sectorfile"
    Call un.RemoveTree
    Push "$INSTDIR\Customfiles"
    Call un.RemoveTree
    Push "$INSTDIR\temp"
    Call un.RemoveTree
  ${EndIf}
SectionEnd

; Removes the folder on the stack with what it holds. A link in it (a junction or a symbolic link,
; which controllers use to share a plug-in folder) is removed as a link and never entered, so the
; folder it points to keeps its files; RMDir /r gives no such promise.
Function un.RemoveTree
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  ${un.GetFileAttributes} "$R0" "REPARSE_POINT" $R3
  ${If} $R3 == 1
    RMDir "$R0"
    Delete "$R0"
  ${ElseIf} ${FileExists} "$R0\*.*"
    FindFirst $R1 $R2 "$R0\*.*"
    ${DoWhile} $R2 != ""
      ${If} $R2 != "."
      ${AndIf} $R2 != ".."
        ${un.GetFileAttributes} "$R0\$R2" "REPARSE_POINT" $R3
        ${If} $R3 == 1
          RMDir "$R0\$R2"
          Delete "$R0\$R2"
        ${ElseIf} ${FileExists} "$R0\$R2\*.*"
          Push "$R0\$R2"
          Call un.RemoveTree
        ${Else}
          SetFileAttributes "$R0\$R2" NORMAL
          Delete "$R0\$R2"
        ${EndIf}
      ${EndIf}
      FindNext $R1 $R2
    ${Loop}
    FindClose $R1
    RMDir "$R0"
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

Section "-un.Folder"
  ; Empty only when nothing of the controller's is left in it.
  RMDir "$INSTDIR"
SectionEnd
