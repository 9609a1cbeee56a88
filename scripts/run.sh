#!/usr/bin/env bash
# Installs what is missing, builds the Windows programs (not the tests) and starts Vesperon
# under Wine from the build's Vesperon/Bin folder, in a Wine virtual desktop of 1024x768 so that
# its tray icon, menus and windows have a taskbar and frames. Power requests are simulated: each is
# appended to BUILD_DIR/power-requests.log instead of being made. Usage: scripts/run.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-run}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build "$build" --target Vesperon VesperonServiceApplication VesperonCmd
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
power="$build/power-requests.log"
export VESPERON_SIMULATE_POWER="Z:$(printf '%s' "$power" | tr '/' '\\')"
if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting Xvfb on :77"
    Xvfb :77 -nolisten tcp >/dev/null 2>&1 &
    export DISPLAY=:77
    sleep 1
fi
# No Mono or Gecko: their installers would wait for an answer on a display nobody may see.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -d "$WINEPREFIX" ] || wine wineboot -i >/dev/null 2>&1
. "$root/scripts/wine-prefix.sh"
wine_caption_font || true
bin="$build/Vesperon/Bin"
echo "Starting $bin/Vesperon.exe in the Wine desktop \"Vesperon\" (power requests go to $power)."
echo "It starts hidden: double-click its icon at the right end of the desktop's taskbar, or"
echo "right-click it for its menu (Exit ends the program)."
exec wine explorer /desktop=Vesperon,1024x768 "$bin/Vesperon.exe"
