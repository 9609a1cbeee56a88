// The daily scan of the event file and the pool of timer threads.
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "common/CommUnit.h"
#include "common/DebugAgentUnit.h"
#include "engine/IniRecurrenceUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "engine/ShutdownTimerThread.h"
#include "platform/Thread.h"

namespace {

const char* const kScanUnit = "ShutdownEventUnit";

std::vector<std::string> g_nextActionToDo;
std::atomic<TEngineHost> g_engineHost{TEngineHost::Desktop};
// The program's latest tick that found nothing to scan, or its latest scan; 0 when none.
std::atomic<TDateTime> g_lastTick{0};

// Whether Moment passed in a scan's own latency: at or after the program's previous tick or scan
// Previous, which lies at most kScanLatencySeconds before Now (the program ran across Moment).
bool PassedInScanLatency(TDateTime Moment, TDateTime Previous, TDateTime Now) {
    return Previous > 0 && Moment >= Previous && Now >= Previous &&
           WholeSecondsBetween(Previous, Now) <= kScanLatencySeconds;
}

// Whether the pool holds a thread of Section for today's occurrence.
bool HasThreadForToday(const std::string& section) {
    std::lock_guard<std::mutex> lock(TimerThreadListLock);
    for (TThreadShutdownTimer* thread : TimerThreadList)
        if (thread->Section() == section && DateOf(thread->Snapshot().dtStartDateTime) == Date())
            return true;
    return false;
}

void Trace(const std::string& text) {
    SendDebugAgentMsg(kScanUnit, kTraceLevel, text);
}

// An event whose record can't be read (a malformed password) is reported; what becomes of it
// (left unarmed, or its thread left with the record it had) is Outcome.
void LogUnreadableEvent(const std::string& section, const char* outcome,
                        const std::exception& error) {
    WriteLog("Task [" + section + "] " + outcome + ", its settings can't be read: " + error.what());
}

// Creates a thread for Section, puts it in the pool and starts it; false (and logged) when its
// record can't be read or the thread can't be started.
bool ArmTimerThread(const TIniFile& reader, const std::string& section, os::WindowHandle window) {
    TThreadShutdownTimer* thread;
    try {
        thread = new TThreadShutdownTimer(reader, section, window);
    } catch (const std::exception& error) {
        LogUnreadableEvent(section, "is not armed", error);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(TimerThreadListLock);
        TimerThreadList.push_back(thread);
    }
    if (thread->Start()) return true;
    WriteLog("Task [" + section + "] is not armed, its thread can't be started.");
    delete thread;  // never ran: its destructor takes it out of the pool
    return false;
}

std::mutex g_noStartMutex;
// Event file and section of each event logged as having no start time.
std::set<std::string> g_noStartLogged;

// Whether the event of Section has a start time; else it is never armed, and the log says so once
// (again only after it had one meanwhile).
bool HasStartTime(const TIniFile& Reader, const std::string& Section) {
    const bool has = ReadStartTime(Reader, Section) >= 0;
    const std::string key = Reader.FileName() + '\n' + Section;
    {
        std::lock_guard<std::mutex> lock(g_noStartMutex);
        if (has) {
            g_noStartLogged.erase(key);
            return true;
        }
        if (!g_noStartLogged.insert(key).second) return false;
    }
    WriteLog("Task [" + Reader.ReadString(Section, "Title", "") +
             "] is not armed, its start time can't be read.");
    return false;
}

// Whether the event file was last found unreadable; its failure is logged once, not at every
// attempt, and its recovery once.
std::mutex g_unreadableMutex;
bool g_unreadableLogged = false;

// True when Reader holds the event file; else logs (once until it can be read again) that its
// events can't be armed.
bool EventFileReadable(const TIniFile& Reader) {
    const bool readable = Reader.LoadStatus() != TIniLoad::Unreadable;
    {
        std::lock_guard<std::mutex> lock(g_unreadableMutex);
        if (readable != g_unreadableLogged) return readable;
        g_unreadableLogged = !readable;
    }
    if (readable)
        WriteLog("The event file " + Reader.FileName() + " can be read again.");
    else
        WriteLog("The event file " + Reader.FileName() + " can't be read: " + Reader.LoadError() +
                 " No task is armed or changed until it can be read.");
    return readable;
}

// Takes Thread out of the pool and asks it to end; the caller holds the pool lock, so a thread
// that is ending can't be freed in between.
void StopPooledThread(std::vector<TThreadShutdownTimer*>::iterator it) {
    TThreadShutdownTimer* thread = *it;
    TimerThreadList.erase(it);
    thread->Terminate();
}

// Whether Section still needs a thread for today: false when the pool holds one for today's
// occurrence already (armed by a refresh before this scan, or by an earlier scan of the day).
// A pooled thread still waiting for an earlier day's occurrence is stopped, so that the event
// has one thread; its occurrence is dropped, and the log says so unless Done has it.
bool NeedsThreadForToday(const std::string& section, const std::map<std::string, TDateTime>& done) {
    TRecNextActionToActivate dropped;
    {
        std::lock_guard<std::mutex> lock(TimerThreadListLock);
        auto it = TimerThreadList.begin();
        while (it != TimerThreadList.end() && (*it)->Section() != section) ++it;
        if (it == TimerThreadList.end()) return true;
        dropped = (*it)->Snapshot();
        if (DateOf(dropped.dtStartDateTime) >= Date()) return false;
        StopPooledThread(it);
        Trace(section + " stops the timer thread of an earlier day!");
    }
    if (DoneDayFor(done, section, dropped.dtStartDateTime) == 0)
        LogOccurrenceDropped(section, dropped.strFLDTitle, dropped.dtStartDateTime,
                             "the date changed before it started.");
    return true;
}

}  // namespace

TRecNextActionToActivate NextActionToActivate = [] {
    TRecNextActionToActivate record;
    record.slToDo = &g_nextActionToDo;
    return record;
}();
TDateTime LastScanDate = 0;
std::vector<std::string> TasksToStart;

// Never destroyed: a stopped thread may still be ending, and removing itself, at process exit.
std::mutex& TimerThreadListLock = *new std::mutex;
std::vector<TThreadShutdownTimer*>& TimerThreadList = *new std::vector<TThreadShutdownTimer*>;

void SetEngineHost(TEngineHost Host) {
    g_engineHost.store(Host);
}
TEngineHost GetEngineHost() {
    return g_engineHost.load();
}

void NoteScheduleTick(TDateTime Moment) {
    g_lastTick.store(Moment);
}

std::vector<std::string> TimerThreadSections() {
    std::lock_guard<std::mutex> lock(TimerThreadListLock);
    std::vector<std::string> sections;
    sections.reserve(TimerThreadList.size());
    for (TThreadShutdownTimer* thread : TimerThreadList) sections.push_back(thread->Section());
    return sections;
}

void RemoveTimerThread(const TThreadShutdownTimer* Thread) {
    std::lock_guard<std::mutex> lock(TimerThreadListLock);
    for (auto it = TimerThreadList.begin(); it != TimerThreadList.end(); ++it) {
        if (*it == Thread) {
            TimerThreadList.erase(it);
            return;
        }
    }
}

void CopySectionToRecordWhole(const TIniFile& Reader, const std::string& Section,
                              TRecNextActionToActivate& Record, std::mutex* Guard) {
    std::vector<std::string> items;
    TRecNextActionToActivate fresh;
    fresh.slToDo = &items;
    CopySectionToRecord(Reader, Section, fresh);
    AssignRecordWhole(fresh, items, Record, Guard);
}

void AssignRecordWhole(TRecNextActionToActivate Fresh, std::vector<std::string>& ToDo,
                       TRecNextActionToActivate& Record, std::mutex* Guard) {
    std::unique_lock<std::mutex> lock;
    if (Guard) lock = std::unique_lock<std::mutex>(*Guard);
    Fresh.slToDo = Record.slToDo;  // the holder's list stays the holder's
    if (Fresh.slToDo) Fresh.slToDo->swap(ToDo);
    Record = Fresh;
}

bool HasCPUCondition(const TIniFile& Reader, const std::string& Section) {
    return Reader.ReadBool(Section, "CondEnableCheckCPUIdle", false) ||
           Reader.ReadBool(Section, "CondEnableCheckCPUBusy", false);
}

bool HasConditions(const TIniFile& Reader, const std::string& Section) {
    return HasCPUCondition(Reader, Section) ||
           Reader.ReadBool(Section, "CondEnableCheckUserIdle", false) ||
           Reader.ReadBool(Section, "CondEnableCheckNetIdle", false) ||
           Reader.ReadBool(Section, "CondEnableCheckProcess", false);
}

void ScanEvents(const TIniFile& Reader, bool bIncludeLateConditional) {
    Trace("ScanEvents(): Start to scan events!");
    LastScanDate = Date();
    NextActionToActivate.bHasAction = false;
    const TDateTime previousTick = g_lastTick.exchange(Now());

    RecordKeptDoneOccurrences();
    std::map<std::string, TDateTime> begun;
    const std::map<std::string, TDateTime> done = ReadDoneRecord(GetEventFilePath(), &begun);
    for (const std::string& name : Reader.ReadSections()) {
        if (!IsEventSection(name)) continue;
        if (!Reader.ReadBool(name, "EnableThisEvent", true)) continue;
        if (!HasStartTime(Reader, name)) continue;
        if (!IsDateInRecurrence(Reader, name, Date())) continue;
        // Today's occurrence was carried out or lapsed already, in this program or the other.
        if (const TDateTime doneDay = DoneDayFor(done, name, Date())) {
            LogOccurrenceSkipped(name, Reader.ReadString(name, "Title", ""), Date(), doneDay);
            continue;
        }
        // Its count runs in this program: the count carries it out.
        if (IsOccurrenceCounting(name, Date())) {
            Trace("ScanEvents(): task counts down now: " + name);
            continue;
        }

        TDateTime start = ReadStartTime(Reader, name);
        TDateTime now = TimeOf(Now());
        Trace("strSectionToRead, dtTemp, Time:" + name + " : " + TimeToStr(start) + " : " +
              TimeToStr(now));
        // Its start passed only in this scan's latency (the first scan of a day follows
        // midnight by a second or two): it runs as if the scan had come first.
        bool pending = !(now > start) || PassedInScanLatency(Date() + start, previousTick, Now());
        // Its count began today and was cut short: it is carried out late, as far as its
        // effective duration allows.
        bool resumed = !pending && DoneDayFor(begun, name, Date()) != 0;
        // A live program holds its lease. A timer thread of this program that began its count
        // since the look above has it too: it registers the count just after its begun line, so
        // a count known now is this program's own, which carries it out.
        const bool leased = resumed && IsOccurrenceLeasedElsewhere(name, Date());
        if (leased && IsOccurrenceCounting(name, Date())) {
            Trace("ScanEvents(): task counts down now: " + name);
            continue;
        }
        if ((bIncludeLateConditional && !pending && HasConditions(Reader, name)) || pending ||
            resumed) {
            TasksToStart.push_back(name);
            Trace("ScanEvents(): task searched: " + name);
            if (leased)
                WriteLog("The countdown of task [" + Reader.ReadString(name, "Title", "") +
                         "] runs in another program: it is armed to take over should that "
                         "countdown be cut short.");
            else if (resumed)
                WriteLog("The countdown of task [" + Reader.ReadString(name, "Title", "") +
                         "] was cut short: it is armed again.");
        } else if (WholeSecondsBetween(Date() + start, Now()) <
                       Reader.ReadInteger(name, "CondEffectiveDuration", 10) * 3600LL &&
                   !HasThreadForToday(name)) {
            // Its start passed before this scan (the program started late, the computer slept
            // or the clock was set forward over midnight): today's occurrence is lost, and the
            // log says so while it could still have run. A thread a save's refresh armed before
            // this scan still carries it out.
            LogOccurrenceDropped(name, Reader.ReadString(name, "Title", ""), Date(),
                                 "its start time passed before it was armed.");
        }

        bool earlier = !NextActionToActivate.bHasAction || start < NextActionToActivate.dtStartTime;
        if (pending && earlier) {
            try {
                CopySectionToRecordWhole(Reader, name, NextActionToActivate);
            } catch (const std::exception& error) {
                LogUnreadableEvent(name, "is not armed", error);
                TasksToStart.pop_back();  // it was added just above
            }
        }
    }
}

bool StartTimerThreads(os::WindowHandle Window, bool bIncludeLateConditional) {
    // Names a failed run left behind would give their events a second thread.
    TasksToStart.clear();
    struct Cleanup {
        ~Cleanup() { TasksToStart.clear(); }
    } cleanup;

    // The date went back (the clock was set back over midnight): the threads armed for the later
    // day go, so that no event has two threads.
    if (Date() < DateOf(LastScanDate)) {
        Trace("StartTimerThreads(): the date went back, the armed threads are stopped.");
        StopTimerThreads();
    }
    TIniFile reader(GetEventFilePath());
    if (!EventFileReadable(reader)) return false;
    ScanEvents(reader, bIncludeLateConditional);
    const std::map<std::string, TDateTime> done = ReadDoneRecord();
    for (const std::string& name : TasksToStart)
        if (NeedsThreadForToday(name, done)) ArmTimerThread(reader, name, Window);
    DeleteLapsedQuickTimers(reader, TasksToStart, Now());
    Trace(std::to_string(TasksToStart.size()) + " Timer Thread start!");
    return true;
}

bool RefreshTimerThread(os::WindowHandle Window, const std::string& Section, TRefreshMode Mode) {
    bool started = false;
    try {
        TIniFile reader(GetEventFilePath());
        // An unreadable file would look as if the event were gone: the pool stays as it is.
        if (!EventFileReadable(reader)) return false;
        PrintSection(reader, Section);
        auto armable = [&] {
            if (!reader.ReadBool(Section, "EnableThisEvent", true) ||
                !HasStartTime(reader, Section) || !IsDateInRecurrence(reader, Section, Date()))
                return false;
            // Its count runs: no second announcement of it.
            if (IsOccurrenceCounting(Section, Date())) return false;
            const TDateTime doneDay = DoneDayFor(ReadDoneRecord(), Section, Date());
            if (doneDay != 0)
                LogOccurrenceSkipped(Section, reader.ReadString(Section, "Title", ""), Date(),
                                     doneDay);
            return doneDay == 0;
        };
        // Read before the pool's lock is taken: the record may wait for the other program.
        const bool canArm = Mode != rmDeletedEvent && armable();
        auto startNew = [&] {
            if (!canArm) return;
            if (!ArmTimerThread(reader, Section, Window)) return;
            started = true;
            Trace(Section + " starts a timer thread!");
        };

        // Trace lines are sent once the pool's lock is let go: a trace viewer that does not
        // answer must not hold up the timer threads that are ending.
        std::string traced;
        if (Mode == rmNewEvent) {
            startNew();
        } else if (Mode == rmEditedEvent) {
            // The refill is read beforehand too: reading it traces, and may throw.
            std::vector<std::string> toDo;
            TRecNextActionToActivate fresh;
            fresh.slToDo = &toDo;
            if (canArm) CopySectionToRecord(reader, Section, fresh);
            bool found = false;
            {
                std::lock_guard<std::mutex> lock(TimerThreadListLock);
                for (auto it = TimerThreadList.begin(); it != TimerThreadList.end(); ++it) {
                    if ((*it)->Section() != Section) continue;
                    found = true;
                    if (canArm) {
                        (*it)->RefillRecord(fresh, toDo);
                        started = true;
                        traced = Section + " refreshes a timer thread!";
                    } else {
                        StopPooledThread(it);
                        traced = Section + " stops a timer thread!";
                    }
                    break;
                }
            }
            if (!found) startNew();
        } else if (Mode == rmDeletedEvent) {
            std::lock_guard<std::mutex> lock(TimerThreadListLock);
            for (auto it = TimerThreadList.begin(); it != TimerThreadList.end(); ++it) {
                if ((*it)->Section() != Section) continue;
                StopPooledThread(it);
                traced = Section + " stops a timer thread!";
                break;
            }
        }
        if (!traced.empty()) Trace(traced);

        if (started) CopySectionToRecordWhole(reader, Section, NextActionToActivate);
    } catch (const std::exception& error) {
        // The answer says whether a thread was started or refreshed before the failure.
        LogUnreadableEvent(Section, "is not armed or refreshed", error);
    }
    return started;
}

void StopTimerThreads() {
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(TimerThreadListLock);
        count = TimerThreadList.size();
        while (!TimerThreadList.empty()) StopPooledThread(TimerThreadList.end() - 1);
    }
    // Sent once the pool is let go (see RefreshTimerThread).
    Trace(std::to_string(count) + " timer thread(s) will be stopped!");
}

bool EndTimerThreads(unsigned TimeoutMs) {
    StopTimerThreads();
    return TThread::WaitForAllThreads(TimeoutMs);
}
