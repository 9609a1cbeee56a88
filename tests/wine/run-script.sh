#!/usr/bin/env bash
# Runs an end-to-end script with the Wine environment of setup.sh: run-script.sh STATE SCRIPT ARGS...
set -u
state=${1:?}
script=${2:?}
shift 2
if ! command -v wine >/dev/null 2>&1; then
    echo "SKIPPED: wine is not installed; $(basename "$script") not run"
    exit 77
fi
[ -f "$state/env" ] || { echo "SKIPPED: the Wine fixture (wine.setup) did not run"; exit 77; }
. "$state/env"
export VESPERON_WINE_STATE="$state"
# Every script starts without a power-simulation switch in the prefix's system environment, which
# Wine gives every program over the one it was started with: a script that set it for the
# service must not send the next script's requests to its file. Scripts that need it set it.
wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
    /v VESPERON_SIMULATE_POWER /f >/dev/null 2>&1 || true
wineserver -k >/dev/null 2>&1 || true
exec bash "$script" "$@"
