#!/usr/bin/env bash
# The end of the desktop program under Wine, as a user or Windows asks for it: started in a virtual
# desktop with 200 events armed, it is asked to end by the tray menu's Exit command or by the end
# of the session, 20 times in a row, then 6 times more with a "Debug Server" window that never
# answers. Each end must come within 15 s, with exit code 0, no crash and no thread left running
# (exit_rounds.exe checks and measures them).
# Usage (through tests/wine/run-script.sh): exit_e2e.sh WIN_BUILD_DIR
# Power requests are simulated into a file of this test's own; the events are due hours later.
set -u
win=${1:?usage: exit_e2e.sh WIN_BUILD_DIR}
win=$(cd "$win" && pwd)
state=${VESPERON_WINE_STATE:?run through tests/wine/run-script.sh}
: "${VESPERON_SIMULATE_POWER:?the Wine fixture sets VESPERON_SIMULATE_POWER}"
power="$state/exit-e2e-power-requests.log"
export VESPERON_SIMULATE_POWER="Z:$(printf '%s' "$power" | tr '/' '\\')"
exe="$win/Vesperon/Bin/Vesperon.exe"
log="$win/Vesperon/Bin/Log/Vesperon.exe.log"
config="$win/Vesperon/Config/Config.INI"
rounds="$win/tests/exit_rounds.exe"
for f in "$exe" "$rounds"; do
    [ -f "$f" ] || { echo "FAIL: $f has not been built"; exit 1; }
done
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
trap 'wineserver -k >/dev/null 2>&1' EXIT
mkdir -p "$(dirname "$log")" "$(dirname "$config")"
rm -f "$log" "$config"
: >"$power"
wineserver -k >/dev/null 2>&1 || true
sleep 1

# run COUNT [--viewer]: the rounds, in a virtual desktop (whose taskbar holds the tray icon).
run() {
    local out="$state/exit-e2e-$1${2:-}.txt"
    rm -f "$out"
    timeout 900 wine explorer "/desktop=vesperon-exit-e2e,1024x768" "$rounds" "$(winpath "$exe")" \
        "$(winpath "$config")" "$(winpath "$log")" "$1" "$(winpath "$out")" ${2:+"$2"} \
        >>"$state/exit-e2e.log" 2>&1
    tr -d '\r' <"$out" 2>/dev/null
    # The desktop of this run goes with its programs before the next run makes its own.
    wineserver -k >/dev/null 2>&1 || true
    sleep 1
    tr -d '\r' <"$out" 2>/dev/null | grep -qx "PASS"
}

echo "== 20 ends with 200 events armed"
run 20 || { echo "FAIL: an end failed"; tail -20 "$log"; exit 1; }
echo "== 6 ends with a \"Debug Server\" window that never answers"
run 6 --viewer || { echo "FAIL: an end failed with the viewer"; tail -20 "$log"; exit 1; }
[ ! -s "$power" ] || { echo "FAIL: a power request was recorded"; cat "$power"; exit 1; }
wineserver -k >/dev/null 2>&1 || true
rm -f "$config" "$config.done"
echo "PASS"
