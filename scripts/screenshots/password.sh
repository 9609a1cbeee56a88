# The password prompt with a few characters typed.
desktop "$WIN_BUILD/tests/show_editor.exe" password secret
wait_window "Please enter the password" >/dev/null
shoot password
