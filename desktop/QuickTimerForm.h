#pragma once
// What the quick-timer dialog decides, apart from its window: when the timer runs, the sentence
// that says what will happen, and the tray tip of an armed quick timer.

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
