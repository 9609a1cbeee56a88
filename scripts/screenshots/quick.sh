# The tray menu with its quick-timer items, the quick-timer dialog in both modes, and the
# countdown of a due event with Postpone.
config=$WIN_BUILD/Vesperon/Config/Config.INI
mkdir -p "$(dirname "$config")"
[ -f "$config" ] && cp "$config" "$OUT/.Config.INI.saved"
cat >"$config" <<INI
[Action1]
Title=Evening power off
Behavior=2
StartTime=22:30:00
RPRecurrenceType=0
RPStartDate=1/1/2020
INI
event=$WIN_BUILD/tests/service_e2e_event.exe
wine "$event" "Z:$(tr / '\\' <<<"$config")" Action2 "Countdown for the pictures" 75 0 60 >/dev/null
desktop "$BIN/Vesperon.exe"
# The start-up balloon covers the tray icon until it goes (Wine shows it for about 10 s).
sleep 16
click 500 300  # Wine takes the first click to focus its desktop
click 1013 757 3
shoot tray-menu-quick
click 890 575  # "Shut down in..."
wait_window "Shut down in" >/dev/null
sleep 1
click $((WX + 60)) $((WY + 10))  # the keys go to the dialog
click $((WX + 100)) $((WY + 62))  # the minutes
xdotool key ctrl+a BackSpace
xdotool type --delay 100 "45"
shoot quick-timer-in
click $((WX + 222)) $((WY + 70))  # "at": the time of day
sleep 0.3
shoot quick-timer-at
click $((WX + WW - 160)) $((WY + WH - 22))  # OK
sleep 1
click 1013 757 3
shoot tray-menu-armed
click 100 100  # closes the menu
wait_window "Countdown Time Left" 90 >/dev/null
sleep 1
shoot countdown-postpone
click $((WX + WW / 2 + 60)) $((WY + WH - 18))  # the Postpone choices
shoot countdown-postpone-choices
xdotool key Escape
# A Postpone whose timer can't be written: the dialog says so and the count goes on.
# (Root writes over a read-only file: the file is made immutable then.)
if [ "$(id -u)" = 0 ]; then chattr +i "$config"; else chmod a-w "$config"; fi
click $((WX + WW * 97 / 201)) $((WY + WH - 18))  # Postpone
sleep 1
shoot countdown-postpone-failed
if [ "$(id -u)" = 0 ]; then chattr -i "$config"; else chmod u+w "$config"; fi
if [ -f "$OUT/.Config.INI.saved" ]; then mv "$OUT/.Config.INI.saved" "$config"; else rm -f "$config"; fi
