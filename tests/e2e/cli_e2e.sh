#!/usr/bin/env bash
# VesperonCmd end to end under Wine: /list of every pattern kind with its next runs, the exit codes
# and messages of the error paths with the event file unchanged byte for byte, a change while no
# program runs, an import of 1,000 events (timed), and changes that take effect at once in a
# running desktop program: an event enabled from the command line and one run with /run are
# counted down and carried out; a quick timer set with /in is carried out once and is gone
# afterwards, with the desktop program running and with only the service; /cancel deletes one.
# Usage (through tests/wine/run-script.sh): cli_e2e.sh WIN_BUILD_DIR
# Power requests are simulated into a file of this test's own.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.bash"  # state, winpath, require_built
win=${1:?usage: cli_e2e.sh WIN_BUILD_DIR}
fixture_power=$VESPERON_SIMULATE_POWER
power="$(cd "$state" && pwd)/cli-e2e-power-requests.log"
export VESPERON_SIMULATE_POWER="$(winpath "$power")"
bin="$win/Vesperon/Bin"
cmd="$bin/VesperonCmd.exe"
desktop_exe="$bin/Vesperon.exe"
log="$bin/Log/Vesperon.exe.log"
config="$win/Vesperon/Config/Config.INI"
eventtool="$win/tests/service_e2e_event.exe"
winwait="$win/tests/winwait.exe"
require_built "$cmd" "$desktop_exe" "$eventtool" "$winwait" "$win/tests/service_control.exe" \
    "$bin/VesperonServiceApplication.exe"
note() { echo "== $*"; }
fail() {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$state/cli.out" 2>/dev/null
    echo "--- stderr"; cat "$state/cli.err" 2>/dev/null
    echo "--- power"; cat "$power" 2>/dev/null
    wineserver -k >/dev/null 2>&1
    exit 1
}
# vcmd ARGS...: runs VesperonCmd; $rc, $out and $err (CR removed) hold what it gave.
vcmd() {
    timeout 60 wine "$cmd" "$@" >"$state/cli.out" 2>"$state/cli.err"
    rc=$?
    out=$(tr -d '\r' <"$state/cli.out")
    err=$(tr -d '\r' <"$state/cli.err")
}
requests() { grep -c "^$1 " "$power" 2>/dev/null || true; }
# No virtual desktop: VesperonCmd finds the desktop program's window only on its own desktop.
run_in_desktop() { wine "$@" >>"$state/cli-e2e.log" 2>&1 & }
window() {  # window PREFIX SECS: a visible window whose title begins with PREFIX appears in time
    local out="$state/winwait.txt" secs=$2
    rm -f "$out"
    run_in_desktop "$winwait" "$1" "$secs" "$(winpath "$out")"
    for _ in $(seq 1 $(((secs + 6) * 10))); do [ -s "$out" ] && return 0; sleep 0.1; done
    return 1
}

control="$win/tests/service_control.exe"
service_exe="$bin/VesperonServiceApplication.exe"
service_log="$bin/Log/VesperonServiceApplication.exe.log"
envkey='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
remove_service() {
    wine sc stop ServiceVesperon >/dev/null 2>&1
    sleep 1
    wine "$control" state ServiceVesperon >/dev/null 2>&1 &&
        timeout 60 wine "$service_exe" /UNINSTALL /SILENT >/dev/null 2>&1
}

mkdir -p "$bin/Log" "$(dirname "$config")"
rm -f "$config" "$config.done" "$log"
: >"$power"
# Wine gives every process the system environment of the registry over its own, and services
# only that one: the switch goes there, and back to the fixture's file at the end.
set_system_power() {
    wine reg add "$envkey" /v VESPERON_SIMULATE_POWER /t REG_SZ /d "$1" /f >/dev/null 2>&1
}
set_system_power "$VESPERON_SIMULATE_POWER" || fail "could not write the system environment"
trap 'set_system_power "$fixture_power"; wineserver -k >/dev/null 2>&1' EXIT
wineserver -k >/dev/null 2>&1 || true
sleep 1
remove_service  # an earlier run's, which would take the events over

note "the usage"
vcmd /?
[ $rc -eq 0 ] || fail "/? exited with $rc"
grep -q '^VesperonCmd /list' <<<"$out" || fail "/? does not list /list"
vcmd -HELP
[ $rc -eq 0 ] && grep -q '^VesperonCmd /import FILE' <<<"$out" || fail "-HELP gave no usage"

note "/list: every pattern kind and its next run"
# Ranges start in 2030, so that the next runs do not depend on today. The dates are in the
# regional formats of a new prefix (United States). "secret" is scrambled as the editor stores it.
printf '%s\r\n' \
    '[Action1]' 'Title=Daily' 'Behavior=2' 'StartTime=10:30:00 PM' 'RPStartDate=1/1/2030' \
    'RPRecurrenceType=0' 'RPInterval=1' \
    '[Action2]' 'Title=Every weekday' 'Behavior=4' 'StartTime=6:00:00 PM' 'RPStartDate=1/5/2030' \
    'RPRecurrenceType=1' 'RPInterval=0' 'RPDayOfWeekMask=62' \
    '[Action3]' 'Title=Every 2 weeks on Monday' 'Behavior=8' 'StartTime=7:15:00 AM' \
    'RPStartDate=1/7/2030' 'RPRecurrenceType=1' 'RPInterval=2' 'RPDayOfWeekMask=2' \
    '[Action4]' 'Title=Day 31 monthly' 'Behavior=1' 'StartTime=11:00:00 PM' 'RPStartDate=2/1/2030' \
    'RPRecurrenceType=2' 'RPInterval=1' 'RPDayOfMonth=31' \
    '[Action5]' 'Title=Last weekend day of every 2 months' 'Behavior=9' 'StartTime=9:00:00 PM' \
    'RPStartDate=1/1/2030' 'RPRecurrenceType=3' 'RPInterval=2' 'RPInstance=4' 'RPDayOfWeekMask=65' \
    '[Action6]' 'Title=Yearly 29 February' 'Behavior=10' 'StartTime=8:00:00 PM' \
    'RPStartDate=3/1/2030' 'RPRecurrenceType=5' 'RPMonthOfYear=1' 'RPDayOfMonth=29' \
    '[Action7]' 'Title=Once' 'Behavior=0' 'StartTime=1:02:03 PM' 'RPStartDate=1/1/2030' \
    'RPRecurrenceType=7' 'RPOnceDate=5/5/2030' \
    '[Action8]' 'Title=Disabled' 'Behavior=3' 'StartTime=10:00:00 PM' 'EnableThisEvent=0' \
    'RPStartDate=1/1/2030' 'RPRecurrenceType=0' 'RPInterval=1' \
    '[Action9]' 'Title=Ended' 'Behavior=7' 'StartTime=10:00:00 PM' 'RPStartDate=1/1/2020' \
    'RPEndType=2' 'RPEndDate=1/1/2021' 'RPRecurrenceType=0' 'RPInterval=1' \
    '[Settings]' 'NotAnEvent=1' \
    '[ProtectedAction]' 'Title=Protected' 'Behavior=6' 'StartTime=11:45:00 PM' \
    'EnablePasswordProtection=1' 'Password=35F832E03E83BF' 'RPStartDate=1/1/2030' \
    'RPRecurrenceType=0' 'RPInterval=1' >"$config"
T=$'\t'
expected="Section${T}Title${T}Action${T}Time${T}Frequency${T}Enabled${T}Next run
Action1${T}Daily${T}Power Off Safely${T}10:30:00 PM${T}Daily${T}yes${T}2030-01-01 22:30:00
Action2${T}Every weekday${T}Shutdown Safely${T}6:00:00 PM${T}Weekly${T}yes${T}2030-01-07 18:00:00
Action3${T}Every 2 weeks on Monday${T}Shutdown By Force${T}7:15:00 AM${T}Weekly${T}yes${T}2030-01-07 07:15:00
Action4${T}Day 31 monthly${T}Log Off Safely${T}11:00:00 PM${T}Monthly${T}yes${T}2030-02-28 23:00:00
Action5${T}Last weekend day of every 2 months${T}Hibernate${T}9:00:00 PM${T}MonthNth${T}yes${T}2030-01-27 21:00:00
Action6${T}Yearly 29 February${T}Suspend${T}8:00:00 PM${T}Yearly${T}yes${T}2031-02-28 20:00:00
Action7${T}Once${T}Do Nothing${T}1:02:03 PM${T}Once${T}yes${T}2030-05-05 13:02:03
Action8${T}Disabled${T}Reboot Safely${T}10:00:00 PM${T}Daily${T}no${T}never
Action9${T}Ended${T}Reboot By Force${T}10:00:00 PM${T}Daily${T}yes${T}never
ProtectedAction${T}Protected${T}Power Off By Force${T}11:45:00 PM${T}Daily${T}yes${T}2030-01-01 23:45:00"
vcmd /list
[ $rc -eq 0 ] || fail "/list exited with $rc"
[ "$out" = "$expected" ] || fail "/list gave:
$out
--- expected:
$expected"
vcmd /next
[ $rc -eq 0 ] && [ "$out" = "$(sed -n 2p <<<"$expected")" ] || fail "/next gave $rc: $out"

note "errors: their exit codes and messages, and the event file unchanged byte for byte"
cp "$config" "$state/cli-e2e-before.ini"
check_error() {  # check_error CODE MESSAGE ARGS...
    local code=$1 message=$2
    shift 2
    vcmd "$@"
    [ $rc -eq "$code" ] || fail "$* exited with $rc, not $code"
    [ "$(head -1 <<<"$err")" = "$message" ] || fail "$* said: $err"
    [ -z "$out" ] || fail "$* wrote to standard output"
    cmp -s "$config" "$state/cli-e2e-before.ini" || fail "$* changed the event file"
}
check_error 1 "Malformed duration for /in: abc" /in abc
[ "$(sed -n 2p <<<"$err")" = "Try VesperonCmd /help" ] || fail "no hint after a usage error"
check_error 1 "Unknown action for /action: 11" /in 10 /action 11
check_error 1 "Unknown switch: /frob" /list /frob
check_error 2 "No such event: NoSuchEvent" /delete NoSuchEvent
check_error 2 "No such event: Settings" /disable Settings
check_error 3 "Event ProtectedAction is protected: give its password with /password." \
    /delete ProtectedAction
check_error 3 "Wrong password for event ProtectedAction." /disable ProtectedAction /password Secret
missing="$state/no-such-file.ini"
rm -f "$missing"
check_error 4 "The file $(winpath "$missing") can't be read: No such file or directory" \
    /import "$(winpath "$missing")"
chmod a-w "$config"
vcmd /disable Action1
chmod u+w "$config"
[ $rc -eq 4 ] || fail "/disable of a read-only event file exited with $rc"
grep -q "^The event file .*Config.INI can't be written: " <<<"$err" || fail "read-only: $err"
cmp -s "$config" "$state/cli-e2e-before.ini" || fail "the read-only event file was changed"
echo "read-only event file: $err"

note "a change while neither program runs is written, and says so"
vcmd /disable Action1
[ $rc -eq 0 ] || fail "/disable exited with $rc"
grep -q "Neither Vesperon nor its service runs" <<<"$err" || fail "no notice: $err"
vcmd /list
grep -q "^Action1${T}Daily${T}.*${T}no${T}never\$" <<<"$out" || fail "Action1 was not disabled: $out"
vcmd /delete ProtectedAction /password secret
[ $rc -eq 0 ] || fail "/delete with the password exited with $rc: $err"
grep -q ProtectedAction "$config" && fail "ProtectedAction was not deleted"

note "/export, and /import of 1,000 events"
vcmd /export "$(winpath "$state/cli-e2e-export.ini")"
[ $rc -eq 0 ] || fail "/export exited with $rc: $err"
[ "$(grep -c '^\[' "$state/cli-e2e-export.ini")" -eq 9 ] || fail "/export did not write the 9 events"
grep -q Settings "$state/cli-e2e-export.ini" && fail "/export wrote a section that is no event"
big="$state/cli-e2e-1000.ini"
for i in $(seq 1 1000); do
    printf '[Action%d]\r\nTitle=Imported %d\r\nBehavior=4\r\nStartTime=11:30:00 PM\r\nRPStartDate=1/1/2030\r\nRPRecurrenceType=0\r\nRPInterval=1\r\n' "$i" "$i"
done >"$big"
t0=$(date +%s%N)
vcmd /import "$(winpath "$big")"
t1=$(date +%s%N)
[ $rc -eq 0 ] || fail "/import of 1,000 events exited with $rc: $err"
[ "$(wc -l <<<"$out")" -eq 1000 ] || fail "/import did not print 1,000 names"
# The 9 events hold Action1..Action9: the imported ones follow as Action10..Action1009.
[ "$(head -1 <<<"$out")" = Action10 ] && [ "$(tail -1 <<<"$out")" = Action1009 ] ||
    fail "the imported events were named $(head -1 <<<"$out") .. $(tail -1 <<<"$out")"
echo "FIGURE: /import of 1,000 events took $(((t1 - t0) / 1000000)) ms, the start of VesperonCmd under Wine included"
vcmd /import "$(winpath "$state/cli-e2e-export.ini")" /replace
[ $rc -eq 0 ] || fail "/import /replace exited with $rc: $err"
vcmd /list
[ "$(wc -l <<<"$out")" -eq 10 ] || fail "/import /replace did not leave exactly the 9 events: $out"

note "the running desktop program re-reads a changed file and re-arms"
rm -f "$config" "$config.done"
start=$(wine "$eventtool" "$(winpath "$config")" Action1 "Enabled from the command line" 14 2 3 | tr -d '\r')
vcmd /disable Action1
run_in_desktop "$desktop_exe"
sleep 5
vcmd /enable Action1
[ $rc -eq 0 ] || fail "/enable exited with $rc: $err"
[ -z "$err" ] || fail "/enable with the desktop program running said: $err"
window "Countdown Time Left: 3 s" 25 || fail "the enabled event was not counted down (due $start)"
for _ in $(seq 1 100); do [ "$(requests 2)" -ge 1 ] && break; sleep 0.1; done
[ "$(requests 2)" -eq 1 ] || fail "the enabled event's request was not recorded once"

note "/run through the desktop program's countdown"
# Due in half an hour: the run is now, with the event's own countdown, not stretched to its start
# time, and its scheduled occurrence of today stays to be carried out.
wine "$eventtool" "$(winpath "$config")" Action2 "Run from the command line" 1800 8 3 >/dev/null
vcmd /run action2
[ $rc -eq 0 ] || fail "/run exited with $rc: $err"
window "Countdown Time Left: 3 s" 15 || fail "/run showed no countdown of 3 s"
for _ in $(seq 1 100); do [ "$(requests 8)" -ge 1 ] && break; sleep 0.1; done
[ "$(requests 8)" -eq 1 ] || fail "/run's request was not recorded once"
grep -qw Action2 "$config.done" 2>/dev/null && fail "/run recorded the scheduled occurrence: $(cat "$config.done")"
vcmd /run NoSuchEvent
[ $rc -eq 2 ] || fail "/run NoSuchEvent exited with $rc"

note "the running desktop program sees a change written by another hand"
# As a change from another session, whose VesperonCmd can't reach the window, is seen.
wine "$eventtool" "$(winpath "$config")" Action3 "Written by another hand" 12 2 3 >/dev/null
before=$(requests 2)
window "Countdown Time Left: 3 s" 25 || fail "the event written by another hand was not counted down"
for _ in $(seq 1 100); do [ "$(requests 2)" -gt "$before" ] && break; sleep 0.1; done
[ "$(requests 2)" -eq $((before + 1)) ] || fail "the event written by another hand was not carried out once"

failed_later=""
quick_timer_runs() {  # quick_timer_runs WHO: /in 20s /action 2 /countdown 3 is carried out once
    local before t0 section
    before=$(requests 2)
    t0=$(date +%s)
    vcmd /in 20s /action 2 /countdown 3
    [ $rc -eq 0 ] || fail "/in exited with $rc: $err"
    [ -z "$err" ] || fail "/in with $1 running said: $err"
    section=$(cut -f1 <<<"$out")
    grep -q "^$section${T}Quick timer: Power Off Safely${T}" <<<"$out" || fail "/in printed: $out"
    for _ in $(seq 1 400); do [ "$(requests 2)" -gt "$before" ] && break; sleep 0.1; done
    echo "FIGURE: the quick timer's request ($1) was recorded after $(($(date +%s) - t0)) s"
    sleep 3
    [ "$(requests 2)" -eq $((before + 1)) ] || fail "the quick timer ($1) was not carried out once"
    vcmd /list
    # Checked on, and reported at the end, so that the rest still runs.
    grep -q "^$section${T}" <<<"$out" && failed_later+="the quick timer ($1) is still listed; "
    note "/in 10m, then /cancel ($1)"
    vcmd /in 10m
    section=$(cut -f1 <<<"$out")
    [ $rc -eq 0 ] && [ -n "$section" ] || fail "/in 10m exited with $rc: $err"
    vcmd /cancel
    [ $rc -eq 0 ] && grep -qx "$section" <<<"$out" || fail "/cancel exited with $rc and printed: $out"
    vcmd /list
    grep -q "^$section${T}" <<<"$out" && fail "the cancelled quick timer is still listed"
    sleep 2
    [ "$(requests 2)" -eq $((before + 1)) ] || fail "a cancelled quick timer made a request"
}
note "a quick timer while the desktop program runs"
quick_timer_runs "the desktop program"

note "/cancel aborts a countdown on screen"
before=$(requests 2)
vcmd /in 2s /countdown 8
[ $rc -eq 0 ] || fail "/in 2s exited with $rc: $err"
window "Countdown Time Left" 15 || fail "the quick timer showed no countdown"
vcmd /cancel
[ $rc -eq 0 ] || fail "/cancel exited with $rc: $err"
sleep 12
[ "$(requests 2)" -eq "$before" ] || fail "the countdown was not aborted by /cancel"
grep -q "has aborted the shutdown action" "$log" || fail "the abort is not in the log"
wineserver -k >/dev/null 2>&1 || true
sleep 1

note "/run with no program running carries the event out at once"
vcmd /run Action2
[ $rc -eq 0 ] || fail "/run exited with $rc: $err"
[ "$(requests 8)" -eq 2 ] || fail "/run without the desktop program made no request"

note "a quick timer while only the service runs"
# Services take their environment from the system's when the prefix boots (set above).
wineserver -k >/dev/null 2>&1
sleep 1
wine cmd /c "ping -n 300 127.0.0.1 >nul" >/dev/null 2>&1 &
sleep 2
remove_service
rm -f "$service_log"
timeout 60 wine "$service_exe" /INSTALL /SILENT >/dev/null 2>&1 || fail "the service did not install"
wine sc start ServiceVesperon >/dev/null 2>&1 || fail "the service did not start"
for _ in $(seq 1 150); do
    grep -qF "Power requests are simulated: they are appended to $VESPERON_SIMULATE_POWER" \
        "$service_log" 2>/dev/null && break
    sleep 0.1
done
grep -qF "Power requests are simulated: they are appended to $VESPERON_SIMULATE_POWER" \
    "$service_log" 2>/dev/null || { remove_service; fail "the service does not simulate power requests"; }
quick_timer_runs "only the service"
remove_service
wineserver -k >/dev/null 2>&1

rm -f "$config" "$config.done"
[ -z "$failed_later" ] || fail "$failed_later"
echo "PASS"
