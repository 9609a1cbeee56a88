# The about box, opened from the main window's Help menu.
desktop "$BIN/Vesperon.exe"
# The start-up balloon covers the tray icon until it goes (Wine shows it for about 10 s).
sleep 16
click 1013 757 1 2  # a double click on the tray icon shows the main window
wait_window Vesperon >/dev/null
click $((WX + 144)) $((WY + 31))  # the Help menu
xdotool key a                     # &About...
wait_window "About Vesperon" >/dev/null
shoot about
