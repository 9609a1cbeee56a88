#!/usr/bin/env bash
# The quick timer end to end under Wine, with real input: the tray menu's first item opens the
# dialog; "in 1 minute" with a countdown of 3 s shows the countdown and requests the power off
# once, at about 60 s, and the event file is left as it was; a second timer is cancelled from the
# tray menu and leaves the user's event byte for byte as it was; a timer set before the program
# exits is carried out by the service, once, and its section goes.
# Usage (through tests/wine/run-script.sh): quick_e2e.sh WIN_BUILD_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.bash"  # state, winpath, require_built
win=${1:?usage: quick_e2e.sh WIN_BUILD_DIR}
win=$(cd "$win" && pwd)
state=$(cd "$state" && pwd)  # the service's working folder is not this one
power="$state/quick-e2e-power-requests.log"
export VESPERON_SIMULATE_POWER="$(winpath "$power")"
bin="$win/Vesperon/Bin"
exe="$bin/Vesperon.exe"
log="$bin/Log/Vesperon.exe.log"
config="$win/Vesperon/Config/Config.INI"
winwait="$win/tests/winwait.exe"
require_built "$exe" "$winwait"
command -v xdotool >/dev/null || { echo "FAIL: xdotool is missing (scripts/install-deps.sh)"; exit 1; }
# The program of this build only: another checkout's tests may run theirs at the same time.
running="$(printf '%s' "$exe" | sed 's/[][\\.*^$+?(){}|]/\\&/g')"
service=ServiceVesperon
svc="$bin/VesperonServiceApplication.exe"
svclog="$bin/Log/VesperonServiceApplication.exe.log"
envkey='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
remove_service() {
    wine sc stop "$service" >/dev/null 2>&1
    sleep 1
    timeout 60 wine "$svc" /UNINSTALL /SILENT >/dev/null 2>&1
}
# The prefix's system environment reaches every program Wine starts (the service's only way to
# it): the switch goes there for this test, and back to what it was at the end.
saved_switch=$(wine reg query "$envkey" /v VESPERON_SIMULATE_POWER 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *VESPERON_SIMULATE_POWER *REG_SZ *//p')
restore_switch() {
    if [ -n "$saved_switch" ]; then
        wine reg add "$envkey" /v VESPERON_SIMULATE_POWER /t REG_SZ /d "$saved_switch" /f
    else
        wine reg delete "$envkey" /v VESPERON_SIMULATE_POWER /f
    fi >/dev/null 2>&1
}
fail() {
    echo "FAIL: $*"; echo "--- log"; cat "$log" 2>/dev/null; echo "--- config"; cat "$config"
    echo "--- service log"; cat "$svclog" 2>/dev/null
    echo "--- power"; cat "$power" 2>/dev/null
    [ -n "${installed:-}" ] && remove_service
    restore_switch
    wineserver -k >/dev/null 2>&1; exit 1
}
desktop="vesperon-quick-e2e"
run_in_desktop() { wine explorer "/desktop=$desktop,1024x768" "$@" >>"$state/quick-e2e.log" 2>&1 & }
# window PREFIX SECS / window --class SECS CLASS: true when such a visible window appears in
# time; its rectangle ("hwnd x y w h") is left in $state/winwait.txt.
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
click_at() {
    xdotool mousemove $((X + $1 - 2)) $((Y + $2 - 2)); sleep 0.3
    xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3
    xdotool click "${3:-1}"
}
# tray_menu: opens the tray menu; its rectangle is left in mx my mw mh.
tray_menu() {
    for _ in 1 2 3; do
        click_at 1013 757 3; sleep 1
        if window --class 3 "#32768"; then
            read -r _ mx my mw mh < <(tr -d '\r' <"$state/winwait.txt")
            return 0
        fi
        xdotool key Escape
    done
    return 1
}
# tray_item N: opens the tray menu and clicks its Nth item (items are about 19 pixels high
# below a 3-pixel border). Wine may take a first click to focus its desktop: tried again.
tray_item() {
    tray_menu || return 1
    [ -n "${shot:-}" ] && command -v import >/dev/null && import -window "$deskwin" "$state/quick-e2e-tray-menu.png"
    click_at $((mx + 40)) $((my + 3 + 19 * ($1 - 1) + 9))
}
# set_timer: in 1 minute with a countdown of 3 s, through the dialog with real keys.
# dialog: waits for the quick-timer dialog and gives it the keyboard (a click on its caption);
# its rectangle is left in dx dy dw dh.
dialog() {
    window "Shut down in" 10 || fail "the quick-timer dialog did not open"
    read -r _ dx dy dw dh < <(tr -d '\r' <"$state/winwait.txt")
    sleep 0.5
    click_at $((60 + dx)) $((10 + dy))
}
press_ok() { click_at $((-160 + dx + dw)) $((-22 + dy + dh)); }
set_timer() {
    dialog
    xdotool type --delay 100 "1"        # the minutes have the focus, selected
    xdotool key alt+c; sleep 0.3        # the countdown, selected
    xdotool type --delay 100 "3"
    sleep 1.5
}

user_events=$'[Action1]\r\nTitle=Evening backup\r\nBehavior=3\r\nStartTime=23:59:00\r\nRPRecurrenceType=0\r\nRPStartDate=1/1/2020\r\n'
mkdir -p "$bin/Log" "$(dirname "$config")"
rm -f "$log" "$config" "$config.done"
printf '%s' "$user_events" >"$config"
original="$state/quick-e2e-user-events.ini"
cp "$config" "$original"
: >"$power"
wine reg add "$envkey" /v VESPERON_SIMULATE_POWER /t REG_SZ /d "$VESPERON_SIMULATE_POWER" /f \
    >/dev/null 2>&1 || fail "could not write the system environment"
wineserver -k >/dev/null 2>&1 || true
sleep 1

echo "== the program starts hidden, with its tray icon"
run_in_desktop "$exe"
deskwin=""
for _ in $(seq 1 100); do
    deskwin=$(xdotool search --onlyvisible --name "$desktop - Wine desktop" 2>/dev/null | head -1)
    [ -n "$deskwin" ] && break
    sleep 0.1
done
[ -n "$deskwin" ] || fail "the virtual desktop did not appear"
eval "$(xdotool getwindowgeometry --shell "$deskwin")"
# The start-up balloon covers the tray icon until it goes.
sleep 14

echo "== the tray menu's first item opens the dialog; in 1 minute, countdown 3 s"
shot=1 tray_item 1 || fail "the tray menu did not open"
set_timer
command -v import >/dev/null && import -window "$deskwin" "$state/quick-e2e-dialog.png"
xdotool key Return
set_at=$(date +%s)
sleep 2
window "Shut down in" 1 && fail "OK did not close the dialog"
grep -q "^QuickTimer=1" "$config" || fail "no quick timer in the event file"
grep -q "^CountDownTime=3" "$config" || fail "the countdown typed is not the timer's"
grep -q "^Title=Quick timer: Power Off Safely" "$config" || fail "the quick timer's title"

echo "== the countdown shows at about 60 s and the power off is requested once"
window "Countdown Time Left: 3 s" 90 || fail "the countdown dialog did not show"
for _ in $(seq 1 100); do [ "$(requests 2)" -ge 1 ] && break; sleep 0.1; done
took=$(( $(date +%s) - set_at ))
[ "$(requests 2)" -eq 1 ] || fail "the power off was not requested once"
[ "$took" -ge 55 ] && [ "$took" -le 75 ] || fail "the request came after $took s, not about 60 s"
echo "   requested $took s after OK"
sleep 2
cmp -s "$config" "$original" || fail "the event file still holds the quick timer"
[ "$(wc -l <"$power")" -eq 1 ] || fail "more than one request"

echo "== a second timer, cancelled from the tray menu"
tray_item 1 || fail "the tray menu did not open"
dialog
press_ok
sleep 2
grep -q "^QuickTimer=1" "$config" || fail "no second quick timer in the event file"
tray_item 2 || fail "the tray menu did not open"
sleep 2
cmp -s "$config" "$original" || fail "Cancel quick timer left the file changed"
grep -q "Stop Thread of task \[Quick timer: Power Off Safely\]" "$log" ||
    fail "the cancelled timer's thread did not stop"

echo "== Escape creates nothing"
tray_item 1 || fail "the tray menu did not open"
dialog
xdotool key Escape
sleep 1
cmp -s "$config" "$original" || fail "Escape created a timer"
[ "$(wc -l <"$power")" -eq 1 ] || fail "a request was made after the first"

echo "== a timer set before the program exits is carried out by the service"
wineserver -k >/dev/null 2>&1
sleep 1
wine cmd /c "ping -n 900 127.0.0.1 >nul" >/dev/null 2>&1 &
sleep 2
rm -f "$svclog"
timeout 60 wine "$svc" /INSTALL /SILENT >/dev/null 2>&1 || fail "the service could not be installed"
installed=1
wine sc start "$service" >/dev/null 2>&1 || wine net start "$service" >/dev/null 2>&1 ||
    fail "the service could not be started"
for _ in $(seq 1 150); do grep -q "Start Vesperon Service Application" "$svclog" 2>/dev/null && break; sleep 0.1; done
grep -qF "Power requests are simulated: they are appended to $VESPERON_SIMULATE_POWER" "$svclog" ||
    fail "the service does not simulate power requests into this test's file"
run_in_desktop "$exe"
sleep 14
tray_item 1 || fail "the tray menu did not open"
set_timer
press_ok
sleep 2
grep -q "^QuickTimer=1" "$config" || fail "no quick timer in the event file"
set_at=$(date +%s)
tray_menu || fail "the tray menu did not open"
click_at $((mx + 30)) $((my + mh - 12))  # Exit, the last item
for _ in $(seq 1 100); do pgrep -f "$running" >/dev/null || break; sleep 0.1; done
pgrep -f "$running" >/dev/null && fail "the program did not exit"
for _ in $(seq 1 900); do [ "$(requests 2)" -ge 2 ] && break; sleep 0.1; done
took=$(( $(date +%s) - set_at ))
[ "$(requests 2)" -eq 2 ] || fail "the service did not carry the quick timer out"
[ "$took" -le 75 ] || fail "the service's request came after $took s"
echo "   the service requested it $took s after it was set"
grep -q "Create Thread of task \[Quick timer: Power Off Safely\]" "$svclog" ||
    fail "the service armed no quick timer"
sleep 3
cmp -s "$config" "$original" || fail "the service left the quick timer in the event file"
[ "$(requests 2)" -eq 2 ] || fail "the quick timer was carried out more than once"
remove_service
restore_switch
wineserver -k >/dev/null 2>&1 || true
rm -f "$config" "$config.done"
echo "PASS"
