#!/usr/bin/env bash
# The desktop program end to end under Wine, as a user meets it: started in a virtual desktop it
# stays hidden with its tray icon; a due event is announced, counted down from 3 s in the
# countdown dialog and carried out at its start time; a second copy ends at once; real key
# presses of the global hot keys reach it through the input system; the tray menu's Exit ends it.
# Usage (through tests/wine/run-script.sh): desktop_e2e.sh WIN_BUILD_DIR
# Power requests are simulated into a file of this test's own.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.bash"  # state, winpath, require_built
win=${1:?usage: desktop_e2e.sh WIN_BUILD_DIR}
win=$(cd "$win" && pwd)
: "${VESPERON_SIMULATE_POWER_UNIX:?the Wine fixture sets VESPERON_SIMULATE_POWER_UNIX}"
# A simulation file of this test's own, so that the other tests' counts stay theirs.
power="$state/desktop-e2e-power-requests.log"
export VESPERON_SIMULATE_POWER="$(winpath "$power")"
bin="$win/Vesperon/Bin"
exe="$bin/Vesperon.exe"
log="$bin/Log/Vesperon.exe.log"
config="$win/Vesperon/Config/Config.INI"
eventtool="$win/tests/service_e2e_event.exe"
winwait="$win/tests/winwait.exe"
require_built "$exe" "$eventtool" "$winwait"
command -v xdotool >/dev/null || { echo "FAIL: xdotool is missing (scripts/install-deps.sh)"; exit 1; }
# The program of this build only: another checkout's tests may run theirs at the same time.
running="$(printf '%s' "$exe" | sed 's/[][\\.*^$+?(){}|]/\\&/g')"
fail() { echo "FAIL: $*"; echo "--- log"; cat "$log" 2>/dev/null; echo "--- power"; cat "$power" 2>/dev/null; exit 1; }
# A failing check ends the prefix too: a Wine process left behind would hold the test's output
# open and keep the test running until its time-out.
trap 'wineserver -k >/dev/null 2>&1' EXIT
desktop="vesperon-e2e"
run_in_desktop() { wine explorer "/desktop=$desktop,1024x768" "$@" >>"$state/desktop-e2e.log" 2>&1 & }
# window PREFIX SECS: true when a visible window whose title begins with PREFIX appears in time;
# window --class SECS CLASS: the same for a window of that class. Its rectangle is left in
# $state/winwait.txt.
window() {
    local out="$state/winwait.txt" secs=$2
    rm -f "$out"
    if [ "$1" = --class ]; then
        run_in_desktop "$winwait" --class "$3" "$secs" "$(winpath "$out")"
    else
        run_in_desktop "$winwait" "$1" "$secs" "$(winpath "$out")"
    fi
    for _ in $(seq 1 $(((secs + 6) * 10))); do [ -s "$out" ] && return 0; sleep 0.1; done
    return 1
}
requests() { grep -c "^$1 " "$power" 2>/dev/null || true; }

mkdir -p "$bin/Log" "$(dirname "$config")"
rm -f "$log" "$config"
: >"$power"
wineserver -k >/dev/null 2>&1 || true
sleep 1

echo "== the program starts hidden, with its tray icon"
start=$(wine "$eventtool" "$(winpath "$config")" Action1 "Power off in 12 s" 12 2 3 | tr -d '\r')
run_in_desktop "$exe"
# The countdown shows from 3 s before the start time: watched for from now on, while the checks
# of the start-up take their time.
countdown="$state/countdown.txt"
rm -f "$countdown"
run_in_desktop "$winwait" "Countdown Time Left: 3 s" 40 "$(winpath "$countdown")"
deskwin=""
for _ in $(seq 1 100); do
    deskwin=$(xdotool search --onlyvisible --name "$desktop - Wine desktop" 2>/dev/null | head -1)
    [ -n "$deskwin" ] && break
    sleep 0.1
done
[ -n "$deskwin" ] || fail "the virtual desktop did not appear"
sleep 3
if window "Vesperon" 1; then fail "the main window is shown at start"; fi
pgrep -f "$running" >/dev/null || fail "Vesperon.exe is not running"

echo "== the event due at $start counts down from 3 s and is carried out"
for _ in $(seq 1 460); do [ -s "$countdown" ] && break; sleep 0.1; done
[ -s "$countdown" ] || fail "the countdown dialog did not show 'Countdown Time Left: 3 s'"
for _ in $(seq 1 100); do [ "$(requests 2)" -ge 1 ] && break; sleep 0.1; done
[ "$(requests 2)" -eq 1 ] || fail "the event's power request was not recorded once"
grep -q "Create Thread of task \[Power off in 12 s\]" "$log" || fail "no timer thread in the log"
grep -q "Computer will Power Off Safely after 3 s" "$log" || fail "the count's history is not in the log"
grep -q "Computer Power Off Safely at time: $start" "$log" || fail "the power action is not in the log"
# The countdown ends at the start time: the request is made within a second of it.
late=$(date -d "$start 1 second" +"%-I:%M:%S %p")
grep -Eq " ($start|$late) Computer Power Off Safely at time: $start" "$log" ||
    fail "the power action was not taken within a second of $start"

echo "== a second copy ends at once"
t0=$(date +%s)
timeout 20 wine "$exe" >/dev/null 2>&1 || true
[ $(( $(date +%s) - t0 )) -lt 15 ] || fail "the second copy did not end"
[ "$(pgrep -fc "$running")" -ge 1 ] || fail "the first copy ended too"


echo "== real key presses of the hot keys"
# Hot keys reach a Wine program while the X focus is on its desktop.
xdotool windowfocus --sync "$deskwin" 2>/dev/null || xdotool windowfocus "$deskwin"
eval "$(xdotool getwindowgeometry --shell "$deskwin")"
xdotool mousemove $((X + 500)) $((Y + 300))
sleep 0.5
xdotool key super+alt+p
xdotool key ctrl+super+s
xdotool key ctrl+alt+super+p
sleep 2
[ "$(requests 2)" -eq 2 ] || fail "Alt+Win+P did not request a safe power off"
[ "$(requests 8)" -eq 1 ] || fail "Ctrl+Win+S did not request a forced shutdown"
[ "$(wc -l <"$power")" -eq 3 ] || fail "Ctrl+Alt+Win+P requested something"

echo "== the tray menu's Exit ends the program"
# The tray icon is the first slot at the right end of the desktop's taskbar. Wine may take the
# first click after the keys above to focus its desktop, so the menu is tried again a few times.
for _ in 1 2 3; do
    xdotool mousemove $((X + 1010)) $((Y + 754)); sleep 0.3
    xdotool mousemove $((X + 1013)) $((Y + 757)); sleep 0.5
    xdotool click 3; sleep 1
    command -v import >/dev/null && import -window "$deskwin" "$state/desktop-e2e-tray-menu.png"
    # Exit is the menu's last item.
    if window --class 3 "#32768"; then
        read -r _ mx my mw mh < <(tr -d '\r' <"$state/winwait.txt")
        xdotool mousemove $((X + mx + 28)) $((Y + my + mh - 14)); sleep 0.3
        xdotool mousemove $((X + mx + 30)) $((Y + my + mh - 12)); sleep 0.3
        xdotool click 1
    fi
    for _ in $(seq 1 50); do pgrep -f "$running" >/dev/null || break; sleep 0.1; done
    pgrep -f "$running" >/dev/null || break
    xdotool key Escape
done
pgrep -f "$running" >/dev/null && fail "the program did not end from the tray menu"
# Nothing of the count is logged twice at the end.
[ "$(grep -c "Computer will Power Off Safely after 3 s" "$log")" -eq 1 ] || fail "the history was logged twice"
wineserver -k >/dev/null 2>&1 || true
rm -f "$config"
echo "PASS"
