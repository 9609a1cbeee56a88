#pragma once
// What the countdown dialog decides at each tick, and the lines of its history.

#include <string>
#include <vector>

#include "platform/DateTime.h"

struct TCountdownTick {
    std::string Caption;  // "Countdown Time Left: N s"
    bool Act = false;     // the power action is due now
};

// The tick at Now of a count of CountdownSeconds started at StartedAt: the seconds left in the
// caption (negative for a negative count), and Act once the whole seconds elapsed reach the count.
TCountdownTick CountdownTick(int CountdownSeconds, TDateTime StartedAt, TDateTime Now);

// One history line: the standard date-time text of Now, a blank and Text unchanged; empty when
// Text holds nothing but blanks and control characters (then no line is added).
std::string HistoryLine(const std::string& Text, TDateTime Now);

// "Computer will " + Behavior + " after " + Seconds + " s".
std::string CountdownPlanText(const std::string& Behavior, int Seconds);

// The log entry of the lines of Lines from index From on, joined by CR LF.
std::string JoinHistory(const std::vector<std::string>& Lines, std::size_t From);
