# The event editor's four pages on an event with some of everything, the first page of a new
# event, a disabled event, and a question OK asks.
root_dir=$OUT/.editor
mkdir -p "$root_dir/Bin" "$root_dir/Config"
cp "$WIN_BUILD/tests/show_editor.exe" "$root_dir/Bin/"
printf '%s\r\n' '[Action1]' 'Title=Back up the database, then power off' 'Behavior=6' \
    'StartTime=11:30:00 PM' 'EnableThisEvent=1' 'CountDownTime=30' 'EnableAbort=1' \
    'EnableSoundAlarm=1' 'SoundFile=C:\Windows\Media\chimes.wav' 'EnablePasswordProtection=1' \
    'CondEffectiveDuration=2' 'CondEnableCheckCPUIdle=1' 'CondCPUIdleLevel=15' \
    'CondCPUIdleDuration=10' 'CondCPUIdleUnit=1' 'CondEnableCheckCPUBusy=0' 'ToDoNum=3' \
    'ToDo1=C:\Tools\backup.bat' 'ToDo2=C:\Reports\daily.xlsx' 'ToDo3=C:\Tools\cleanup.exe' \
    >"$root_dir/Config/Config.INI"
# An event that reboots by force with no countdown to abort: OK asks first.
printf '%s\r\n' '[Action3]' 'Title=Reboot for the updates' 'Behavior=7' 'StartTime=11:45:00 PM' \
    'CountDownTime=0' 'EnableAbort=0' >>"$root_dir/Config/Config.INI"
exe=$root_dir/Bin/show_editor.exe
shot_page() {  # NAME SECTION EDIT_MODE PAGE [disable]
    local name=$1
    shift
    desktop "$exe" editor "$@"
    wait_window Vesperon >/dev/null
    shoot "$name"
    finish
}
shot_page editor-control-pc Action1 1 0
shot_page editor-conditions Action1 1 1
shot_page editor-todo Action1 1 2
shot_page editor-general Action1 1 3
shot_page editor-new-event Action2 0 0
shot_page editor-disabled Action1 1 1 disable
shot_page editor-disabled-control-pc Action1 1 0 disable
shot_page editor-disabled-general Action1 1 3 disable
desktop "$exe" editor Action3 1 0
wait_window Vesperon >/dev/null
xdotool key Return  # OK, the default button
sleep 2
shoot editor-warning
finish
rm -rf "$root_dir"
