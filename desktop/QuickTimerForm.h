#pragma once
// What the quick-timer dialog decides, apart from its window: when the timer runs, the sentence
// that says what will happen, the tray tip of an armed quick timer, and the action it offers
// first.

#include <string>

#include "platform/DateTime.h"

constexpr int kQuickTimerMinutesMax = 9999;
constexpr int kQuickTimerCountdownMax = 3600;

// The moment the timer runs: Now + Minutes, or the next AtTime (its time of day): today when it
// is still ahead, else tomorrow.
TDateTime QuickTimerMoment(bool InMinutes, int Minutes, TDateTime AtTime, TDateTime Now);

// "Power Off Safely at 11:41 PM (in 30 min)", the time in the user's short time format, with
// " tomorrow" after it when RunAt is on a later day.
std::string QuickTimerSummary(int Behavior, TDateTime RunAt, TDateTime Now);
// The tray tip of an armed quick timer: "Power Off Safely in 29 min".
std::string QuickTimerTip(int Behavior, TDateTime RunAt, TDateTime Now);
// The time left, in whole minutes rounded up ("1 min" in the last minute, never "0 min"), as
// "29 min" or, from an hour on, "1 h 30 min".
std::string QuickTimerLeft(TDateTime RunAt, TDateTime Now);

// Where the dialog keeps the action used last, under HKEY_CURRENT_USER: a DWORD "Behavior".
constexpr const char* kQuickTimerSettingsKey =
    "Software\\Travenic\\Vesperon\\2.0\\Vesperon\\QuickTimer";
// The action the dialog preselects: the one used last, kept across restarts; "Power Off Safely"
// when none was kept or what was kept is no action.
int LoadQuickTimerBehavior();
// Keeps Behavior as the action used last; a registry that can't be written keeps nothing.
void SaveQuickTimerBehavior(int Behavior);
