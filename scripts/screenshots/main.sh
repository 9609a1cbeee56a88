# The main window with events, its File and Shutdown PC menus, the tray menu, and the countdown.
config=$WIN_BUILD/Vesperon/Config/Config.INI
mkdir -p "$(dirname "$config")"
[ -f "$config" ] && cp "$config" "$OUT/.Config.INI.saved"
cat >"$config" <<INI
[Action1]
Title=Evening power off
Behavior=2
StartTime=22:30:00
RPRecurrenceType=1
[Action2]
Title=Lunch break log off (disabled)
Behavior=1
StartTime=12:00:00
RPRecurrenceType=0
EnableThisEvent=0
INI
event=$WIN_BUILD/tests/service_e2e_event.exe
wine "$event" "Z:$(tr / '\\' <<<"$config")" Action3 "Countdown for the pictures" 90 0 30 >/dev/null
desktop "$BIN/Vesperon.exe"
# The start-up balloon covers the tray icon until it goes (Wine shows it for about 10 s).
sleep 16
click 1013 757 1 2  # a double click on the tray icon shows the main window
wait_window Vesperon
shoot main-window
click $((WX + 20)) $((WY + 35))  # the File menu
shoot main-menu-file
xdotool key Escape Escape
click $((WX + 60)) $((WY + 35))  # the Shutdown PC menu
shoot main-menu-shutdown
xdotool key Escape Escape
click 1013 757 3
shoot tray-menu
click 100 100  # closes the menu
wait_window "Countdown Time Left" 60
sleep 1
shoot countdown
if [ -f "$OUT/.Config.INI.saved" ]; then mv "$OUT/.Config.INI.saved" "$config"; else rm -f "$config"; fi
