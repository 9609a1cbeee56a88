# The about box, opened from the main window's Help menu.
# One event, so that showing the main window opens no editor for a first event.
config=$WIN_BUILD/Vesperon/Config/Config.INI
mkdir -p "$(dirname "$config")"
[ -f "$config" ] && cp "$config" "$OUT/.Config.INI.saved"
printf '[Action1]\r\nTitle=Evening power off\r\nBehavior=2\r\nStartTime=22:30:00\r\n' >"$config"
desktop "$BIN/Vesperon.exe"
# The start-up balloon covers the tray icon until it goes (Wine shows it for about 10 s).
sleep 16
click 1013 757 1 2  # a double click on the tray icon shows the main window
wait_window Vesperon >/dev/null
click $((WX + 144)) $((WY + 31))  # the Help menu
xdotool key a                     # &About...
wait_window "About Vesperon" >/dev/null
shoot about
if [ -f "$OUT/.Config.INI.saved" ]; then mv "$OUT/.Config.INI.saved" "$config"; else rm -f "$config"; fi
