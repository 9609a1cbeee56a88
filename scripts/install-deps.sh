#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root). Wine's X11 driver loads the
# X libraries named here at run time (input, cursors, screen modes, rendering); Wine only
# recommends them, and recommended packages are not installed.
set -eu
packages="git cmake ninja-build g++ make googletest libgtest-dev libgmock-dev clang-format
 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
 wine wine64 fonts-wine xvfb xauth xdotool imagemagick nsis
 libxi6 libxcursor1 libxrandr2 libxrender1 libxcomposite1 libxinerama1
 cups printer-driver-cups-pdf poppler-utils"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends $missing
fi
