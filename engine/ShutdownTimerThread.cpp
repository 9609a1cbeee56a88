#include "engine/ShutdownTimerThread.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/CommUnit.h"
#include "common/SystemInfo/CpuUsage.h"

namespace {

constexpr double kMsPerDay = 86400000.0;

long long DurationSeconds(int duration, int unit) {
    switch (unit) {
        case cduMinutes:
            return duration * 60LL;
        case cduHours:
            return duration * 3600LL;
        default:
            return duration;  // seconds; the editor writes no other unit
    }
}

// Leading and trailing blanks, line breaks and other control characters removed.
std::string Trim(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

}  // namespace

std::vector<std::string> ProcessNameList(const std::string& Text) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    while (begin <= Text.size()) {
        std::size_t end = Text.find(';', begin);
        if (end == std::string::npos) end = Text.size();
        std::string name = Trim(Text.substr(begin, end - begin));
        const std::size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos) name = Trim(name.substr(slash + 1));
        if (!name.empty()) names.push_back(LowerCase(name));
        begin = end + 1;
    }
    return names;
}

bool IsAnyProcessRunning(const std::vector<std::string>& Running,
                         const std::vector<std::string>& Names) {
    if (Names.empty()) return false;
    for (const std::string& running : Running) {
        const std::string name = LowerCase(running);
        for (const std::string& wanted : Names)
            // A name given without ".exe" names the program file all the same.
            if (name == wanted || name == wanted + ".exe") return true;
    }
    return false;
}

bool TNetworkRate::Sample(TDateTime Now, double& Rate, bool& Measured) {
    std::uint64_t bytes = 0;
    Measured = false;
    if (!os::Current().NetworkByteCount(bytes)) {
        m_hasSample = false;
        return false;
    }
    if (m_hasSample && bytes >= m_bytes && Now > m_time) {
        Rate = static_cast<double>(bytes - m_bytes) / 1024.0 / ((Now - m_time) * 86400.0);
        Measured = true;
    }
    m_hasSample = true;
    m_bytes = bytes;
    m_time = Now;
    return true;
}

long long WholeSecondsBetween(TDateTime From, TDateTime To) {
    return std::llround((To - From) * kMsPerDay) / 1000;
}

bool IsStartWindowOpen(TDateTime TimeOfDayNow, TDateTime Start, int CountDown) {
    if (Start < 0) return false;  // no start time could be read
    if (TimeOfDayNow > Start) return true;
    if (TimeOfDayNow >= Start) return false;
    return WholeSecondsBetween(TimeOfDayNow, Start) <= CountDown;
}

bool IsLostInClockJump(const TRecNextActionToActivate& Record, TDateTime LastCycle,
                       unsigned PauseMs, TDateTime Now) {
    const TDateTime over = Record.dtStartDateTime + Record.iCondEffectiveDuration / 24.0;
    // Within its effective duration at the last cycle, over now, and the clock moved well beyond
    // the pause in between (a late wake-up takes seconds, not minutes).
    return LastCycle < over && Now > LastCycle &&
           WholeSecondsBetween(LastCycle, Now) > PauseMs / 1000 + kClockJumpSeconds;
}

unsigned TimerPauseMs(const TRecNextActionToActivate& Record, TDateTime Now) {
    // Seconds of margin before the window opens in which the thread is back on its one-second
    // cycle.
    constexpr double kNearSeconds = 2;
    const TDateTime t = TimeOf(Now), s = Record.dtStartTime;
    // A window that opens at a time of day still ahead, for an occurrence still ahead (so its
    // effective duration can't run out meanwhile); a start at midnight is open all day.
    if (s <= 0 || t >= s || Now >= Record.dtStartDateTime) return 1000;
    const double ahead = std::min((s - t) * 86400.0, (Record.dtStartDateTime - Now) * 86400.0) -
                         Record.iCountDownTime;
    const double far = std::floor(ahead - kNearSeconds);
    if (far <= 1) return 1000;
    return static_cast<unsigned>(std::min<double>(far, kFarPauseSeconds)) * 1000;
}

TThreadShutdownTimer::TThreadShutdownTimer(const TIniFile& Reader, const std::string& Section,
                                           os::WindowHandle NotifyWindow)
    : hNotifyWindow(NotifyWindow),
      dtCreateTime(Now()),
      dtConditionStart(dtCreateTime),
      dtUserIdleStart(dtCreateTime),
      dtNetIdleStart(dtCreateTime),
      m_toDo(new std::vector<std::string>) {
    recAction.slToDo = m_toDo.get();
    CopySectionToRecord(Reader, Section, recAction);
    WriteLog("Create Thread of task [" + recAction.strFLDTitle + "]");
    FreeOnTerminate = true;
}

TThreadShutdownTimer::~TThreadShutdownTimer() {
    WriteLog("Destroy Thread of task [" + Title() + "]");
    // Out of the pool first: once removed, no refill can reach this thread's ToDo list.
    RemoveTimerThread(this);
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        recAction.slToDo = nullptr;
    }
    m_toDo.reset();
}

void TThreadShutdownTimer::RefillRecord(const TIniFile& Reader, const std::string& Section) {
    CopySectionToRecordWhole(Reader, Section, recAction, &m_recordLock);
    WakeUp();  // a long pause was measured from the old start time
}

void TThreadShutdownTimer::RefillRecord(const TRecNextActionToActivate& Fresh,
                                        std::vector<std::string>& ToDo) {
    AssignRecordWhole(Fresh, ToDo, recAction, &m_recordLock);
    WakeUp();
}

std::string TThreadShutdownTimer::Section() {
    std::lock_guard<std::mutex> lock(m_recordLock);
    return recAction.strSection;
}

std::string TThreadShutdownTimer::Title() {
    std::lock_guard<std::mutex> lock(m_recordLock);
    return recAction.strFLDTitle;
}

TRecNextActionToActivate TThreadShutdownTimer::Snapshot() {
    std::lock_guard<std::mutex> lock(m_recordLock);
    TRecNextActionToActivate copy = recAction;
    copy.slToDo = nullptr;  // the list stays behind the lock
    return copy;
}

bool TThreadShutdownTimer::IsEffectiveTimeOver() {
    TRecNextActionToActivate rec = Snapshot();
    TDateTime now = Now();
    return now > rec.dtStartDateTime &&
           WholeSecondsBetween(rec.dtStartDateTime, now) >= rec.iCondEffectiveDuration * 3600LL;
}

bool TThreadShutdownTimer::AreConditionsSatisfied() {
    TRecNextActionToActivate rec = Snapshot();
    TDateTime now = Now();
    // In the desktop program an event without conditions is announced its countdown ahead, so
    // that the countdown ends at the start moment; a condition is measured from the start
    // moment, and the service, which has no countdown, waits for the start moment itself.
    const bool announceEarly = GetEngineHost() == TEngineHost::Desktop &&
                               !rec.bCondEnableCheckCPUIdle && !rec.bCondEnableCheckCPUBusy &&
                               !rec.bCondEnableCheckUserIdle && !rec.bCondEnableCheckNetIdle &&
                               !rec.bCondEnableCheckProcess;
    const long long aheadMs = std::llround((rec.dtStartDateTime - now) * kMsPerDay);
    if (aheadMs > (announceEarly ? rec.iCountDownTime * 1000LL : 0)) {
        dtConditionStart = dtUserIdleStart = dtNetIdleStart = now;
        return false;
    }
    // Each duration counts from the start moment, even when no cycle ran just before it (a
    // resume from sleep, the clock set forward, a thread made after the start).
    for (TDateTime* start : {&dtConditionStart, &dtUserIdleStart, &dtNetIdleStart})
        if (*start < rec.dtStartDateTime) *start = rec.dtStartDateTime;
    dbCPUUsage = GetCPUUsage();
    // Every condition with a duration that is switched on is sampled in every cycle, so that
    // each one's break restarts its own duration whatever the others do. The programs, which
    // have no duration, are listed only when everything else holds: the list costs more than
    // the other samples, and only its answer at that moment counts.
    bool satisfied = CpuConditionHolds(rec, now);
    if (rec.bCondEnableCheckUserIdle && !UserIdleHolds(rec, now)) satisfied = false;
    if (rec.bCondEnableCheckNetIdle && !NetIdleHolds(rec, now)) satisfied = false;
    if (satisfied && rec.bCondEnableCheckProcess && !ProcessesEnded(rec)) satisfied = false;
    if (satisfied) WriteLog("The conditions of Task " + rec.strFLDTitle + " are satisfied now!");
    return satisfied;
}

bool TThreadShutdownTimer::CpuConditionHolds(const TRecNextActionToActivate& rec, TDateTime now) {
    if (rec.bCondEnableCheckCPUIdle) {
        if (dbCPUUsage > rec.iCondCPUIdleLevel) {
            dtConditionStart = now;
            return false;
        }
        return WholeSecondsBetween(dtConditionStart, now) >=
               DurationSeconds(rec.iCondCPUIdleDuration, rec.iCondCPUIdleUnit);
    }
    if (rec.bCondEnableCheckCPUBusy) {
        if (dbCPUUsage < rec.iCondCPUBusyLevel) {
            dtConditionStart = now;
            return false;
        }
        return WholeSecondsBetween(dtConditionStart, now) >=
               DurationSeconds(rec.iCondCPUBusyDuration, rec.iCondCPUBusyUnit);
    }
    return true;
}

bool TThreadShutdownTimer::UserIdleHolds(const TRecNextActionToActivate& rec, TDateTime now) {
    std::uint64_t idleMs = 0;
    if (!os::Current().InputIdleMs(idleMs)) {
        dtUserIdleStart = now;  // someone may be at the computer
        return false;
    }
    // Input since the last cycle breaks the condition at the moment it came, so the OS's own
    // record of it counts, not only what this cycle sees. Nobody logged on: no input comes.
    if (idleMs != os::kNobodyLoggedOn) {
        const TDateTime lastInput = now - static_cast<double>(idleMs) / kMsPerDay;
        if (lastInput > dtUserIdleStart) dtUserIdleStart = lastInput;
    }
    return WholeSecondsBetween(dtUserIdleStart, now) >=
           DurationSeconds(rec.iCondUserIdleDuration, cduMinutes);
}

bool TThreadShutdownTimer::NetIdleHolds(const TRecNextActionToActivate& rec, TDateTime now) {
    bool measured = false;
    const bool sampled = m_netRate.Sample(now, dbNetRate, measured);
    // The first sample only starts the measure (nothing was measured before it, even when the
    // thread was made long ago); counters that can't be had say nothing quiet.
    if (!sampled || !measured || dbNetRate >= rec.iCondNetIdleLevel) {
        dtNetIdleStart = now;
        return false;
    }
    return WholeSecondsBetween(dtNetIdleStart, now) >=
           DurationSeconds(rec.iCondNetIdleDuration, cduMinutes);
}

bool TThreadShutdownTimer::ProcessesEnded(const TRecNextActionToActivate& rec) {
    std::vector<std::string> running;
    if (!os::Current().ProcessExeNames(running)) return false;  // they may still run
    return !IsAnyProcessRunning(running, ProcessNameList(rec.strCondProcessName));
}

void TThreadShutdownTimer::Execute() {
    WriteLog("Start Thread of task [" + Title() + "]");
    bool fired = false, waitLogged = false;
    // The previous cycle and the pause after it: a clock far beyond them has jumped ahead.
    TDateTime lastCycle = Now();
    unsigned lastPauseMs = 0;
    while (!Terminated() && !fired) {
        if (IsEffectiveTimeOver()) {
            TRecNextActionToActivate rec = Snapshot();
            WriteLog("Task " + rec.strFLDTitle + " does not start in the effective time(" +
                     std::to_string(rec.iCondEffectiveDuration) +
                     " h), task's start time: " + DateTimeToStr(dtCreateTime) + " ");
            if (IsLostInClockJump(rec, lastCycle, lastPauseMs, Now()))
                LogOccurrenceDropped(rec.strSection, rec.strFLDTitle, rec.dtStartDateTime,
                                     "the clock passed its effective duration while it waited "
                                     "(the clock was set forward or the computer slept).");
            // A lapsed occurrence is over too: a later scan does not arm it again. One that
            // another program counts is that count's to end.
            MarkOccurrenceLapsed(rec.strSection, rec.dtStartDateTime);
            if (rec.bQuickTimer) DeleteQuickTimer(rec.strSection);
            Terminate();
            break;
        }
        TRecNextActionToActivate rec = Snapshot();
        if (IsStartWindowOpen(TimeOf(Now()), rec.dtStartTime, rec.iCountDownTime) &&
            AreConditionsSatisfied()) {
            fired = true;
            rec = Snapshot();
            // Recorded before it is carried out: in the service as done, in the desktop program
            // as a count begun, which its end records as done; a thread that finds it done
            // already, by the other program or another thread, ends without it. One that a live
            // program counts is waited for: should its count be cut short, this one takes over.
            TDateTime doneDay = 0;
            bool elsewhere = false;
            const bool desktop = GetEngineHost() == TEngineHost::Desktop;
            // A count cut short may have opened the ToDo items already; its done line, written
            // next, no longer says so.
            bool hasItems = false;
            {
                std::lock_guard<std::mutex> lock(m_recordLock);
                hasItems = recAction.slToDo && !recAction.slToDo->empty();
            }
            bool opened = false;
            if (!(desktop ? BeginOccurrenceCount(rec.strSection, rec.dtStartDateTime, &doneDay,
                                                 &elsewhere)
                          : BeginOccurrenceAction(rec.strSection, rec.dtStartDateTime, &doneDay,
                                                  &elsewhere, hasItems ? &opened : nullptr))) {
                if (elsewhere) {
                    if (!waitLogged)
                        WriteLog("Task [" + rec.strFLDTitle +
                                 "] counts down in another program: it is carried out here only "
                                 "if that countdown is cut short.");
                    waitLogged = true;
                    fired = false;
                    lastPauseMs = 1000;
                    lastCycle = Now();
                    SleepUnlessWoken(lastPauseMs);
                    continue;
                }
                LogOccurrenceSkipped(rec.strSection, rec.strFLDTitle, rec.dtStartDateTime, doneDay);
                Terminate();
                break;
            }
            if (desktop) {
                // No lock is held here: the receiver is the owner, which may be refilling.
                SendStringMessageToWindow(hNotifyWindow, rec.strSection, 0);
            } else {
                std::vector<std::string> items;
                {
                    std::lock_guard<std::mutex> lock(m_recordLock);
                    if (recAction.slToDo && !opened) items = *recAction.slToDo;
                }
                if (opened)
                    WriteLog("The ToDo items of task [" + rec.strFLDTitle +
                             "] were opened by its countdown already: they are not opened again.");
                rec.slToDo = &items;
                CarryOutEvent(rec);
            }
            WriteLog("Thread of task [" + rec.strFLDTitle + "] has finished the job, terminate.");
            Terminate();
        }
        if (!Terminated()) {
            lastPauseMs = TimerPauseMs(Snapshot(), Now());
            lastCycle = Now();
            SleepUnlessWoken(lastPauseMs);
        }
    }
    WriteLog("Stop Thread of task [" + Title() + "]");
}
