# Sourced by the scripts that show the program to a person (scripts/run.sh, scripts/screenshots.sh).
#
# wine_caption_font: puts the font Wine draws the caption buttons with (minimize, maximize, close)
# into the Fonts folder of $WINEPREFIX, once; without it the buttons show the letters "0 1 r".
# Debian's fonts-wine brings the font, but Wine takes it for the buttons only from the prefix.
# Returns 1, saying why, when the font is not installed.
wine_caption_font() {
    local font=/usr/share/wine/fonts/marlett.ttf fonts=$WINEPREFIX/drive_c/windows/Fonts
    [ -f "$fonts/marlett.ttf" ] && return 0
    if [ ! -f "$font" ]; then
        echo "$font is missing (fonts-wine, which scripts/install-deps.sh installs):" \
            "the caption buttons show letters" >&2
        return 1
    fi
    mkdir -p "$fonts" && cp "$font" "$fonts/"
}
