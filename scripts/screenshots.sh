#!/usr/bin/env bash
# Takes PNG pictures of the program's windows under Wine, for a person to look at.
#
#   scripts/screenshots.sh [-b WIN_BUILD_DIR] [-o OUT_DIR] [NAME...]
#
# WIN_BUILD_DIR is a MinGW-w64 build tree holding Vesperon/Bin and tests/ (default: build/win,
# the Windows sub-build of scripts/test.sh). Each NAME runs scripts/screenshots/NAME.sh (all of
# them when no NAME is given) in a Wine virtual desktop of 1024x768 on a private Xvfb display,
# with power requests simulated; the pictures land in OUT_DIR (default: WIN_BUILD_DIR/screenshots).
#
# A snippet is sourced with these at hand:
#   $WIN_BUILD, $BIN (the programs' folder), $OUT, $SHOTS_DIR (the snippets' folder)
#   desktop EXE [ARGS...]   starts EXE in the virtual desktop, in the background
#   wait_window PREFIX [SECS] waits until a window whose title begins with PREFIX is visible;
#                           sets WX WY WW WH (its rectangle in desktop coordinates)
#   click X Y [BUTTON] [COUNT] clicks at desktop coordinates (the tray icon is at 1013 757)
#   shoot NAME              saves the virtual desktop as OUT/NAME.png
#   finish                  ends every Wine program of the prefix (the next snippet starts afresh)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
WIN_BUILD=$root/build/win
OUT=""
while getopts "b:o:" opt; do
    case $opt in
        b) WIN_BUILD=$(cd "$OPTARG" && pwd) ;;
        o) OUT=$OPTARG ;;
        *) echo "usage: $0 [-b WIN_BUILD_DIR] [-o OUT_DIR] [NAME...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
OUT=${OUT:-$WIN_BUILD/screenshots}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
BIN=$WIN_BUILD/Vesperon/Bin
SHOTS_DIR=$root/scripts/screenshots
for tool in wine Xvfb xdotool import; do
    command -v $tool >/dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

state=$OUT/.wine
mkdir -p "$state"
display=""
for n in $(seq 150 199); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 $xvfb 2>/dev/null; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display for Xvfb" >&2; exit 1; }
export DISPLAY=$display WINEPREFIX=$state/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
power_log=$state/power-requests.log
export VESPERON_SIMULATE_POWER="Z:$(printf '%s' "$power_log" | tr '/' '\\')"
cleanup() { wineserver -k >/dev/null 2>&1 || true; kill $xvfb 2>/dev/null || true; }
trap cleanup EXIT
[ -d "$WINEPREFIX/drive_c" ] || wine wineboot -i >"$state/wineboot.log" 2>&1
. "$root/scripts/wine-prefix.sh"
wine_caption_font

desktop() {
    wine explorer /desktop=shots,1024x768 "$@" >>"$state/wine.log" 2>&1 &
    local id=""
    for _ in $(seq 1 200); do
        id=$(xdotool search --onlyvisible --name "shots - Wine desktop" 2>/dev/null | head -1) || true
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "the virtual desktop did not appear" >&2; return 1; }
    DESK=$id
    eval "$(xdotool getwindowgeometry --shell "$DESK" | sed 's/^/DESK_/')"
}
# Windows inside the virtual desktop are not X windows: a Wine helper finds them.
wait_window() {
    local line result=$state/winwait.txt
    rm -f "$result"
    wine explorer /desktop=shots,1024x768 "$WIN_BUILD/tests/winwait.exe" "$1" "${2:-20}" \
        "Z:$(tr / '\\' <<<"$result")" >>"$state/wine.log" 2>&1 &
    for _ in $(seq 1 $(( (${2:-20} + 5) * 10 ))); do [ -s "$result" ] && break; sleep 0.1; done
    [ -s "$result" ] || { echo "window '$1' did not appear within ${2:-20}s" >&2; return 1; }
    sleep 0.2
    line=$(tr -d '\r' <"$result")
    read -r WHWND WX WY WW WH <<<"$line"
    echo "$line"
}
# click X Y [BUTTON] [COUNT]: clicks at desktop coordinates.
click() {
    # Wine sees where the pointer is only after it has moved within the desktop: two moves.
    xdotool mousemove $((DESK_X + $1 - 2)) $((DESK_Y + $2 - 2))
    sleep 0.2
    xdotool mousemove $((DESK_X + $1)) $((DESK_Y + $2))
    sleep 0.4
    xdotool click --repeat "${4:-1}" --delay 80 "${3:-1}"
    sleep 0.6
}
shoot() {
    sleep 0.5
    import -display "$DISPLAY" -window "$DESK" "$OUT/$1.png"
    echo "$OUT/$1.png"
}
finish() { wineserver -k >/dev/null 2>&1 || true; sleep 0.5; }

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for f in "$SHOTS_DIR"/*.sh; do names+=("$(basename "$f" .sh)"); done
fi
status=0
for name in "${names[@]}"; do
    snippet=$SHOTS_DIR/$name.sh
    [ -f "$snippet" ] || { echo "no snippet $snippet" >&2; status=1; continue; }
    echo "== $name"
    if ! (set -e; . "$snippet"); then echo "snippet $name failed" >&2; status=1; fi
    finish
done
exit $status
