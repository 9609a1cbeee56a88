# The first start without an event file: showing the main window opens the editor for Action1,
# with the tray balloon that says so.
config=$WIN_BUILD/Vesperon/Config/Config.INI
mkdir -p "$(dirname "$config")"
[ -f "$config" ] && mv "$config" "$OUT/.Config.INI.first-start"
desktop "$BIN/Vesperon.exe"
# The start-up balloon covers the tray icon until it goes (Wine shows it for about 10 s).
sleep 16
click 1013 757 1 2  # a double click on the tray icon shows the main window
# The editor is a dialog of the hidden main window; give it time to show.
wait_window Vesperon 5 >/dev/null || sleep 2
shoot first-start-editor
finish
rm -f "$config"
[ -f "$OUT/.Config.INI.first-start" ] && mv "$OUT/.Config.INI.first-start" "$config"
true
