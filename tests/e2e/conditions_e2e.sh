#!/usr/bin/env bash
# The activity conditions end to end under Wine, with real processes and real input:
# - desktop program: an event due now that waits for a program to end records nothing while the
#   program runs and its request within 2 s after it ends; an event that waits for nobody at the
#   computer for 1 minute records nothing while mouse input arrives every 20 s (SendInput) and
#   records its request about a minute after the input stops;
# - service: the same program-ended event carried out by the service.
# Usage (through tests/wine/run-script.sh): conditions_e2e.sh WIN_BUILD_DIR
# Power requests are simulated into a file of this test's own; the service part aborts before its
# event falls due unless the running service reports that it simulates them.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.bash"  # state, winpath, require_built
win=${1:?usage: conditions_e2e.sh WIN_BUILD_DIR}
power="$(cd "$state" && pwd)/conditions-e2e-power-requests.log"
export VESPERON_SIMULATE_POWER="$(winpath "$power")"
bin="$win/Vesperon/Bin"
desktop_exe="$bin/Vesperon.exe"
service_exe="$bin/VesperonServiceApplication.exe"
desktop_log="$bin/Log/Vesperon.exe.log"
service_log="$bin/Log/VesperonServiceApplication.exe.log"
config="$win/Vesperon/Config/Config.INI"
eventtool="$win/tests/service_e2e_event.exe"
control="$win/tests/service_control.exe"
sendinput="$win/tests/send_input.exe"
require_built "$desktop_exe" "$service_exe" "$eventtool" "$control" "$sendinput" \
    "$win/tests/idle_program.exe"
# The watched program: a copy of the idle helper under a name of its own.
job="$state/conditions-e2e/Export_Job.exe"
mkdir -p "$(dirname "$job")" "$bin/Log" "$(dirname "$config")"
cp "$win/tests/idle_program.exe" "$job"
name=ServiceVesperon
envkey='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

# Stops the service (the prefix's boot may still be starting it) and removes it; false when it stays.
remove_service() {
    wine "$control" state "$name" >/dev/null 2>&1 || return 0
    for _ in $(seq 1 20); do
        wine "$control" state "$name" 2>/dev/null | head -1 | grep -q STOPPED && break
        wine sc stop "$name" >/dev/null 2>&1
        sleep 0.5
    done
    wine "$control" state "$name" >/dev/null 2>&1 &&
        timeout 60 wine "$service_exe" /UNINSTALL /SILENT >/dev/null 2>&1
    for _ in $(seq 1 20); do
        wine "$control" state "$name" >/dev/null 2>&1 || return 0
        sleep 0.5
    done
    return 1
}
fail() {
    echo "FAIL: $*"
    for f in "$desktop_log" "$service_log" "$power"; do echo "--- $f"; tr -d '\r' <"$f" 2>/dev/null; done
    remove_service
    wineserver -k >/dev/null 2>&1
    exit 1
}
requests() { grep -c "^$1 " "$power" 2>/dev/null || true; }
now() { date +%s.%N; }
# seconds_since T: the seconds from T to now, with two decimals.
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
# at_most X LIMIT: true when X <= LIMIT.
at_most() { awk -v x="$1" -v l="$2" 'BEGIN { exit !(x <= l) }'; }
# wait_request BEHAVIOR COUNT SECONDS: true once COUNT requests of BEHAVIOR are recorded.
wait_request() {
    for _ in $(seq 1 $(($3 * 20))); do
        [ "$(requests "$1")" -ge "$2" ] && return 0
        sleep 0.05
    done
    return 1
}

rm -f "$desktop_log" "$service_log" "$config"
: >"$power"
wineserver -k >/dev/null 2>&1 || true
sleep 1

echo "== desktop program: a program ended, and nobody at the computer"
# Action1 (power off, 2) waits for Export_Job.exe, which runs for 15 s; Action2 (reboot, 3) waits
# for a minute without input. Both are due 3 s from now.
wine "$eventtool" "$(winpath "$config")" Action1 "Program ended" 3 2 0 \
    CondEnableCheckProcess=1 "CondProcessName=setup.exe; export_job.EXE" >/dev/null ||
    fail "could not write the event file"
wine "$eventtool" "$(winpath "$config")" Action2 "Nobody at the computer" 3 3 0 \
    CondEnableCheckUserIdle=1 CondUserIdleDuration=1 >/dev/null || fail "could not write the event file"
wine explorer /desktop=conditions-e2e,1024x768 "$desktop_exe" >>"$state/conditions-e2e.log" 2>&1 &
wine "$job" 15 >/dev/null 2>&1 &
job_pid=$!
# The input comes from within the program's desktop; explorer returns at once, the helper prints a
# line per move.
wine explorer /desktop=conditions-e2e,1024x768 "$sendinput" 4 20 >"$state/conditions-e2e-input.log" 2>&1 &
for _ in $(seq 1 100); do grep -q "Start Thread of task \[Program ended\]" "$desktop_log" 2>/dev/null && break; sleep 0.1; done
grep -q "Start Thread of task \[Nobody at the computer\]" "$desktop_log" || fail "the events were not armed"
wait "$job_pid"
ended=$(now)
[ "$(requests 2)" -eq 0 ] || fail "the program-ended event was carried out while the program ran"
wait_request 2 1 5 || fail "no request after the program ended"
after=$(seconds_since "$ended")
echo "program ended: its request was recorded $after s after the program's end"
at_most "$after" 2 || fail "the request came $after s after the program's end"

moves() { grep -c 'input' "$state/conditions-e2e-input.log" 2>/dev/null || true; }
for _ in $(seq 1 900); do [ "$(moves)" -ge 4 ] && break; sleep 0.1; done
last_input=$(now)
tr -d '\r' <"$state/conditions-e2e-input.log"
[ "$(grep -c 'input sent' "$state/conditions-e2e-input.log")" -eq 4 ] || fail "SendInput failed"
[ "$(requests 3)" -eq 0 ] || fail "the nobody-at-the-computer event was carried out during input"
sleep 50
[ "$(requests 3)" -eq 0 ] || fail "the nobody-at-the-computer event came before its minute"
wait_request 3 1 20 || fail "no request a minute after the input stopped"
echo "nobody at the computer: the request came $(seconds_since "$last_input") s after the last input"
grep -q "The conditions of Task Nobody at the computer are satisfied now!" "$desktop_log" ||
    fail "the satisfied line is missing"
wineserver -k >/dev/null 2>&1
sleep 1

echo "== service: a program ended"
rm -f "$config"
wine reg add "$envkey" /v VESPERON_SIMULATE_POWER /t REG_SZ /d "$VESPERON_SIMULATE_POWER" /f \
    >/dev/null 2>&1 || fail "could not write the system environment"
wineserver -k >/dev/null 2>&1
sleep 1
wine cmd /c "ping -n 300 127.0.0.1 >nul" >/dev/null 2>&1 &
sleep 2
# A service left installed by an earlier run goes first.
remove_service || fail "the service left by an earlier run could not be removed"
rm -f "$service_log"
timeout 60 wine "$service_exe" /INSTALL /SILENT >/dev/null 2>&1 || fail "/INSTALL failed"
wine sc start "$name" >/dev/null 2>&1 || fail "the service did not start"
for _ in $(seq 1 150); do grep -q "Start Vesperon Service Application" "$service_log" 2>/dev/null && break; sleep 0.1; done
grep -qF "Power requests are simulated: they are appended to $VESPERON_SIMULATE_POWER" "$service_log" ||
    fail "the running service does not simulate power requests into this test's file"
wine "$job" 12 >/dev/null 2>&1 &
job_pid=$!
sleep 1
wine "$eventtool" "$(winpath "$config")" Action3 "Service program ended" 3 4 0 \
    CondEnableCheckProcess=1 CondProcessName=EXPORT_JOB.exe >/dev/null || fail "could not write the event"
for _ in $(seq 1 100); do grep -q "Start Thread of task \[Service program ended\]" "$service_log" 2>/dev/null && break; sleep 0.1; done
grep -q "Start Thread of task \[Service program ended\]" "$service_log" || fail "the service did not arm the event"
wait "$job_pid"
ended=$(now)
[ "$(requests 4)" -eq 0 ] || fail "the service carried the event out while the program ran"
wait_request 4 1 5 || fail "the service made no request after the program ended"
after=$(seconds_since "$ended")
echo "service: the request was recorded $after s after the program's end"
at_most "$after" 2 || fail "the service's request came $after s after the end"
remove_service || fail "the service could not be stopped and removed"
[ "$(wc -l <"$power")" -eq 3 ] || fail "other requests were recorded: $(cat "$power")"
wineserver -k >/dev/null 2>&1
rm -f "$config" "$job"
echo "PASS"
