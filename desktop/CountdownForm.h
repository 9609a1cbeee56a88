#pragma once
// What the countdown dialog decides at each tick, and the lines of its history.

#include <deque>
#include <string>
#include <vector>

#include "engine/ShutdownEventUnit.h"
#include "platform/DateTime.h"

struct TCountdownTick {
    std::string Caption;  // "Countdown Time Left: N s"
    bool Act = false;     // the power action is due now
};

// The tick at Now of a count of CountdownSeconds started at StartedAt: the seconds left in the
// caption (negative for a negative count), and Act once the whole seconds elapsed reach the count.
TCountdownTick CountdownTick(int CountdownSeconds, TDateTime StartedAt, TDateTime Now);

// The seconds a count of Record started at StartedAt runs. The timer thread announces a count
// ahead of the start time by the countdown it knew, and the file may now hold a shorter one: the
// action never comes before the start time (a start more than an hour ahead is an earlier day's,
// counted after midnight). A run asked for now counts the event's countdown as it is.
int CountdownSecondsFor(const TRecNextActionToActivate& Record, TDateTime StartedAt, bool RunNow);

// One history line: the standard date-time text of Now, a blank and Text unchanged; empty when
// Text holds nothing but blanks and control characters (then no line is added).
std::string HistoryLine(const std::string& Text, TDateTime Now);

// "Computer will " + Behavior + " after " + Seconds + " s".
std::string CountdownPlanText(const std::string& Behavior, int Seconds);

// The log entry of the lines of Lines from index From on, joined by CR LF.
std::string JoinHistory(const std::vector<std::string>& Lines, std::size_t From);

// How a count ends. Action: the count reached zero (the action is taken unless the other
// program carried the occurrence out meanwhile); Abort and Postpone: the user ended it (Postpone
// once its quick timer is written, or with none when the other program carried the occurrence
// out meanwhile); all three record the occurrence as done. CutShort: the program
// ends during the count (exit, log-off), and the occurrence stays to be carried out by whichever
// program scans next. SystemEnd: the computer shuts down or restarts during the count (not a
// log-off); the occurrence is over, so that no program carries it out at once after the next start.
enum class TCountEnd { Action, Abort, Postpone, CutShort, SystemEnd };
// Whether the occurrence of a count that ends so is done.
inline bool IsCountEndDone(TCountEnd End) {
    return End != TCountEnd::CutShort;
}

// The events announced to the countdown: one counts, the others wait their turn, in the order
// they were announced, so that an event falling due during a count is counted after it. A count
// may be an extra run asked for now (VesperonCmd /run): it carries the event out without being
// one of its scheduled occurrences, so the record of those is left alone.
class TCountdownQueue {
  public:
    // Adds the announced Section; true when nothing counts, so that its count starts now.
    bool Add(const std::string& Section, bool RunNow = false);
    // Ends the running count: the section whose count starts next, or empty when none waits.
    std::string EndCount();
    bool Counting() const { return !m_counts.empty(); }
    // The section of the running count; empty when nothing counts.
    std::string Current() const { return Counting() ? m_counts.front().Section : std::string(); }
    // Whether the running count is an extra run asked for now.
    bool CurrentRunsNow() const { return Counting() && m_counts.front().RunNow; }
    // The sections waiting behind the running count.
    std::size_t Waiting() const { return Counting() ? m_counts.size() - 1 : 0; }

  private:
    struct TCount {
        std::string Section;
        bool RunNow;
    };
    std::deque<TCount> m_counts;
};

// --- Postpone ---------------------------------------------------------------------------------
// The choices of Postpone, in minutes, and the one preselected.
extern const int kPostponeMinutes[5];
extern const int kPostponeDefaultIndex;
// "10 minutes".
std::string PostponeItemText(int Minutes);
// The history line of a count postponed by User.
std::string PostponeHistoryText(const std::string& User, int Minutes);
// The dialog's text, in place of its usual one for the rest of a count, once a Postpone could
// not write its timer.
extern const char kPostponeFailedText[];
// The quick timer a count of Record postponed at Now creates: the same action, countdown and
// Abort, Minutes later (to the second); a postponed quick timer keeps its title.
TQuickTimer PostponedTimer(const TRecNextActionToActivate& Record, TDateTime Now, int Minutes);
