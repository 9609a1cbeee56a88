#pragma once
// One armed event's watcher: a self-freeing thread that wakes once a second until the event's
// start window has opened and its conditions have held long enough, then carries the event
// out (desktop: announces it to the notify window; service: opens the ToDo items and takes the
// power action) and ends; or ends when the event's effective duration has run out, or when its
// owner sets the terminate flag.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ShutdownEventUnit.h"
#include "platform/IniFile.h"
#include "platform/Thread.h"

// The traffic over the network between two samples of the interface counters.
class TNetworkRate {
  public:
    // Samples the counters at Now; false when they can't be had. Measured tells whether Rate
    // (KB/s received plus sent since the previous sample) was measured: not at the first sample,
    // nor after the counters or the clock went back, where a new measure starts.
    bool Sample(TDateTime Now, double& Rate, bool& Measured);

  private:
    bool m_hasSample = false;
    std::uint64_t m_bytes = 0;
    TDateTime m_time = 0;
};

class TThreadShutdownTimer : public TThread {
  public:
    // A suspended, self-freeing thread whose record is filled from Section; throws what
    // CopySectionToRecord throws (then no thread exists).
    TThreadShutdownTimer(const TIniFile& Reader, const std::string& Section,
                         os::WindowHandle NotifyWindow);
    // Logs, takes the thread out of the pool, then frees the ToDo list.
    ~TThreadShutdownTimer() override;

    // Refills recAction from Section all at once, while the thread can't read it; on a failure
    // the error is thrown and the record is as it was. Called by the owner under the pool lock.
    void RefillRecord(const TIniFile& Reader, const std::string& Section);
    // The same with a record CopySectionToRecord filled beforehand (its ToDo items in ToDo): it
    // can't fail and sends no trace line, so the owner may call it under the pool lock.
    void RefillRecord(const TRecNextActionToActivate& Fresh, std::vector<std::string>& ToDo);
    // The section of the current record (read under the record lock).
    std::string Section();

    // True when now is after the start moment by at least the effective duration.
    bool IsEffectiveTimeOver();
    // True when the start moment has come and every condition switched on holds: the CPU
    // condition, nobody at the computer and the network quiet for their durations, the programs
    // ended. Once the start moment has passed it takes one CPU sample and one sample of each
    // other condition switched on (the process list only when all the others hold); a condition
    // whose sample can't be had does not hold.
    // In the desktop program an event without conditions needs no start moment: its start window
    // (the countdown before it) decides, so the countdown ends at the start time.
    bool AreConditionsSatisfied();

    os::WindowHandle hNotifyWindow;
    TDateTime dtCreateTime;
    // This thread's own: the moments since which each condition has held without a break
    // (set to dtCreateTime at creation), and the last samples.
    TDateTime dtConditionStart;  // the CPU condition's
    TDateTime dtUserIdleStart;
    TDateTime dtNetIdleStart;
    double dbCPUUsage = 0;
    double dbNetRate = 0;  // KB/s between the last two samples of the counters
    // Shared with the owner's refill: read and written only under m_recordLock.
    TRecNextActionToActivate recAction;

    // A copy of the current record without its ToDo list (read under the record lock).
    TRecNextActionToActivate Snapshot();

  protected:
    void Execute() override;

  private:
    std::string Title();
    bool CpuConditionHolds(const TRecNextActionToActivate& Rec, TDateTime Now);
    bool UserIdleHolds(const TRecNextActionToActivate& Rec, TDateTime Now);
    bool NetIdleHolds(const TRecNextActionToActivate& Rec, TDateTime Now);
    static bool ProcessesEnded(const TRecNextActionToActivate& Rec);

    TNetworkRate m_netRate;

    std::mutex m_recordLock;
    std::unique_ptr<std::vector<std::string>> m_toDo;
};

// The names of a program-ended condition's text: the pieces between ";", blanks around them
// and any folder removed, in lower case; empty pieces are left out.
std::vector<std::string> ProcessNameList(const std::string& Text);
// True when one of Running (executable names without folder) is one of Names (as
// ProcessNameList gives them), in any letter case.
bool IsAnyProcessRunning(const std::vector<std::string>& Running,
                         const std::vector<std::string>& Names);

// Whole seconds from From to To (To not before From), counted from the milliseconds between
// them so that a difference of exactly n seconds is never read as n - 1.
long long WholeSecondsBetween(TDateTime From, TDateTime To);
// The start-window rule: open when the time of day Now is after Start (a start at midnight is open
// all day but at midnight exactly), or within CountDown seconds before it; never for a Start of
// kNoStartTime.
bool IsStartWindowOpen(TDateTime TimeOfDayNow, TDateTime Start, int CountDown);

// The pause after a cycle at Now: one second once the start window of Record is near (a few
// seconds ahead), open or past; before that, whole seconds until just before it is near, at most
// kFarPauseSeconds, so that a change of the clock is noticed within that time. Whole seconds
// keep the cycles on the beat they started on.
constexpr unsigned kFarPauseSeconds = 60;
unsigned TimerPauseMs(const TRecNextActionToActivate& Record, TDateTime Now);

// True when the occurrence of Record, within its effective duration at LastCycle, is past it at
// Now because the clock jumped ahead during the pause of PauseMs after that cycle (set forward,
// or the computer slept): Now lies more than kClockJumpSeconds beyond the pause.
constexpr long long kClockJumpSeconds = 30;
bool IsLostInClockJump(const TRecNextActionToActivate& Record, TDateTime LastCycle,
                       unsigned PauseMs, TDateTime Now);
