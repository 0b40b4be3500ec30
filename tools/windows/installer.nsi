; The Windows installer, made by tools/make_windows.sh with Debian's makensis:
;   makensis -DVERSION=1.2.3 -DSTAGE=<folder of the zip's contents>
;            -DFILES=<install.nsh> -DUNFILES=<uninstall.nsh> -DOUTFILE=<setup.exe>
;            [-DICON=<palvo-puzzle.ico>] installer.nsi
; install.nsh and uninstall.nsh list every file of STAGE, so the uninstaller
; removes exactly what this put there: a file the player added to the game's
; folder stays, and so does the folder that holds it.
;
; Per user, under %LOCALAPPDATA%\Programs as Windows' own installers of
; per-user programs do: no administrator rights asked, no UAC prompt.
; The player's pictures in %APPDATA%\palvo-puzzle are theirs, never touched.

Unicode true
; 64-bit, like the game: a 64-bit-only Windows (or wine) cannot run a 32-bit
; installer at all.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define NAME "PALVO puzzle"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\palvo-puzzle"
!define LINK "$SMPROGRAMS\${NAME}.lnk"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; A second install goes where the first went.
InstallDirRegKey HKCU "${KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "2026 The PALVO puzzle developers (MIT)"

!include "MUI2.nsh"
!include "FileFunc.nsh"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\palvo-puzzle.exe"

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

; The language follows Windows' own, English where it is neither.
Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "PALVO puzzle"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut's working folder is the game's own (the last SetOutPath).
  SetOutPath "$INSTDIR"
  CreateShortcut "${LINK}" "$INSTDIR\palvo-puzzle.exe" "" "$INSTDIR\palvo-puzzle.exe" 0

  ; Apps & features.
  WriteRegStr HKCU "${KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${KEY}" "Publisher" "The PALVO puzzle developers"
  WriteRegStr HKCU "${KEY}" "DisplayIcon" "$\"$INSTDIR\palvo-puzzle.exe$\",0"
  WriteRegStr HKCU "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKCU "${KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKCU "${KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Delete "${LINK}"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever the player put there stays. The folder of
  ; per-user programs too, which a first such install makes.
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${KEY}"
SectionEnd
