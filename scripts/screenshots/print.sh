# The print preview of 60 events (some disabled) on page 1 and on page 2, and the print settings
# dialog.
events=$OUT/.print-events.ini
: >"$events"
for i in $(seq 1 60); do
    printf '[Action%d]\r\nTitle=Nightly job %02d\r\nBehavior=%d\r\nStartTime=22:%02d:00\r\nRPRecurrenceType=%d\r\n' \
        "$i" "$i" $((i % 10 + 1)) $((i % 60)) $((i % 8)) >>"$events"
    [ $((i % 7)) = 3 ] && printf 'EnableThisEvent=0\r\n' >>"$events"
done
helper=$WIN_BUILD/tests/print_events.exe
winevents="Z:$(tr / '\\' <<<"$events")"
desktop "$helper" preview "$winevents"
id=$(wait_window Preview)
shoot print-preview
desk=$(xdotool search --name "shots - Wine desktop" | head -1)
xdotool windowfocus --sync "$desk" 2>/dev/null || true
xdotool key space  # the focus starts on Next, the first enabled button
sleep 0.5
shoot print-preview-page2
finish
desktop "$helper" settings "$winevents"
wait_window "Print Settings" >/dev/null
shoot print-settings
rm -f "$events"
