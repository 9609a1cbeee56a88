#!/usr/bin/env bash
# Sourced by the end-to-end scripts (not a test itself: cmake takes tests/e2e/*.sh as the tests).

# Each script runs in the Wine fixture of tests/wine/run-script.sh, whose folder is $state, and
# only with power requests simulated.
state=${VESPERON_WINE_STATE:?run through tests/wine/run-script.sh}
: "${VESPERON_SIMULATE_POWER:?the Wine fixture sets VESPERON_SIMULATE_POWER}"

# winpath PATH: the absolute Unix PATH as the programs under Wine name it.
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

# require_built FILE...: the test fails at once when one of the files has not been built.
require_built() {
    local file
    for file in "$@"; do
        [ -f "$file" ] || { echo "FAIL: $file has not been built"; exit 1; }
    done
}
