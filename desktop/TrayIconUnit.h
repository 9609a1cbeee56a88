#pragma once
// The texts the tray icon takes: the tip is cut to 64 characters ("..." after 61), a balloon's
// text to 255 and its title to 63.

#include <string>

constexpr unsigned kTrayIconId = 100;
constexpr unsigned kTrayIconMessage = 0x0400 + 1000;  // WM_USER + 1000
constexpr unsigned kBalloonTimeout = 3000;

// Text when it has at most 64 characters; else its first 61 characters and "...".
std::string CutTipText(const std::string& Text);
// The first Limit characters of Text.
std::string CutText(const std::string& Text, std::size_t Limit);
