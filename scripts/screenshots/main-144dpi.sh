# The main window and the countdown at 144 DPI (150 %): sizes must scale, texts must fit.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
config=$WIN_BUILD/Vesperon/Config/Config.INI
mkdir -p "$(dirname "$config")"
[ -f "$config" ] && cp "$config" "$OUT/.Config.INI.saved"
printf '[Action1]\r\nTitle=Evening power off\r\nBehavior=2\r\nStartTime=22:30:00\r\nRPRecurrenceType=1\r\n' >"$config"
wine "$WIN_BUILD/tests/service_e2e_event.exe" "Z:$(tr / '\\' <<<"$config")" Action2 "Countdown at 150 %" 30 0 30 >/dev/null
desktop "$BIN/Vesperon.exe"
sleep 16
click 1010 756 1 2
wait_window Vesperon
shoot main-window-144dpi
wait_window "Countdown Time Left" 40
sleep 1
shoot countdown-144dpi
if [ -f "$OUT/.Config.INI.saved" ]; then mv "$OUT/.Config.INI.saved" "$config"; else rm -f "$config"; fi
wineserver -k >/dev/null 2>&1 || true
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
