# The editor's Conditions page with every group on, at 96 and at 144 DPI (150 %): the page must
# fit the editor, its texts whole.
root_dir=$OUT/.conditions
mkdir -p "$root_dir/Bin" "$root_dir/Config"
cp "$WIN_BUILD/tests/show_editor.exe" "$root_dir/Bin/"
printf '%s\r\n' '[Action1]' 'Title=Power off after the export' 'Behavior=2' \
    'StartTime=11:30:00 PM' 'EnableThisEvent=1' 'CondEffectiveDuration=4' \
    'CondEnableCheckCPUIdle=1' 'CondCPUIdleLevel=8' 'CondCPUIdleDuration=10' 'CondCPUIdleUnit=1' \
    'CondEnableCheckCPUBusy=1' 'CondCPUBusyLevel=90' 'CondCPUBusyDuration=5' 'CondCPUBusyUnit=1' \
    'CondEnableCheckUserIdle=1' 'CondUserIdleDuration=20' 'CondEnableCheckNetIdle=1' \
    'CondNetIdleLevel=1000000' 'CondNetIdleDuration=1440' 'CondEnableCheckProcess=1' \
    'CondProcessName=export.exe; render.exe' >"$root_dir/Config/Config.INI"
exe=$root_dir/Bin/show_editor.exe
desktop "$exe" editor Action1 1 1
wait_window Vesperon >/dev/null
sleep 2
shoot editor-conditions-all
finish
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
desktop "$exe" editor Action1 1 1
wait_window Vesperon >/dev/null
sleep 2
shoot editor-conditions-all-144dpi
finish
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
rm -rf "$root_dir"
