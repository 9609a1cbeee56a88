#include "desktop/CountdownForm.h"

#include <cmath>

#include "engine/ShutdownTimerThread.h"

TCountdownTick CountdownTick(int CountdownSeconds, TDateTime StartedAt, TDateTime Now) {
    long long elapsed = Now >= StartedAt ? WholeSecondsBetween(StartedAt, Now)
                                         : WholeSecondsBetween(Now, StartedAt);
    TCountdownTick tick;
    tick.Caption = "Countdown Time Left: " +
                   std::to_string(static_cast<long long>(CountdownSeconds) - elapsed) + " s";
    tick.Act = static_cast<long long>(CountdownSeconds) <= elapsed;
    return tick;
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

bool TCountdownQueue::Add(const std::string& Section) {
    m_sections.push_back(Section);
    return m_sections.size() == 1;
}

std::string TCountdownQueue::EndCount() {
    if (!m_sections.empty()) m_sections.pop_front();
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
    timer.dtRunAt = std::round((Now + Minutes / 1440.0) * 86400.0) / 86400.0;
    timer.iCountDownTime = Record.iCountDownTime;
    timer.bEnableAbort = Record.bEnableAbort;
    if (Record.bQuickTimer) timer.strTitle = Record.strFLDTitle;
    return timer;
}
