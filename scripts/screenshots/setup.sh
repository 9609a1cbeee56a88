# The setup program's first page (nothing is installed: the snippet ends before Next).
setup=$(ls "$WIN_BUILD"/Vesperon-*-setup.exe | head -1)
desktop "$setup"
wait_window "Vesperon " >/dev/null
shoot setup-welcome
