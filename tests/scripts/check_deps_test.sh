#!/usr/bin/env bash
# scripts/check-deps.sh on small checkouts of its own: it names the programs that scripts run in
# command position and that no declared package brings, and nothing else.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# check NAME EXPECTED_STATUS EXPECTED_PROGRAMS: runs the check on $work/NAME; the programs it
# names must be exactly EXPECTED_PROGRAMS (sorted, space-separated).
check() {
    local out status named
    out=$("$root/scripts/check-deps.sh" "$work/$1")
    status=$?
    named=$(sed -n 's/^  \([^ ]*\) (.*/\1/p' <<<"$out" | sort | tr '\n' ' ' | sed 's/ $//')
    [ "$status" = "$2" ] || fail "$1: exit status $status, not $2"$'\n'"$out"
    [ "$named" = "$3" ] || fail "$1: named \"$named\", not \"$3\""$'\n'"$out"
}
tree() {  # tree NAME PACKAGES: a checkout whose install-deps.sh declares PACKAGES
    mkdir -p "$work/$1/scripts" "$work/$1/tests"
    printf '#!/bin/sh\npackages="%s"\n' "$2" >"$work/$1/scripts/install-deps.sh"
}

# A program of an installed package counts only when that package is declared.
tree declared "poppler-utils"
cat >"$work/declared/tests/print.sh" <<'EOF'
pdftotext in.pdf - | grep -c x
xdotool key Escape
EOF
check declared 1 "xdotool"
tree all-declared "poppler-utils xdotool"
cp "$work/declared/tests/print.sh" "$work/all-declared/tests/"
check all-declared 0 ""

# Which words are commands: each vsp-run-N stands in command position (none is installed), no
# vsp-decoy-N does.
tree parse ""
cat >"$work/parse/tests/parse.sh" <<'EOF'
#!/bin/bash
vsp-run-1 arg # vsp-decoy-1
echo x | vsp-run-2 && vsp-run-3 || vsp-run-4; vsp-run-5 &
x="a $(vsp-run-6 "$(vsp-run-7)") b; vsp-decoy-2" y=`vsp-run-8`
diff <(vsp-run-9) /dev/null >vsp-decoy-3 2>&1 <vsp-decoy-4
if vsp-run-10; then ! vsp-run-11; elif (vsp-run-12); then { vsp-run-13; }; fi
while vsp-run-14 'vsp-decoy-5'; do echo vsp-decoy-6 \
    vsp-decoy-7; done
A=1 B="$(( 2 + 3 ))" vsp-run-15 --x=vsp-decoy-8 ${z:-vsp-decoy-9}
exec vsp-run-16
timeout -s KILL 5 vsp-run-17 || command -v vsp-run-18 || env A=1 vsp-run-19 || nice -n 5 vsp-run-20
for v in vsp-decoy-10 vsp-decoy-11; do :; done
case "$v" in
    vsp-decoy-12 | vsp-decoy-13) vsp-run-21 ;;
    *) vsp-run-22 ;;
esac
vsp-decoy-14() { vsp-run-23 "$@"; }
function vsp-decoy-15 { :; }
vsp-decoy-14 vsp-decoy-16; vsp-decoy-15
case $1 in vsp-decoy-17) vsp-run-24 ;; esac
cat <<END
vsp-decoy-18 $(vsp-run-25)
END
cat <<'END'
vsp-decoy-19 $(vsp-decoy-20)
END
EOF
mkdir -p "$work/parse/cmake"
cat >"$work/parse/cmake/tools.cmake" <<'EOF'
set(PREFIX vsp-run)
find_program(TOOL NAMES ${PREFIX}-26 vsp-decoy-21 REQUIRED)
find_program(SHELL_TOOL NAMES vsp-decoy-22 sh)
EOF
check parse 1 "$(printf 'vsp-run-%s\n' $(seq 1 26) | sort | tr '\n' ' ' | sed 's/ $//')"

[ "$failures" = 0 ] || exit 1
echo "PASS: the dependency check names exactly the programs run without a declared package"
