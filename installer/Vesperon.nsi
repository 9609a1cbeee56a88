; The Vesperon setup: installs the desktop program and the service under Program Files
; (Bin\Vesperon.exe, Bin\VesperonServiceApplication.exe, Bin\VesperonCmd.exe, an empty Bin\Log,
; Config), installs and starts the service, adds a Start menu entry and the Apps and Features
; entry, and writes the uninstaller. Built by the Windows build (cmake/package.cmake):
;   makensis -DBIN_DIR=<programs> -DGENERATED_DIR=<generated> -DOUTFILE=<setup.exe> Vesperon.nsi
; Silent: setup.exe /S [/EVENTS=<event file>] [/D=<folder>], Uninstall.exe /S (keeps the event
; file). With /EVENTS= the setup makes the installed event file hold exactly that file's events
; (VesperonCmd /import FILE /replace) before the service starts.
; Exit codes: 0 installed; 2 the service could not be installed or started; 3 the events of
; /EVENTS= could not be imported (the event file is as it was).

Unicode true
; The 64-bit stubs: the default x86 one does not run on a 64-bit-only system.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "${GENERATED_DIR}/Version.nsh"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!define PRODUCT "Vesperon"
!define SERVICE "ServiceVesperon"
!define SERVICE_EXE "VesperonServiceApplication.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vesperon"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The desktop program's window positions, one subkey per window caption.
!define POSITION_KEY "Software\Travenic\Vesperon\2.0\Vesperon"
; The file an uninstaller leaves in a Config it keeps (with the events) that a setup made.
!define KEPT_MARK "KeptByUninstaller"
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
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsUser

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

; Access lists in the security descriptor language; USER stands for the string SID of the user
; who runs the setup. The local system account (the service runs as it) and the administrators
; have full control; the user who runs the setup may change (0x1301bf: read, write, execute,
; delete) what is inside.
; Config: every other account may read the events (0x1200a9: read and execute) and change
; nothing. An account that may change the events may make programs open in the session of any
; logged-on user through ToDo items, so this right is not handed out wider.
!define CONFIG_ACCESS "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;USER)(A;OICI;0x1200a9;;;BU)"
; Bin\Log: every account lists the folder and adds a file to it (0x1200ab), and reads and appends
; to the files in it (0x12008d): the desktop program's log is one file for every account, each
; line naming its user. The owner of a file (the account that made it) gets no more than that.
!define LOG_ACCESS "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;USER)(A;;0x1200ab;;;BU)(A;OIIO;0x12008d;;;BU)(A;OIIO;0x12008d;;;OW)"
; The service's log: the system account writes it, every other account may only read it.
!define SERVICE_LOG_ACCESS "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"

; Gives a file or folder a protected access list (DACL_SECURITY_INFORMATION |
; PROTECTED_DACL_SECURITY_INFORMATION). Push the path, then the access list; USER in it is
; replaced by the string SID of the user who runs the setup. Reports a failure in the details.
Function SetAccessList
    Exch $R1  ; the access list
    Exch
    Exch $R0  ; the path
    Push $R2
    Push $R3
    Push $R4
    Push $R5
    Push $R6
    StrCpy $R5 ""
    ; The string SID of this process's user.
    System::Call 'advapi32::OpenProcessToken(p -1, i 0x8, *p .R6) i .r0'
    ${If} $0 != 0
        System::Call 'advapi32::GetTokenInformation(p R6, i 1, p 0, i 0, *i .R2)'
        System::Alloc $R2
        Pop $R3
        System::Call 'advapi32::GetTokenInformation(p R6, i 1, p R3, i R2, *i .R2) i .r0'
        ${If} $0 != 0
            System::Call '*$R3(p .R4)'
            System::Call 'advapi32::ConvertSidToStringSidW(p R4, *p .R2) i .r0'
            ${If} $0 != 0
                System::Call '*$R2(&w256 .R5)'
                System::Call 'kernel32::LocalFree(p R2)'
            ${EndIf}
        ${EndIf}
        System::Free $R3
        System::Call 'kernel32::CloseHandle(p R6)'
    ${EndIf}
    ${WordReplace} "$R1" "USER" "$R5" "+" $R1
    ${If} $R5 == ""
        DetailPrint "The access list of $R0 was not changed: the user is unknown"
    ${Else}
        System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w R1, i 1, *p .R6, p 0) i .r0'
        ${If} $0 == 0
            DetailPrint "The access list of $R0 could not be made"
        ${Else}
            System::Call 'advapi32::GetSecurityDescriptorDacl(p R6, *i .R2, *p .R3, *i .R4)'
            ; SE_FILE_OBJECT; DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION.
            System::Call 'advapi32::SetNamedSecurityInfoW(w R0, i 1, i 0x80000004, p 0, p 0, p R3, p 0) i .r0'
            System::Call 'kernel32::LocalFree(p R6)'
            ${If} $0 != 0
                DetailPrint "The access list of $R0 could not be set (error $0)"
            ${EndIf}
        ${EndIf}
    ${EndIf}
    Pop $R6
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $R2
    Pop $R0
    Pop $R1
FunctionEnd

; Whether the setup may give a folder of the installation its access list: push the folder, then
; the name of the Apps and Features value that remembers that a setup made it; pops "1" when the
; folder is not there yet (this setup makes it), an earlier setup at this place made it (one
; that did not remember it set the access list of its folders in any case), or an uninstaller
; kept it and marked it as made by a setup (the events it holds were kept), else "0". A folder
; that was there before the installation keeps the access it had. Registers are kept.
Function IsSetupsFolder
    Exch $R1  ; the value name
    Exch
    Exch $R0  ; the folder
    Push $R2
    Push $R3
    ${IfNot} ${FileExists} "$R0\*.*"
        StrCpy $R2 1
    ${ElseIf} ${FileExists} "$R0\${KEPT_MARK}"
        StrCpy $R2 1
    ${Else}
        StrCpy $R2 0
        ReadRegStr $R3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $R3 == $INSTDIR
            ClearErrors
            ReadRegDWORD $R3 HKLM "${UNINSTALL_KEY}" $R1
            ${If} ${Errors}
            ${OrIf} $R3 == 1
                StrCpy $R2 1
            ${EndIf}
        ${EndIf}
    ${EndIf}
    StrCpy $R0 $R2
    Pop $R3
    Pop $R2
    Exch $R0  ; the result on the stack, $R0 as it was
    Exch
    Pop $R1
FunctionEnd

; The finish page's "Start Vesperon now": the program runs for the logged-on user, not with the
; setup's elevated rights; the shell of that user's session starts it.
Function StartAsUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\Bin\Vesperon.exe"'
FunctionEnd

; --- Setup -------------------------------------------------------------------------------------

Var EventsFile

Function .onInit
    SetShellVarContext all
    ; /EVENTS=FILE, a relative FILE taken from the folder the setup was started in.
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/EVENTS=" $1
    ${IfNot} ${Errors}
    ${AndIf} $1 != ""
        System::Call 'kernel32::GetFullPathNameW(w r1, i ${NSIS_MAX_STRLEN}, w .r2, p 0) i .r3'
        ${If} $3 != 0
            StrCpy $EventsFile $2
        ${Else}
            StrCpy $EventsFile $1
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "Vesperon" SecMain
    SectionIn RO
    Call StopPrograms

    SetOutPath "$INSTDIR\Bin"
    File "${BIN_DIR}/Vesperon.exe"
    File "${BIN_DIR}/${SERVICE_EXE}"
    File "${BIN_DIR}/VesperonCmd.exe"
    Push "$INSTDIR\Bin\Log"
    Push "MadeLogFolder"
    Call IsSetupsFolder
    Pop $R8
    Push "$INSTDIR\Config"
    Push "MadeConfigFolder"
    Call IsSetupsFolder
    Pop $R9
    CreateDirectory "$INSTDIR\Bin\Log"
    CreateDirectory "$INSTDIR\Config"
    ; The mark of a Config an uninstaller kept has done its work: Apps and Features remembers again.
    Delete "$INSTDIR\Config\${KEPT_MARK}"
    ${If} $R8 == 1
        Push "$INSTDIR\Bin\Log"
        Push "${LOG_ACCESS}"
        Call SetAccessList
        ; The service's log exists from the start, so that no other account makes it its own.
        ${IfNot} ${FileExists} "$INSTDIR\Bin\Log\${SERVICE_EXE}.log"
            FileOpen $0 "$INSTDIR\Bin\Log\${SERVICE_EXE}.log" w
            FileClose $0
        ${EndIf}
        Push "$INSTDIR\Bin\Log\${SERVICE_EXE}.log"
        Push "${SERVICE_LOG_ACCESS}"
        Call SetAccessList
    ${Else}
        DetailPrint "The access of $INSTDIR\Bin\Log is left as it was: the folder was there before"
    ${EndIf}
    ${If} $R9 == 1
        Push "$INSTDIR\Config"
        Push "${CONFIG_ACCESS}"
        Call SetAccessList
    ${Else}
        DetailPrint "The access of $INSTDIR\Config is left as it was: the folder was there before"
    ${EndIf}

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
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "MadeLogFolder" $R8
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "MadeConfigFolder" $R9
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

    ; The organisation's events, before the service starts with them.
    ${If} $EventsFile != ""
        DetailPrint "Importing the events of $EventsFile"
        nsExec::ExecToLog '"$INSTDIR\Bin\VesperonCmd.exe" /import "$EventsFile" /replace'
        Pop $0
        ${If} $0 != 0
            SetErrorLevel 3
            MessageBox MB_OK|MB_ICONEXCLAMATION "The events of $EventsFile could not be imported (exit code $0); the event file is as it was." /SD IDOK
        ${EndIf}
    ${EndIf}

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
    Delete "$INSTDIR\Bin\VesperonCmd.exe"
    Delete "$INSTDIR\Bin\Log\VesperonCmd.exe.log"
    ; The programs' logs and crash reports; the folders go only when nothing else is in them.
    Delete "$INSTDIR\Bin\Log\Vesperon.exe.log"
    Delete "$INSTDIR\Bin\Log\${SERVICE_EXE}.log"
    Delete "$INSTDIR\Bin\Log\Vesperon.exe-*.dmp"
    Delete "$INSTDIR\Bin\Log\${SERVICE_EXE}-*.dmp"
    RMDir "$INSTDIR\Bin\Log"
    RMDir "$INSTDIR\Bin"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    ; The event file (with the record of what was done of it) stays unless the user wants it
    ; gone; a silent uninstall keeps it. The lock files and the files a write cut short
    ; left behind are of no use without the programs. Config goes only when nothing else is in it.
    Delete "$INSTDIR\Config\Config.INI.done.lock"
    Delete "$INSTDIR\Config\Config.INI.*.tmp"
    Delete "$INSTDIR\Config\Config.INI.lock"
    ${If} ${FileExists} "$INSTDIR\Config\Config.INI"
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Remove your shutdown events too?$\r$\n$\r$\nChoose No to keep the event file $INSTDIR\Config\Config.INI for a later installation." /SD IDNO IDNO keepEvents
    ${EndIf}
    Delete "$INSTDIR\Config\Config.INI"
    Delete "$INSTDIR\Config\Config.INI.done"
    RMDir "$INSTDIR\Config"
    keepEvents:
    ; A Config a setup made and that stays (the events were kept) is marked, so that the next
    ; setup, which no longer finds it in Apps and Features, still gives it its access list.
    ${If} ${FileExists} "$INSTDIR\Config\*.*"
        ClearErrors
        ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "MadeConfigFolder"
        ${If} ${Errors}
        ${OrIf} $0 == 1
            FileOpen $0 "$INSTDIR\Config\${KEPT_MARK}" w
            FileClose $0
        ${EndIf}
    ${EndIf}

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
