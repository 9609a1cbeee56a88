#pragma once
// The product's addresses and slogan, shown by the about box and opened from the main window.

inline constexpr const char kProductHomePageUrl[] = "https://www.travenic.example/vesperon/";
inline constexpr const char kTechSupportMailAddress[] = "support@travenic.example";
inline constexpr const char kProductSlogan[] = "Vesperon, my work partner.";
