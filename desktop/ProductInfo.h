#pragma once
// The product's addresses, in one place: the home page and the author's feedback address that the
// Help and tray menus open, and the about box shows.

constexpr const char* kHomePageUrl = "https://www.travenic.com/vesperon/";
constexpr const char* kFeedbackMail = "feedback@travenic.com";
// The technical-support address and the slogan of the about box.
constexpr const char* kTechSupportMail = "support@travenic.com";
constexpr const char* kProductSlogan = "Vesperon, my work partner.";
