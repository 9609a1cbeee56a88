/*
 * Applies the tray icon's text limits, cutting the tip, balloon text and balloon title to size.
 */
#include "desktop/TrayIconUnit.h"

std::string CutTipText(const std::string& Text) {
    if (Text.size() <= 64) return Text;
    return Text.substr(0, 61) + "...";
}

std::string CutText(const std::string& Text, std::size_t Limit) {
    return Text.size() <= Limit ? Text : Text.substr(0, Limit);
}
