; The Windows installer: rope.exe, its licence and the notices of what it
; links, for the user alone, with no administrator rights, a Start-menu
; entry and an entry in "Apps & features". scripts/windows.sh passes
; VERSION, ICON, STAGE (the folder that holds rope.exe, LICENSE.txt and the
; notices, LICENSE-*.txt) and OUTFILE. Its pages are drawn at the screen's
; own scale, not stretched: per monitor on Windows 10 from 1703 on, at the
; system's scale before.
Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestDPIAwareness "PerMonitorV2,System"
SetCompressor /SOLID lzma
SetDateSave off

!include FileFunc.nsh

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\org.ropedevelopers.rope"

Name "Rope"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Rope"
Icon "${ICON}"
UninstallIcon "${ICON}"
LicenseData "${STAGE}\LICENSE.txt"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Rope"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "The rope developers"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The rope developers, MIT License"
VIAddVersionKey "FileDescription" "Rope ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${STAGE}\rope.exe"
    File "${STAGE}\LICENSE.txt"
    File "${STAGE}\LICENSE-freeglut.txt"
    File "${STAGE}\LICENSE-mingw-w64.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Rope.lnk" "$INSTDIR\rope.exe" "" "$INSTDIR\rope.exe" 0
    WriteRegStr HKCU "${KEY}" "DisplayName" "Rope"
    WriteRegStr HKCU "${KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${KEY}" "Publisher" "The rope developers"
    WriteRegStr HKCU "${KEY}" "DisplayIcon" "$INSTDIR\rope.exe"
    WriteRegStr HKCU "${KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKCU "${KEY}" "URLInfoAbout" "https://ropedevelopers.org/"
    WriteRegDWORD HKCU "${KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Rope.lnk"
    Delete "$INSTDIR\rope.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\LICENSE-freeglut.txt"
    Delete "$INSTDIR\LICENSE-mingw-w64.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The folder of per-user programs, where this installer made it and
    ; nothing else is in it.
    RMDir "$LOCALAPPDATA\Programs"
    DeleteRegKey HKCU "${KEY}"
    DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
    ; The uninstaller runs as a copy of itself in a folder of its own, which
    ; it asks Windows to remove at the next start, before the copy in it:
    ; asked again, after, the folder goes too.
    RMDir /REBOOTOK "$EXEDIR"
SectionEnd
