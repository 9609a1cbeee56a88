#!/usr/bin/env bash
# The end of the desktop program under Wine, as a user or Windows asks for it: started in a virtual
# desktop with 200 events armed, it is asked to end by the tray menu's Exit command or by the end
# of the session, 20 times in a row, then 6 times more with a "Debug Server" window that never
# answers. Each end must come within 15 s, with exit code 0, no crash and no thread left running
# (exit_rounds.exe checks and measures them). Skipped (77) when the events, due 15 minutes on,
# would fall on the next day.
# Usage (through tests/wine/run-script.sh): exit_e2e.sh WIN_BUILD_DIR
# Power requests are simulated into a file of this test's own; the events are due after the runs.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.bash"  # state, winpath, require_built
win=${1:?usage: exit_e2e.sh WIN_BUILD_DIR}
win=$(cd "$win" && pwd)
power="$state/exit-e2e-power-requests.log"
export VESPERON_SIMULATE_POWER="$(winpath "$power")"
exe="$win/Vesperon/Bin/Vesperon.exe"
log="$win/Vesperon/Bin/Log/Vesperon.exe.log"
config="$win/Vesperon/Config/Config.INI"
rounds="$win/tests/exit_rounds.exe"
require_built "$exe" "$rounds"
trap 'wineserver -k >/dev/null 2>&1' EXIT
mkdir -p "$(dirname "$log")" "$(dirname "$config")"
rm -f "$log" "$config"
: >"$power"
wineserver -k >/dev/null 2>&1 || true
sleep 1

# The lines of FILE past the first SHOWN, printed; sets shown to the count printed so far.
shown=0
show_new() {
    local lines
    [ -f "$1" ] || return 0
    lines=$(tr -d '\r' <"$1" 2>/dev/null | wc -l)
    [ "$lines" -gt "$shown" ] && tr -d '\r' <"$1" | sed -n "$((shown + 1)),${lines}p"
    shown=$lines
}

# run LIMIT COUNT [--viewer]: the rounds, in a virtual desktop (whose taskbar holds the tray
# icon), given LIMIT seconds in all; each round's line is printed as it comes. Exits 77 when the
# rounds were skipped.
run() {
    local out="$state/exit-e2e-$2${3:-}.txt"
    rm -f "$out"
    timeout "$1" wine explorer "/desktop=vesperon-exit-e2e,1024x768" "$rounds" \
        "$(winpath "$exe")" "$(winpath "$config")" "$(winpath "$log")" "$2" "$(winpath "$out")" \
        ${3:+"$3"} >>"$state/exit-e2e.log" 2>&1 &
    local pid=$!
    shown=0
    while kill -0 "$pid" 2>/dev/null; do
        show_new "$out"
        sleep 2
    done
    wait "$pid"
    show_new "$out"
    # The desktop of this run goes with its programs before the next run makes its own.
    wineserver -k >/dev/null 2>&1 || true
    sleep 1
    if tr -d '\r' <"$out" 2>/dev/null | grep -qx "SKIP"; then
        rm -f "$config" "$config.done"
        exit 77
    fi
    tr -d '\r' <"$out" 2>/dev/null | grep -qx "PASS"
}

# ctest gives the whole script 900 s.
echo "== 20 ends with 200 events armed"
run 400 20 || { echo "FAIL: an end failed"; tail -20 "$log"; exit 1; }
echo "== 6 ends with a \"Debug Server\" window that never answers"
run 150 6 --viewer || { echo "FAIL: an end failed with the viewer"; tail -20 "$log"; exit 1; }
[ ! -s "$power" ] || { echo "FAIL: a power request was recorded"; cat "$power"; exit 1; }
wineserver -k >/dev/null 2>&1 || true
rm -f "$config" "$config.done"
echo "PASS"
