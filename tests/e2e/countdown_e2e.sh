#!/usr/bin/env bash
# A countdown cut short is carried out by the service, once: with the service installed and
# running, the desktop program counts an event down from 30 s; 5 s into the count the program is
# ended (killed, as a crash or a log-off ends it, with no chance to tidy up); the service takes
# over, finds the occurrence begun and not done, and carries it out at once, a single time. The
# event's ToDo item (a script that adds a line to a file) was opened by the count: the service does
# not open it again.
# Usage (through tests/wine/run-script.sh): countdown_e2e.sh WIN_BUILD_DIR
# Power requests are simulated; the script aborts before any event falls due unless the running
# service reports that it simulates them into the fixture's file.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.bash"  # state, winpath, require_built
win=${1:?usage: countdown_e2e.sh WIN_BUILD_DIR}
power=${VESPERON_SIMULATE_POWER_UNIX:?the Wine fixture sets VESPERON_SIMULATE_POWER_UNIX}

name=ServiceVesperon
bin="$win/Vesperon/Bin"
service="$bin/VesperonServiceApplication.exe"
desktopexe="$bin/Vesperon.exe"
log="$bin/Log/VesperonServiceApplication.exe.log"
desktoplog="$bin/Log/Vesperon.exe.log"
config="$win/Vesperon/Config/Config.INI"
control="$win/tests/service_control.exe"
eventtool="$win/tests/service_e2e_event.exe"
winwait="$win/tests/winwait.exe"
envkey='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

require_built "$service" "$desktopexe" "$control" "$eventtool" "$winwait"
mkdir -p "$bin/Log" "$(dirname "$config")"

note() { echo "--- $*"; }
registered() { wine "$control" state "$name" >/dev/null 2>&1; }
remove_service() {
    for _ in $(seq 1 20); do
        st=$(wine "$control" state "$name" 2>/dev/null | head -1)
        [ -z "$st" ] || grep -q STOPPED <<<"$st" && break
        wine sc stop "$name" >/dev/null 2>&1
        sleep 0.5
    done
    registered && timeout 60 wine "$service" /UNINSTALL /SILENT >/dev/null 2>&1
    for _ in $(seq 1 20); do
        registered || return 0
        sleep 0.5
    done
    echo "FAIL: the service \"$name\" could not be removed"
    exit 1
}
cleanup() {
    wine taskkill /F /IM Vesperon.exe >/dev/null 2>&1
    remove_service
    rm -f "$config" "$config.done" "$log" "$desktoplog" "$todo" "$opened"
}
# The system environment's switch reaches every program the prefix starts later, over the one a
# script gives its own: it goes with this test.
finish() {
    cleanup
    wine reg delete "$envkey" /v VESPERON_SIMULATE_POWER /f >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1
}
fail() {
    echo "FAIL: $*"
    echo "--- service log:"
    tr -d '\r' <"$log" 2>/dev/null
    echo "--- desktop log:"
    tr -d '\r' <"$desktoplog" 2>/dev/null
    echo "--- record:"
    cat "$config.done" 2>/dev/null
    finish
    exit 1
}
count_in() {
    local n
    n=$(grep -cF -- "$2" "$1" 2>/dev/null)
    echo "${n:-0}"
}
wait_until() {
    local limit=$(($1 * 10))
    shift
    for _ in $(seq 1 "$limit"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
reaches() { [ "$(count_in "$1" "$2")" -ge "$3" ]; }
todo="$win/countdown-e2e-todo.cmd"
opened="$win/countdown-e2e-opened.txt"
desktop="vesperon-countdown-e2e"
run_in_desktop() { wine explorer "/desktop=$desktop,1024x768" "$@" >>"$state/countdown-e2e.log" 2>&1 & }
# window PREFIX SECS: true when a visible window whose title begins with PREFIX appears in time.
window() {
    local out="$state/countdown-winwait.txt" secs=$2
    rm -f "$out"
    run_in_desktop "$winwait" "$1" "$secs" "$(winpath "$out")"
    for _ in $(seq 1 $(((secs + 6) * 10))); do [ -s "$out" ] && return 0; sleep 0.1; done
    return 1
}

STOP_DESKTOP="Stop timer threads when user starts Vesperon program."
ARM="Start/restart timer threads when user closes Vesperon Program, user changes the shutdown events or it changes to the next date."
REQUEST="2 ExitWindowsEx 8"

note "clean start, service installed and running"
wine reg add "$envkey" /v VESPERON_SIMULATE_POWER /t REG_SZ /d "$VESPERON_SIMULATE_POWER" /f \
    >/dev/null 2>&1 || fail "could not write the system environment"
wineserver -k >/dev/null 2>&1
sleep 1
wine cmd /c "ping -n 900 127.0.0.1 >nul" >/dev/null 2>&1 &
sleep 2
cleanup
power_before=$(count_in "$power" "$REQUEST")
timeout 60 wine "$service" /INSTALL /SILENT >/dev/null 2>&1 || fail "/INSTALL /SILENT failed"
wine sc start "$name" >/dev/null 2>&1 || wine net start "$name" >/dev/null 2>&1 ||
    fail "the control manager could not start the service"
wait_until 15 reaches "$log" "Start Vesperon Service Application" 1 || fail "the worker did not start"
[ "$(count_in "$log" "Power requests are simulated: they are appended to $VESPERON_SIMULATE_POWER")" -eq 1 ] ||
    fail "the running service does not simulate power requests; no event may fall due"
wait_until 5 reaches "$log" "$ARM" 1 || fail "the first cycle did not arm"

note "the desktop program counts an event down from 30 s"
printf '@echo opened>>%s\r\n' "$(winpath "$opened")" >"$todo"
start=$(wine "$eventtool" "$(winpath "$config")" Action1 "E2E cut short" 15 2 30 ToDoNum=1 \
    "ToDo1=$(winpath "$todo")" | tr -d '\r')
[ -n "$start" ] || fail "could not write the event file"
run_in_desktop "$desktopexe"
wait_until 15 reaches "$log" "$STOP_DESKTOP" 1 || fail "the service did not stand back for the desktop program"
window "Countdown Time Left: " 30 || fail "the countdown dialog did not show"
# The count is announced its length ahead of the start (15 s away): the program is ended once
# the start has passed, so the service takes the count over as one cut short.
sleep 17
[ "$(count_in "$power" "$REQUEST")" -eq "$power_before" ] || fail "a request before the count ended"
grep -qF "begun " "$config.done" || fail "the record does not say the count has begun"
grep -qF "opened " "$config.done" || fail "the record does not say the count opened its ToDo items"
wait_until 10 reaches "$opened" "opened" 1 || fail "the count did not open its ToDo item"

note "the program is ended 17 s into the count; the service carries the event out, once"
arms=$(count_in "$log" "$ARM")
wine taskkill /F /IM Vesperon.exe >/dev/null 2>&1 || fail "the desktop program could not be ended"
wait_until 15 reaches "$log" "$ARM" $((arms + 1)) || fail "the service did not take over"
wait_until 15 reaches "$power" "$REQUEST" $((power_before + 1)) ||
    fail "the service did not carry out the count that was cut short"
[ "$(count_in "$log" "The countdown of task [E2E cut short] was cut short: it is armed again.")" -eq 1 ] ||
    fail "the service did not log that it armed the count cut short"
# Past the moment the count would have ended, and after a re-scan: still once.
touch "$config"
sleep 35
[ "$(count_in "$power" "$REQUEST")" -eq $((power_before + 1)) ] || fail "the event was carried out more than once"
grep -qF "Computer Power Off Safely at time: $start" "$log" || fail "the action is not in the service's log"
[ "$(count_in "$log" "The ToDo items of task [E2E cut short] were opened by its countdown already")" -eq 1 ] ||
    fail "the service did not say it left the ToDo items alone"
[ "$(count_in "$opened" "opened")" -eq 1 ] || fail "the ToDo item was opened again"

finish
echo "PASS: countdown cut short, carried out by the service once"
