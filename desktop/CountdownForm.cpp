/*
 * Pure helpers behind the countdown dialog, with no window calls: the caption and due flag of each
 * tick, the length of a count, history and log text, the queue of announced sections, and the
 * Postpone choices with the quick timer a postpone writes. The dialog reads times from the clock
 * and passes them in.
 */
#include "desktop/CountdownForm.h"

#include <cmath>

#include "engine/ShutdownTimerThread.h"

TCountdownTick CountdownTick(int CountdownSeconds, TDateTime StartedAt, TDateTime Now) {
    // The difference is taken in whichever order keeps it non-negative, so a clock earlier than
    // StartedAt still counts up. With a count of 30 and 31 s elapsed, the caption reads "-1 s" and
    // Act is true.
    long long elapsed = Now >= StartedAt ? WholeSecondsBetween(StartedAt, Now)
                                         : WholeSecondsBetween(Now, StartedAt);
    TCountdownTick tick;
    tick.Caption = "Countdown Time Left: " +
                   std::to_string(static_cast<long long>(CountdownSeconds) - elapsed) + " s";
    tick.Act = static_cast<long long>(CountdownSeconds) <= elapsed;
    return tick;
}

int CountdownSecondsFor(const TRecNextActionToActivate& Record, TDateTime StartedAt, bool RunNow) {
    const int seconds = Record.iCountDownTime;
    if (RunNow || Record.dtStartTime <= 0 || TimeOf(StartedAt) >= Record.dtStartTime)
        return seconds;
    // Days are turned into seconds and rounded up. The 0.001 keeps a result a hair above a whole
    // second from adding one. A start time of 12:00:00 with StartedAt at 11:59:40 gives 20.
    const long long untilStart = static_cast<long long>(
        std::ceil((Record.dtStartTime - TimeOf(StartedAt)) * 86400.0 - 0.001));
    // The wait to the start time is used only if it is longer than the countdown and at most 3600
    // s. A countdown of 10 with 20 s to go counts 20.
    return untilStart > seconds && untilStart <= 3600 ? static_cast<int>(untilStart) : seconds;
}

std::string HistoryLine(const std::string& Text, TDateTime Now) {
    bool blank = true;
    for (unsigned char c : Text)
        if (c > ' ') {
            blank = false;
            break;
        }
    if (blank) return {};
    return DateTimeToStr(Now) + " " + Text;
}

std::string CountdownPlanText(const std::string& Behavior, int Seconds) {
    return "Computer will " + Behavior + " after " + std::to_string(Seconds) + " s";
}

std::string JoinHistory(const std::vector<std::string>& Lines, std::size_t From) {
    std::string text;
    for (std::size_t i = From; i < Lines.size(); ++i) {
        if (i > From) text += "\r\n";
        text += Lines[i];
    }
    return text;
}

bool TCountdownQueue::Add(const std::string& Section, bool RunNow) {
    m_counts.push_back({Section, RunNow});
    // True only when this section is now the sole entry.
    return m_counts.size() == 1;
}

std::string TCountdownQueue::EndCount() {
    // On an empty queue nothing is popped and the result is empty.
    if (!m_counts.empty()) m_counts.pop_front();
    return Current();
}

const int kPostponeMinutes[5] = {5, 10, 15, 30, 60};
const int kPostponeDefaultIndex = 1;

const char kPostponeFailedText[] =
    "The shutdown action can't be postponed: the event file can't be changed. The countdown goes "
    "on; use the Abort button to cancel the shutdown event.";

std::string PostponeItemText(int Minutes) {
    return std::to_string(Minutes) + " minutes";
}

std::string PostponeHistoryText(const std::string& User, int Minutes) {
    return User + " has postponed the shutdown action by " + std::to_string(Minutes) + " minutes.";
}

TQuickTimer PostponedTimer(const TRecNextActionToActivate& Record, TDateTime Now, int Minutes) {
    TQuickTimer timer;
    timer.iBehavior = Record.iBehavior;
    // Minutes become days (1440 per day), and the sum is rounded to a whole second.
    timer.dtRunAt = std::round((Now + Minutes / 1440.0) * 86400.0) / 86400.0;
    timer.iCountDownTime = Record.iCountDownTime;
    timer.bEnableAbort = Record.bEnableAbort;
    if (Record.bQuickTimer) timer.strTitle = Record.strFLDTitle;
    return timer;
}
