; The Vesperon setup: installs the desktop program and the service under Program Files
; (Bin\Vesperon.exe, Bin\VesperonServiceApplication.exe, an empty Bin\Log, Config), installs and
; starts the service, adds a Start menu entry and the Apps and Features entry, and writes the
; uninstaller. Built by the Windows build (cmake/package.cmake):
;   makensis -DBIN_DIR=<programs> -DGENERATED_DIR=<generated> -DOUTFILE=<setup.exe> Vesperon.nsi
; Silent: setup.exe /S [/D=<folder>], Uninstall.exe /S (keeps the event file).

Unicode true
; The 64-bit stubs: the default x86 one does not run on a 64-bit-only system.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "${GENERATED_DIR}/Version.nsh"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Vesperon"
!define SERVICE "ServiceVesperon"
!define SERVICE_EXE "VesperonServiceApplication.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vesperon"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The desktop program's window positions, one subkey per window caption.
!define POSITION_KEY "Software\Travenic\Vesperon\2.0\Vesperon"
!define HOME_PAGE "https://www.travenic.com/vesperon/"

Name "${PRODUCT} ${VESPERON_VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VESPERON_FILEVERSION}"
VIFileVersion "${VESPERON_FILEVERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${VESPERON_COMPANY_NAME}"
VIAddVersionKey "LegalCopyright" "${VESPERON_LEGAL_COPYRIGHT}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VESPERON_FILEVERSION}"
VIAddVersionKey "ProductVersion" "${VESPERON_FILEVERSION}"

!define MUI_ICON "${GENERATED_DIR}/Vesperon.ico"
!define MUI_UNICON "${GENERATED_DIR}/Vesperon.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${GENERATED_DIR}/SetupWelcome.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${GENERATED_DIR}/SetupWelcome.bmp"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VESPERON_VERSION}, the shutdown scheduler: the tray program and the service that carries out your shutdown events while the tray program is not running.$\r$\n$\r$\nA running ${PRODUCT} and its service are stopped first; your shutdown events are kept.$\r$\n$\r$\n$_CLICK"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Bin\Vesperon.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; --- Shared by setup and uninstaller -------------------------------------------------------------

; Stops the service and ends every running desktop program, then waits until neither program
; file is in use any more (at most about ten seconds). ${un} is "" or "un.".
!macro STOP_PROGRAMS un
Function ${un}StopPrograms
    DetailPrint "Stopping the ${PRODUCT} service and program"
    ; net waits until the service has stopped; a service that is not there or not running is
    ; no error here.
    nsExec::Exec '"$SYSDIR\net.exe" stop ${SERVICE}'
    Pop $0
    ; Closing the window only hides it to the tray: end the process.
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM Vesperon.exe'
    Pop $0
    StrCpy $1 0
    ${Do}
        ClearErrors
        FileOpen $0 "$INSTDIR\Bin\Vesperon.exe" a
        ${IfNot} ${Errors}
            FileClose $0
            ClearErrors
            FileOpen $0 "$INSTDIR\Bin\${SERVICE_EXE}" a
            ${IfNot} ${Errors}
                FileClose $0
                ${Break}
            ${EndIf}
        ${EndIf}
        ; Missing files are not in use.
        ${IfNot} ${FileExists} "$INSTDIR\Bin\Vesperon.exe"
        ${AndIfNot} ${FileExists} "$INSTDIR\Bin\${SERVICE_EXE}"
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
        ${If} $1 > 40
            DetailPrint "A ${PRODUCT} program file is still in use"
            ${Break}
        ${EndIf}
        Sleep 250
    ${Loop}
FunctionEnd
!macroend
!insertmacro STOP_PROGRAMS ""
!insertmacro STOP_PROGRAMS "un."

; Gives a folder a protected access list: full control for the local system account (the
; service reads the event file as it) and the administrators, change for the user who runs the
; setup (the desktop program writes the event file and its log), nothing for anyone else.
Function RestrictToInstallingUser
    Exch $R0  ; the folder
    Push $R1
    Push $R2
    Push $R3
    Push $R4
    Push $R5
    StrCpy $R5 ""
    ; The string SID of this process's user.
    System::Call 'advapi32::OpenProcessToken(p -1, i 0x8, *p .R1) i .r0'
    ${If} $0 != 0
        System::Call 'advapi32::GetTokenInformation(p R1, i 1, p 0, i 0, *i .R2)'
        System::Alloc $R2
        Pop $R3
        System::Call 'advapi32::GetTokenInformation(p R1, i 1, p R3, i R2, *i .R2) i .r0'
        ${If} $0 != 0
            System::Call '*$R3(p .R4)'
            System::Call 'advapi32::ConvertSidToStringSidW(p R4, *p .R2) i .r0'
            ${If} $0 != 0
                System::Call '*$R2(&w256 .R5)'
                System::Call 'kernel32::LocalFree(p R2)'
            ${EndIf}
        ${EndIf}
        System::Free $R3
        System::Call 'kernel32::CloseHandle(p R1)'
    ${EndIf}
    ${If} $R5 == ""
        DetailPrint "The access list of $R0 was not changed: the user is unknown"
    ${Else}
        ; 0x1301bf: read, write, execute and delete (change).
        System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;$R5)", i 1, *p .R1, p 0) i .r0'
        ${If} $0 == 0
            DetailPrint "The access list of $R0 could not be made"
        ${Else}
            System::Call 'advapi32::GetSecurityDescriptorDacl(p R1, *i .R2, *p .R3, *i .R4)'
            ; SE_FILE_OBJECT; DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION.
            System::Call 'advapi32::SetNamedSecurityInfoW(w R0, i 1, i 0x80000004, p 0, p 0, p R3, p 0) i .r0'
            System::Call 'kernel32::LocalFree(p R1)'
            ${If} $0 != 0
                DetailPrint "The access list of $R0 could not be set (error $0)"
            ${EndIf}
        ${EndIf}
    ${EndIf}
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $R2
    Pop $R1
    Pop $R0
FunctionEnd

; --- Setup -------------------------------------------------------------------------------------

Function .onInit
    SetShellVarContext all
FunctionEnd

Section "Vesperon" SecMain
    SectionIn RO
    Call StopPrograms

    SetOutPath "$INSTDIR\Bin"
    File "${BIN_DIR}/Vesperon.exe"
    File "${BIN_DIR}/${SERVICE_EXE}"
    CreateDirectory "$INSTDIR\Bin\Log"
    CreateDirectory "$INSTDIR\Config"
    Push "$INSTDIR\Config"
    Call RestrictToInstallingUser
    Push "$INSTDIR\Bin\Log"
    Call RestrictToInstallingUser

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Bin\Vesperon.exe" "" "$INSTDIR\Bin\Vesperon.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VESPERON_FILEVERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VESPERON_COMPANY_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Bin\Vesperon.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME_PAGE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${VESPERON_VERSION_MAJOR}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${VESPERON_VERSION_MINOR}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

    ; A service left by an earlier setup may point elsewhere: register it afresh.
    DetailPrint "Installing the ${PRODUCT} service"
    nsExec::Exec '"$INSTDIR\Bin\${SERVICE_EXE}" /UNINSTALL /SILENT'
    Pop $0
    nsExec::Exec '"$INSTDIR\Bin\${SERVICE_EXE}" /INSTALL /SILENT'
    Pop $0
    ${If} $0 != 0
        SetErrorLevel 2
        MessageBox MB_OK|MB_ICONEXCLAMATION "The ${PRODUCT} service could not be installed (exit code $0). ${PRODUCT} itself works, but your shutdown events are not carried out while it is not running." /SD IDOK
    ${Else}
        nsExec::Exec '"$SYSDIR\net.exe" start ${SERVICE}'
        Pop $0
        ${If} $0 != 0
            SetErrorLevel 2
            MessageBox MB_OK|MB_ICONEXCLAMATION "The ${PRODUCT} service is installed but could not be started (exit code $0); it starts with Windows next time." /SD IDOK
        ${EndIf}
    ${EndIf}
SectionEnd

; --- Uninstaller -------------------------------------------------------------------------------

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "Uninstall"
    Call un.StopPrograms
    DetailPrint "Removing the ${PRODUCT} service"
    nsExec::Exec '"$INSTDIR\Bin\${SERVICE_EXE}" /UNINSTALL /SILENT'
    Pop $0

    Delete "$INSTDIR\Bin\Vesperon.exe"
    Delete "$INSTDIR\Bin\${SERVICE_EXE}"
    RMDir /r "$INSTDIR\Bin\Log"
    RMDir "$INSTDIR\Bin"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    ; The event file (with the record of what was done of it) stays unless the user wants it
    ; gone; a silent uninstall keeps it. The record's lock file is of no use without the programs.
    Delete "$INSTDIR\Config\Config.INI.done.lock"
    ${If} ${FileExists} "$INSTDIR\Config\Config.INI"
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Remove your shutdown events too?$\r$\n$\r$\nChoose No to keep the event file $INSTDIR\Config\Config.INI for a later installation." /SD IDNO IDNO keepEvents
    ${EndIf}
    RMDir /r "$INSTDIR\Config"
    keepEvents:

    DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegKey HKCU "${POSITION_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Travenic\Vesperon\2.0"
    DeleteRegKey /ifempty HKCU "Software\Travenic\Vesperon"
    DeleteRegKey /ifempty HKCU "Software\Travenic"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
