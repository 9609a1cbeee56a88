#!/usr/bin/env bash
# The packages end to end. The portable zip holds the Bin/Config layout. Under Wine, the setup
# run with /S installs the programs, an empty Log folder, Config, the uninstaller, the Start menu
# entry, the Apps and Features entry and the service, registered and running; the desktop program
# starts from the installed folder and reads the event file there; a second setup run ends the
# running desktop program and keeps the event file; the silent uninstaller ends the desktop
# program and removes service, program files, Start menu entry, run values, window-position key
# and its own entry, and keeps the event file in a Config that the next setup treats as its own.
# Between, an account that may read the events but not change them runs the desktop program: it
# leaves the events to the service, which carries one out once. An install with /D= into a folder
# whose Config and Bin\Log were there before leaves their access as it was, and its uninstall
# leaves the files it did not make; that install takes /EVENTS=FILE, leaves exactly FILE's events
# in the installed event file, and its service carries the due one out.
# A setup that cannot run under Wine still exits 0, so every check looks at files, registry and
# service state, never at exit codes.
# Usage (through tests/wine/run-script.sh): installer_e2e.sh WIN_BUILD_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.bash"  # state, winpath, require_built
win=${1:?usage: installer_e2e.sh WIN_BUILD_DIR}

shopt -s nullglob
setups=("$win"/Vesperon-*-setup.exe)
zips=("$win"/Vesperon-*-portable.zip)
shopt -u nullglob
if [ ${#setups[@]} -eq 0 ] || [ ${#zips[@]} -eq 0 ]; then
    echo "SKIPPED: the packages are not built (both programs and makensis are needed)"
    exit 77
fi
setup=${setups[0]}
zip=${zips[0]}
control="$win/tests/service_control.exe"
eventtool="$win/tests/service_e2e_event.exe"
require_built "$control" "$eventtool"
fileversion=$(sed -n 's/^!define VESPERON_FILEVERSION "\(.*\)"$/\1/p' "$win/generated/Version.nsh")
[ -n "$fileversion" ] || { echo "FAIL: no version in $win/generated/Version.nsh"; exit 1; }

name=ServiceVesperon
uninstkey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vesperon'
runkey='Software\Microsoft\Windows\CurrentVersion\Run'
poskey='HKCU\Software\Travenic\Vesperon\2.0\Vesperon\Vesperon\Position'
envkey='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
drive_c="$WINEPREFIX/drive_c"
startmenu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vesperon.lnk"

note() { echo "--- $*"; }
failures=0
check() {  # check DESCRIPTION COMMAND...: counts and reports a failed check, goes on
    local what=$1
    shift
    "$@" || {
        echo "FAIL: $what"
        failures=$((failures + 1))
    }
}
wait_until() {  # wait_until SECONDS COMMAND...
    local limit=$(($1 * 10))
    shift
    for _ in $(seq 1 "$limit"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
service_state() { wine "$control" state "$name" 2>/dev/null | head -1 | awk '{print $3}' | tr -d '\r'; }
service_running() { [ "$(service_state)" = RUNNING ]; }
registered() { wine "$control" state "$name" >/dev/null 2>&1; }
not_registered() { ! registered; }
service_path() { wine "$control" qc "$name" 2>/dev/null | tr -d '\r' | sed -n 's/.*BINARY_PATH_NAME *: *//p'; }
reg_value() {  # reg_value KEY NAME: the value's data, empty when missing
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
reg_key_exists() { wine reg query "$1" >/dev/null 2>&1; }
no_reg_key() { ! reg_key_exists "$1"; }
gone() { [ ! -e "$1" ]; }
same_file() { cmp -s "$1" "$2"; }
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }

remove_everything() {  # the state of a prefix that never saw the setup
    local dir
    for dir in "$drive_c/Program Files/Vesperon" "$drive_c/Apps/VesperonTwo"; do
        if [ -f "$dir/Uninstall.exe" ]; then
            wine "$dir/Uninstall.exe" /S >/dev/null 2>&1
            wait_until 30 gone "$dir/Uninstall.exe"
        fi
    done
    if registered; then
        wine net stop "$name" >/dev/null 2>&1
        wine sc delete "$name" >/dev/null 2>&1
        wait_until 10 not_registered
    fi
    rm -rf "$drive_c/Program Files/Vesperon" "$drive_c/Apps" "$startmenu"
    wine reg delete "$uninstkey" /f >/dev/null 2>&1
}
finish() {
    for pid in ${desktop_pids:-}; do kill "$pid" 2>/dev/null; done
    remove_everything
    wineserver -k >/dev/null 2>&1
    if [ "$failures" -ne 0 ]; then
        echo "FAIL: $failures checks of the packages failed"
        exit 1
    fi
    echo "PASS: packages end to end"
    exit 0
}
abort() {
    echo "FAIL: $*"
    failures=$((failures + 1))
    finish
}

# --- The portable zip ---------------------------------------------------------------------------
note "portable zip $(basename "$zip")"
listing=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
check "the zip holds exactly Bin with the programs and an empty Log, and an empty Config: $listing" \
    test "$listing" = "Vesperon/ Vesperon/Bin/ Vesperon/Bin/Log/ Vesperon/Bin/Vesperon.exe Vesperon/Bin/VesperonCmd.exe Vesperon/Bin/VesperonServiceApplication.exe Vesperon/Config/ "

# --- A prefix whose services simulate power requests -------------------------------------------
note "prefix"
wine reg add "$envkey" /v VESPERON_SIMULATE_POWER /t REG_SZ /d "$VESPERON_SIMULATE_POWER" /f \
    >/dev/null 2>&1 || abort "could not write the system environment"
wineserver -k >/dev/null 2>&1
sleep 1
# Keep the prefix and its services alive between the commands below.
wine cmd /c "ping -n 900 127.0.0.1 >nul" >/dev/null 2>&1 &
sleep 2
remove_everything
desktop_pids=""

# --- Silent install to the default folder --------------------------------------------------------
note "install /S"
inst="$drive_c/Program Files/Vesperon"
timeout 120 wine "$setup" /S >/dev/null 2>&1
[ -f "$inst/Bin/Vesperon.exe" ] || abort "no Bin\\Vesperon.exe under C:\\Program Files\\Vesperon"
for f in Vesperon.exe VesperonServiceApplication.exe VesperonCmd.exe; do
    check "Bin\\$f is the packaged one" same_file "$inst/Bin/$f" "$win/package/Vesperon/Bin/$f"
done
check "no Bin\\Log folder" test -d "$inst/Bin/Log"
check "no Config folder" test -d "$inst/Config"
check "no uninstaller" test -f "$inst/Uninstall.exe"
check "Config is not empty" test -z "$(ls -A "$inst/Config")"
check "the Log folder holds more than the service's log: $(ls "$inst/Bin/Log")" \
    test -z "$(ls -A "$inst/Bin/Log" | grep -v '^VesperonServiceApplication.exe.log$')"
check "no Start menu entry" test -f "$startmenu"
check "Apps and Features name" test "$(reg_value "$uninstkey" DisplayName)" = "Vesperon"
check "Apps and Features version" test "$(reg_value "$uninstkey" DisplayVersion)" = "$fileversion"
check "Apps and Features publisher" test "$(reg_value "$uninstkey" Publisher)" = "Travenic"
check "Apps and Features uninstaller" test "$(reg_value "$uninstkey" UninstallString)" = \
    '"C:\Program Files\Vesperon\Uninstall.exe"'
size=$(reg_value "$uninstkey" EstimatedSize)
check "Apps and Features size $size" test "$((${size:-0}))" -gt 100
check "the service is not running" wait_until 10 service_running
check "the service runs another file: $(service_path)" test "$(service_path)" = \
    '"C:\Program Files\Vesperon\Bin\VesperonServiceApplication.exe"'
servicelog="$inst/Bin/Log/VesperonServiceApplication.exe.log"
simulated() { grep -qF "Power requests are simulated: they are appended to $VESPERON_SIMULATE_POWER" "$servicelog" 2>/dev/null; }
wait_until 10 simulated || abort "the installed service does not simulate power requests"

# --- The desktop program from the installed folder reads the event file in Config ---------------
note "desktop program"
config="$inst/Config/Config.INI"
# A "Do Nothing" event an hour ahead: read and armed, never due during the test.
wine "$eventtool" "$(winpath "$config")" Action1 "Installed one" 3600 0 >/dev/null 2>&1
check "the installing user could not write Config\\Config.INI" test -s "$config"
cp "$config" "$state/installer-e2e-events.ini"
desklog="$inst/Bin/Log/Vesperon.exe.log"
wine "C:\\Program Files\\Vesperon\\Bin\\Vesperon.exe" >/dev/null 2>&1 &
desktop=$!
desktop_pids="$desktop"
armed() { grep -qF "Create Thread of task [Installed one]" "$desklog" 2>/dev/null; }
check "the installed desktop program did not arm the event of Config\\Config.INI" wait_until 20 armed
standing_back() { grep -qF "Stop timer threads when user starts Vesperon program." "$servicelog"; }
check "the service did not stand back for the installed desktop program" wait_until 10 standing_back

# --- An account that may read the events but not change them: the service carries them out ------
note "an account that may only read the events"
kill "$desktop" 2>/dev/null
check "the desktop program did not end" wait_until 10 ended "$desktop"
wine "$eventtool" "$(winpath "$config")" Action2 "Read only" 20 2 >/dev/null 2>&1
cp "$config" "$state/installer-e2e-events.ini"
power=${VESPERON_SIMULATE_POWER_UNIX:?the Wine fixture sets VESPERON_SIMULATE_POWER_UNIX}
requests() { cat "$power" 2>/dev/null | grep -c "^2 ExitWindowsEx 8"; }
before=$(requests)
# Wine reports the access rights the Unix modes give: Config as another account sees it.
chmod 555 "$inst/Config"
chmod 444 "$config"
wine "C:\\Program Files\\Vesperon\\Bin\\Vesperon.exe" >/dev/null 2>&1 &
desktop=$!
desktop_pids="$desktop_pids $desktop"
aside() { grep -qF 'This account may not change the shutdown events in C:\Program Files\Vesperon\Config\Config.INI' "$desklog" 2>/dev/null; }
check "the reading account's program did not say that it leaves the events to the service" \
    wait_until 20 aside
requested() { [ "$(requests)" -gt "$before" ]; }
check "the event was not carried out while the reading account's program ran" wait_until 40 requested
sleep 3
check "the event was carried out $(($(requests) - before)) times" test "$(requests)" -eq $((before + 1))
check "the reading account's program armed the event" \
    test "$(grep -cF 'Create Thread of task [Read only]' "$desklog")" -eq 0
chmod 755 "$inst/Config"
chmod 644 "$config"

# --- Setup again over the running program: the event file stays ----------------------------------
note "setup again"
timeout 120 wine "$setup" /S >/dev/null 2>&1
check "the second setup did not end the running desktop program" wait_until 10 ended "$desktop"
check "the second setup changed the event file" same_file "$config" "$state/installer-e2e-events.ini"
check "Bin\\Vesperon.exe is gone after the second setup" test -f "$inst/Bin/Vesperon.exe"
check "the service is not running after the second setup" wait_until 10 service_running

# --- Silent uninstall: everything but the event file goes -----------------------------------------
note "uninstall /S"
wine reg add "HKLM\\$runkey" /v Vesperon /d '"C:\Program Files\Vesperon\Bin\Vesperon.exe"' /f >/dev/null 2>&1
wine reg add "HKCU\\$runkey" /v Vesperon /d '"C:\Program Files\Vesperon\Bin\Vesperon.exe"' /f >/dev/null 2>&1
wine reg add "$poskey" /v Left /t REG_DWORD /d 40 /f >/dev/null 2>&1
wine "C:\\Program Files\\Vesperon\\Bin\\Vesperon.exe" >/dev/null 2>&1 &
desktop=$!
desktop_pids="$desktop_pids $desktop"
sleep 3
# The uninstaller copies itself to the temporary folder, starts the copy and ends at once.
wine "$inst/Uninstall.exe" /S >/dev/null 2>&1
check "the uninstaller did not remove itself" wait_until 30 gone "$inst/Uninstall.exe"
check "the uninstaller did not end the desktop program" wait_until 10 ended "$desktop"
check "the service is still registered" not_registered
check "the program folder Bin is still there: $(ls "$inst/Bin" 2>&1)" wait_until 10 gone "$inst/Bin"
check "the Start menu entry is still there" gone "$startmenu"
check "the machine's run value is still there" test -z "$(reg_value "HKLM\\$runkey" Vesperon)"
check "the user's run value is still there" test -z "$(reg_value "HKCU\\$runkey" Vesperon)"
check "the window-position key is still there" no_reg_key 'HKCU\Software\Travenic'
check "the Apps and Features entry is still there" no_reg_key "$uninstkey"
check "the event file was not kept" same_file "$config" "$state/installer-e2e-events.ini"

# --- A Config the uninstaller kept stays the setup's own -----------------------------------------
note "setup over the kept Config"
check "the uninstaller did not mark the Config it kept" test -f "$inst/Config/KeptByUninstaller"
# Wine shows the access a setup gives in the Unix modes: one the setup would not touch.
chmod 700 "$inst/Config"
timeout 120 wine "$setup" /S >/dev/null 2>&1
check "the setup did not install again" wait_until 30 test -f "$inst/Uninstall.exe"
check "the setup left the access of the Config it made as it was" \
    test "$(stat -c %a "$inst/Config")" != 700
check "the setup left the uninstaller's mark" gone "$inst/Config/KeptByUninstaller"
check "the setup changed the kept event file" same_file "$config" "$state/installer-e2e-events.ini"
wine "$inst/Uninstall.exe" /S >/dev/null 2>&1
check "the third uninstall did not finish" wait_until 30 gone "$inst/Uninstall.exe"

# --- /D=: a folder of the user's choice, and its silent uninstall --------------------------------
note "install /S /EVENTS= /D="
other="$drive_c/Apps/VesperonTwo"
rm -f "$config"
# Folders that were there before keep their access (Wine shows it in the Unix modes) and what
# else they hold.
mkdir -p "$other/Config" "$other/Bin/Log"
chmod 700 "$other/Config" "$other/Bin/Log"
echo notes >"$other/Config/notes.txt"
echo mine >"$other/Bin/Log/mine.txt"
# The organisation's events: one due soon after the install, one an hour ahead that does nothing.
events="$state/installer-e2e-org.ini"
rm -f "$events"
wine "$eventtool" "$(winpath "$events")" Action1 "Deployed one" 60 2 >/dev/null 2>&1
wine "$eventtool" "$(winpath "$events")" Action5 "Deployed two" 3600 0 >/dev/null 2>&1
power_unix=${VESPERON_SIMULATE_POWER_UNIX:?the Wine fixture sets VESPERON_SIMULATE_POWER_UNIX}
power_offs() { local n; n=$(grep -c '^2 ExitWindowsEx 8' "$power_unix" 2>/dev/null); echo "${n:-0}"; }
requests_before=$(power_offs)
timeout 120 wine "$setup" /S "/EVENTS=$(winpath "$events")" '/D=C:\Apps\VesperonTwo' >/dev/null 2>&1
check "/EVENTS= did not leave exactly the file's events in Config\\Config.INI" \
    same_file "$other/Config/Config.INI" "$events"
deployed_run() { [ "$(power_offs)" -gt "$requests_before" ]; }
check "the service did not carry the deployed event out" wait_until 90 deployed_run
check "/D= did not install to C:\\Apps\\VesperonTwo" test -f "$other/Bin/VesperonServiceApplication.exe"
check "the service does not run from the chosen folder: $(service_path)" test "$(service_path)" = \
    '"C:\Apps\VesperonTwo\Bin\VesperonServiceApplication.exe"'
check "the service is not running from the chosen folder" wait_until 10 service_running
for d in Config Bin/Log; do
    check "the access of the existing $d changed: $(stat -c %a "$other/$d")" \
        test "$(stat -c %a "$other/$d")" = 700
done
wine "$other/Uninstall.exe" /S >/dev/null 2>&1
check "the chosen folder's uninstaller did not finish" wait_until 30 gone "$other/Uninstall.exe"
left() { (cd "$other" 2>/dev/null && find . -type f | sort | tr '\n' ' '); }
# ... and the event file, with its record of what was done, which a silent uninstall keeps.
only_theirs() {
    [ "$(left)" = "./Bin/Log/mine.txt ./Config/Config.INI ./Config/Config.INI.done ./Config/notes.txt " ]
}
check "the uninstaller left other than the files it did not make: $(left)" wait_until 10 only_theirs
rm -rf "$other"
check "the service is still registered after the second uninstall" not_registered

rm -f "$state/installer-e2e-events.ini" "$events"
finish
