#!/usr/bin/env bash
# Printing the event list end to end: a private CUPS scheduler with a PDF printer (cups-pdf) is
# started for this test only, the events of a 60-event file are printed through the print dialog
# as the Print command does, and the PDF's text must hold every event once, the title and the
# page numbers; then they are printed again from the preview, which must stay open. Usage (through tests/wine/run-script.sh): print_e2e.sh WIN_BUILD_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.bash"  # state, winpath, require_built
win=${1:?usage: print_e2e.sh WIN_BUILD_DIR}
printer=$win/tests/print_events.exe
require_built "$printer"

skip() { echo "SKIPPED: $*; printing to PDF not tested"; exit 77; }
[ "$(id -u)" = 0 ] || skip "not root (the scheduler and the cups-pdf back end need root)"
for tool in cupsd lpadmin lpstat pdftotext; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing (apt-get install cups printer-driver-cups-pdf poppler-utils)"
done
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$ppd" ] && [ -x /usr/lib/cups/backend/cups-pdf ] || skip "printer-driver-cups-pdf is missing"

# cups-pdf writes to ~/PDF of the user who prints (its default configuration).
outdir="$(getent passwd "$(id -un)" | cut -d: -f6)/PDF"
# The scheduler runs its filters as the lp user, who must open the spooled job and the printer's
# PPD: the scheduler's state lies in a folder of its own under /tmp, which lp can enter, not in the
# build tree, whose parents may be closed to other users (a checkout in root's home folder or in
# a folder made by mktemp -d). It is removed at the end; its logs are kept in the build tree.
umask 022
cups=$(mktemp -d /tmp/vesperon-cups.XXXXXX) || { echo "FAIL: no folder for the scheduler under /tmp"; exit 1; }
chmod 0711 "$cups"
mkdir -p "$cups/etc/ppd" "$cups/spool/tmp" "$cups/cache" "$cups/run" "$cups/log"
cat >"$cups/cupsd.conf" <<EOF
Listen $cups/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
EOF
cat >"$cups/cups-files.conf" <<EOF
ServerRoot $cups/etc
RequestRoot $cups/spool
TempDir $cups/spool/tmp
CacheDir $cups/cache
StateDir $cups/run
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
User lp
Group lp
SystemGroup root
EOF
export CUPS_SERVER="$cups/cups.sock"  # lpadmin, lpstat and Wine's printing talk to this one only

cupsd_pid=""
pdfs=()
made_outdir=""
[ -d "$outdir" ] || made_outdir=1
cleanup() {
    if [ -n "$cupsd_pid" ]; then
        kill "$cupsd_pid" 2>/dev/null
        wait "$cupsd_pid" 2>/dev/null
    fi
    [ ${#pdfs[@]} -gt 0 ] && rm -f "${pdfs[@]}"
    [ -n "$made_outdir" ] && rmdir "$outdir" 2>/dev/null
    rm -rf "$state/cups-log"
    cp -r "$cups/log" "$state/cups-log" 2>/dev/null
    rm -rf "$cups"
}
trap cleanup EXIT
# A stopped test cleans up too (bash runs no EXIT trap on a signal it does not handle).
trap 'exit 143' TERM
trap 'exit 130' INT HUP
fail() {
    echo "FAIL: $*"
    [ -f "$cups/log/error_log" ] && tail -20 "$cups/log/error_log"
    exit 1
}

cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/log/cupsd.out" 2>&1 &
cupsd_pid=$!
for _ in $(seq 1 100); do
    lpstat -r 2>/dev/null | grep -q 'is running' && break
    kill -0 "$cupsd_pid" 2>/dev/null || { cat "$cups/log/cupsd.out"; fail "cupsd did not start"; }
    sleep 0.1
done
lpadmin -p VesperonPDF -v cups-pdf:/ -P "$ppd" -E 2>/dev/null || fail "lpadmin could not add the PDF printer"
lpadmin -d VesperonPDF || fail "lpadmin could not make the PDF printer the default"

events="$state/print-events.ini"
: >"$events"
for i in $(seq 1 60); do
    printf '[Action%d]\r\nTitle=Nightly job %02d\r\nBehavior=4\r\nStartTime=22:%02d:00\r\nRPRecurrenceType=0\r\n' \
        "$i" "$i" "$((i % 60))" >>"$events"
done
mkdir -p "$outdir"
marker="$state/print-e2e.marker"

# Runs the helper in MODE and reads the PDF it made into $text.
print_and_read() {
    touch "$marker"
    sleep 1  # a PDF of this run is newer than the marker even on coarse file times
    local out rc
    out=$(timeout 120 wine "$printer" "$1" "$(winpath "$events")" 2>&1)
    rc=$?
    echo "$out"
    [ "$rc" = 0 ] || fail "print_events $1 exited with $rc"
    pdf=""
    for _ in $(seq 1 300); do
        pdf=$(find "$outdir" -maxdepth 1 -name '*.pdf' -newer "$marker" 2>/dev/null | head -1)
        [ -n "$pdf" ] && [ -s "$pdf" ] && ! lpstat -o 2>/dev/null | grep -q . && break
        pdf=""
        sleep 0.1
    done
    [ -n "$pdf" ] || fail "no PDF appeared in $outdir within 30 seconds"
    pdfs+=("$pdf")
    echo "--- $pdf"
    text=$(pdftotext -layout "$pdf" -) || fail "pdftotext could not read $pdf"
}

count() { grep -o -w -- "$1" <<<"$text" | wc -l; }
errors=0
check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        echo "  \"$1\": expected $2, found $3"
        errors=$((errors + 1))
    fi
}
check_pages() {
    pages=$(grep -o 'Page [0-9]*/[0-9]*' <<<"$text" | head -1 | sed 's|.*/||')
    [ -n "$pages" ] && [ "$pages" -ge 2 ] || fail "no page numbers of at least two pages in the PDF"
    check "Created by Vesperon" "$pages" "$(count "Created by Vesperon")"
    for n in $(seq 1 "$pages"); do check "Page $n/$pages" 1 "$(count "Page $n/$pages")"; done
    check "dd/mm/yyyy date" "$pages" "$(grep -c "$(date +%d/%m/%Y)" <<<"$text")"
}

echo "--- Print: 60 events to the PDF printer"
print_and_read print
for i in $(seq 1 60); do
    check "Action$i" 1 "$(count "Action$i")"
    check "Nightly job $(printf %02d "$i")" 1 "$(count "Nightly job $(printf %02d "$i")")"
done
check_pages
[ "$errors" = 0 ] || fail "$errors texts of the PDF are not as printed"
echo "PASS: 60 events on $pages pages, each event once, title, date and page numbers on each"

echo "--- Print from the preview, which stays open"
print_and_read preview-print
check "Action60" 1 "$(count "Action60")"
check_pages
[ "$errors" = 0 ] || fail "$errors texts of the PDF printed from the preview are not as printed"
echo "PASS: printed from the preview on $pages pages; the preview stayed open"
