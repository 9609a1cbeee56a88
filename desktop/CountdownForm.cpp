#include "desktop/CountdownForm.h"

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
