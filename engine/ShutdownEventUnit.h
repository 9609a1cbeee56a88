#pragma once
// The scheduling engine's event file, event record, event log, power actions and the pool of
// timer threads.
//
// Implementation files:
//   ShutdownEventUnit.cpp         event sections, the record, names, WriteLog
//   ShutdownEventActions.cpp      power actions and the ToDo launch
//   ShutdownEventScan.cpp         the daily scan and the timer-thread pool
//   ShutdownEventDone.cpp         the record of the occurrences already done

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/CommUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/Os.h"

// --- Enumerations stored in the event file ----------------------------------------------------

enum TShutdownBehavior : int {
    sbDoNothing = 0,
    sbLogOffSafely = 1,
    sbPowerOffSafely = 2,
    sbRebootSafely = 3,
    sbShutdownSafely = 4,
    sbLogOffByForce = 5,
    sbPowerOffByForce = 6,
    sbRebootByForce = 7,
    sbShutdownByForce = 8,
    sbHibernate = 9,
    sbSuspend = 10,
};

enum TRecurrenceType : int {
    rtDaily = 0,
    rtWeekly = 1,
    rtMonthly = 2,
    rtMonthNth = 3,
    rtUnknown = 4,
    rtYearly = 5,
    rtYearNth = 6,
    rtOnce = 7,
};

enum TEndType : int { etNoEnd = 0, etEndByDate = 2 };

enum TCPUDurationUnit : int { cduSeconds = 0, cduMinutes = 1, cduHours = 2 };

// Ranges of the activity conditions' numbers; a stored value outside is brought into its range.
constexpr int kCondActivityDurationMin = 1;     // minutes, nobody at the computer, network quiet
constexpr int kCondActivityDurationMax = 1440;  // a day
constexpr int kCondNetIdleLevelMin = 1;         // KB/s
constexpr int kCondNetIdleLevelMax = 1000000;

// --- The event record -------------------------------------------------------------------------

// One event as the engine uses it. A plain value: a copy shares slToDo with the original; the
// list belongs to whoever holds the record, and a record without a list is filled without items.
struct TRecNextActionToActivate {
    bool bHasAction = false;
    std::string strSection;
    std::string strFLDTitle;
    int iBehavior = 0;
    std::string strFLDBehavior;
    std::string strFLDStartTime;
    TDateTime dtStartTime = 0;
    TDateTime dtStartDateTime = 0;
    int iCondEffectiveDuration = 0;
    bool bCondEnableCheckCPUIdle = false;
    int iCondCPUIdleLevel = 0;
    int iCondCPUIdleDuration = 0;
    int iCondCPUIdleUnit = 0;
    bool bCondEnableCheckCPUBusy = false;
    int iCondCPUBusyLevel = 0;
    int iCondCPUBusyDuration = 0;
    int iCondCPUBusyUnit = 0;
    // Nobody at the computer: no keyboard or mouse input for the duration (minutes).
    bool bCondEnableCheckUserIdle = false;
    int iCondUserIdleDuration = 0;
    // The network quiet: received plus sent below the level (KB/s) for the duration (minutes).
    bool bCondEnableCheckNetIdle = false;
    int iCondNetIdleLevel = 0;
    int iCondNetIdleDuration = 0;
    // A program ended: no process runs whose executable name is one of these, ";" separated.
    bool bCondEnableCheckProcess = false;
    std::string strCondProcessName;
    bool bEnableAbort = false;
    int iCountDownTime = 0;
    bool bEnableSoundAlarm = false;
    std::string strSoundFile;
    bool bEnablePasswordProtection = false;
    std::string strPassword;
    std::vector<std::string>* slToDo = nullptr;
    bool bQuickTimer = false;  // "QuickTimer": deleted from the file once it is over
};

// --- Event file and record (ShutdownEventUnit.cpp) --------------------------------------------

// Text with its ASCII letters in lower case (section and program names are matched so).
std::string LowerCase(std::string text);

// True when the section name contains "Action" (case-sensitive).
bool IsEventSection(const std::string& sectionName);
// What ReadStartTime gives for a start time that is missing, empty or can't be read: such an
// event never opens (it is not armed and has no next run).
constexpr TDateTime kNoStartTime = -1;
// The event's "StartTime" (a written "0:00:00" is midnight, 0), or kNoStartTime.
TDateTime ReadStartTime(const TIniFile& Reader, const std::string& Section);
// Fills Record from the event's section; throws EConvertError when "Password" can't be read,
// leaving the fields read before it changed (the ToDo list among those after it). Fills the
// ToDo list only when Record has one, with at most 10,000 items whatever "ToDoNum" says. A start
// time that can't be read is kNoStartTime, with today's midnight as its start moment.
void CopySectionToRecord(const TIniFile& reader, const std::string& section,
                         TRecNextActionToActivate& record);
// Fills the activity conditions' fields (nobody at the computer, the network quiet, a program
// ended) from the section: missing keys and damaged numbers as their defaults, numbers brought
// into their ranges.
void CopyActivityConditions(const TIniFile& reader, const std::string& section,
                            TRecNextActionToActivate& record);
// The name a new event gets among the event sections Names (the file's spelling): the highest
// "Action<i>" for i in 1..(number of names + 1) that none of them has, compared without regard
// to case.
std::string NextFreeSectionName(const std::vector<std::string>& Names);
// The names of new events added one after another by that rule, each new name counting as taken
// for the next.
class TSectionNamer {
  public:
    explicit TSectionNamer(const std::vector<std::string>& Names);
    std::string Next();

  private:
    std::unordered_set<std::string> m_taken;  // lower case
    std::size_t m_count = 0;
};

// How long a change of the event file waits for another to let go of it: well over the longest
// a change holds it (its clearing of the record of done occurrences, its write's tries and the
// putting back of that record when the write fails, about 3 s at worst).
constexpr unsigned kEventFileLockWaitMs = 5000;
// The event file's lock, held around every read-change-write of the event file by the desktop
// program and VesperonCmd, so that neither loses the other's change: a file beside the event
// file (its path followed by ".lock") locked for the object's lifetime. When it can't be had
// within kEventFileLockWaitMs (a folder that can't be written), the change goes ahead without it.
class TEventFileLock {
  public:
    explicit TEventFileLock(const std::string& EventFile);
    ~TEventFileLock();
    TEventFileLock(const TEventFileLock&) = delete;
    TEventFileLock& operator=(const TEventFileLock&) = delete;
    bool Held() const { return m_lock != 0; }

  private:
    os::FileLockHandle m_lock = 0;
};
// The one way the desktop program and VesperonCmd change the event file: ChangeIniFile under the
// event file's lock (an event file that can't be read is left alone: ReadFailed, the system's
// reason in Reason).
TSaveResult ChangeEventFile(const std::string& Path, const std::function<bool(TIniFile&)>& Change,
                            std::string* Reason = nullptr);
// The same for a change that makes events new (a new, saved, imported or deleted event, whose
// name a new one may get): Change names their sections in MadeNew. Their record of done
// occurrences is cleared before the file is written, so that no program reads the new file while
// the record still says they are done today, and put back when the file can't be written. When
// the record can't be cleared (another program holds it, or it can't be read or replaced),
// nothing is written: RecordFailed, with why in Reason. A change that only erases (Erases: a
// Delete, a cancel of quick timers) is written all the same, the failure logged: its events are
// gone whatever the record says, and an event that gets one of the names later clears it first;
// a cancel refused would leave a shutdown to happen.
TSaveResult ChangeEventFile(
    const std::string& Path,
    const std::function<bool(TIniFile&, std::vector<std::string>& MadeNew)>& Change,
    std::string* Reason = nullptr, bool Erases = false);
// The stamp of the event file (or of any file) at Path; all zero when it can't be had (no file).
os::FileStamp EventFileStamp(const std::string& Path);
// Whether the event file at Path changed since it had the stamp Seen by another program's hand
// (VesperonCmd, an editor, a copy), not only by this program's own changes (ChangeEventFile) made
// since; Seen becomes the file's stamp now. A program that keeps what it shows and arms in step
// with the file asks it on its tick (one watch per program: a watch that finds only own changes
// starts the next run of them at the stamp it saw) and reads the file again on true.
bool EventFileChangedElsewhere(const std::string& Path, os::FileStamp& Seen);

// Sends the section's key lines as one trace line.
void PrintSection(const TIniFile& reader, const std::string& section);
std::string GetBehaviorName(int behavior);
std::string GetRecurrenceTypeName(int recurrenceType);

// Appends one time-stamped line to this program's event log; never fails, never throws.
void WriteLog(const std::string& text);

// --- Power actions and the ToDo launch (ShutdownEventActions.cpp) -----------------------------

// Enables (or drops) the shutdown privilege of the process on the NT family; never fails.
void SetShutdownPrivilege(bool Enable);
// Takes the power action of Behavior (serialised process-wide); always true. When the
// environment variable VESPERON_SIMULATE_POWER names a file, the request is appended to it as
// one line ("6 ExitWindowsEx 12", "9 SetSystemPowerState 0 1") instead of being made.
bool DoShutdownBehavior(int Behavior);
// Sets Text to the action's log text, then takes the action.
void ExecuteEventAction(const TRecNextActionToActivate& Record, std::string& Text);
// Starts the sound alarm and opens the ToDo items; sets Text when there are items.
void ExecuteToDoList(const TRecNextActionToActivate& Record, std::string& Text);
// Carries the event out as the service does, with no countdown: opens its ToDo items, takes its
// power action and writes both to the event log in one entry. A quick timer is deleted from the
// event file before the power request.
void CarryOutEvent(const TRecNextActionToActivate& Record);

// --- The daily scan and the timer-thread pool (ShutdownEventScan.cpp) -------------------------

enum TRefreshMode : int { rmNewEvent = 0, rmEditedEvent = 1, rmDeletedEvent = 2 };

// How a due event is carried out: the desktop program's timer threads announce it to the
// notify window; the service's open the ToDo items and take the power action themselves.
enum class TEngineHost { Desktop, Service };
void SetEngineHost(TEngineHost Host);  // Desktop until set; the service sets Service at start
TEngineHost GetEngineHost();

// Owner-thread state.
extern TRecNextActionToActivate NextActionToActivate;
extern TDateTime LastScanDate;
extern std::vector<std::string> TasksToStart;

// A scan follows the program's look at the clock by its own latency (the service waits a second
// before it scans): an occurrence whose start passed in between, while the program was running,
// is armed by that scan. A longer gap is a late start or a sleep, and the occurrence is left.
constexpr long long kScanLatencySeconds = 10;
// Notes Moment as the program's latest look at its schedule that found nothing to scan (a tick
// of its date check); each scan notes its own moment. 0 forgets it (as at the start).
void NoteScheduleTick(TDateTime Moment);

class TThreadShutdownTimer;
// The pool: the running timer threads in the order they were added, guarded by
// TimerThreadListLock, which is held only briefly and never while waiting for a timer thread.
// The owner's operations below change it; a timer thread's destructor takes itself out.
extern std::mutex& TimerThreadListLock;
extern std::vector<TThreadShutdownTimer*>& TimerThreadList;
// The section names of the pooled threads, in pool order (a snapshot taken under the lock).
std::vector<std::string> TimerThreadSections();
// Takes Thread out of the pool if it is still there.
void RemoveTimerThread(const TThreadShutdownTimer* Thread);

// Fills Record from Section all at once: Record and its ToDo list change only when
// CopySectionToRecord succeeds (otherwise its error is thrown and Record is as it was). With
// Guard, the change is made while holding it.
void CopySectionToRecordWhole(const TIniFile& Reader, const std::string& Section,
                              TRecNextActionToActivate& Record, std::mutex* Guard = nullptr);
// The second half of CopySectionToRecordWhole: puts Fresh, whose ToDo items are in ToDo, in place
// of Record all at once (Record keeps its own list, which takes ToDo's items). With Guard, the
// change is made while holding it. Sends no trace line.
void AssignRecordWhole(TRecNextActionToActivate Fresh, std::vector<std::string>& ToDo,
                       TRecNextActionToActivate& Record, std::mutex* Guard = nullptr);

// Fills TasksToStart with today's pending events and NextActionToActivate with the earliest of
// them; sets LastScanDate. Pending includes today's occurrence whose start passed since the
// program's previous tick or scan, within kScanLatencySeconds (see NoteScheduleTick). An event
// whose record can't be read is logged and left out; today's occurrence left out because its start
// passed before this scan is logged as skipped while its effective duration lasts
// (LogOccurrenceDropped), unless a thread of this program waits for it.
void ScanEvents(const TIniFile& Reader, bool bIncludeLateConditional);
// Scans the event file and starts one timer thread per event found; an event whose thread
// can't be made is logged and left unarmed, the others are armed. False, with nothing armed and
// LastScanDate unchanged, when the event file is there but can't be read: that is logged once
// until a later call can read it again (a missing file has no events and is no failure).
bool StartTimerThreads(os::WindowHandle Window, bool bIncludeLateConditional);
// Brings the pool up to date for one created, edited or deleted event; true when a thread was
// started or refreshed. Like the scan, it tests the pattern for today at midnight. An event file
// that can't be read leaves the pool as it is. Never throws.
bool RefreshTimerThread(os::WindowHandle Window, const std::string& Section, TRefreshMode Mode);
// Empties the pool and asks every thread in it to end; does not wait.
void StopTimerThreads();
// At the end of a program: empties the pool and waits, in real time up to TimeoutMs, until every
// thread of the program has ended (ending threads log and read the clock, so the program's
// objects must outlive them); false when some still run.
bool EndTimerThreads(unsigned TimeoutMs);
bool HasCPUCondition(const TIniFile& Reader, const std::string& Section);
// True when the event of Section waits for conditions once its start moment has come (the CPU,
// nobody at the computer, the network quiet or a program ended), so that it runs at its start
// time or later, when they hold; the scan arms such an event after its start time too.
bool HasConditions(const TIniFile& Reader, const std::string& Section);

// --- The record of what was done (ShutdownEventDone.cpp) --------------------------------------
//
// Each event's occurrence of a day is carried out at most once, whatever the re-scans, clock
// changes and hand-overs between the two programs: when a timer thread carries its event out or
// lets it lapse, or when the desktop program's count of it ends by its action or by the user, the
// day of that occurrence is recorded. The record keeps, per event section, the latest day done;
// an occurrence of that day or an earlier one (the clock went back) counts as done. It also keeps
// the latest day whose count has begun: an occurrence whose count began and was cut short (the
// program ended, the user logged off) is not done, and is armed again by the next scan of either
// program, even past its start, within its effective duration. It lives beside the event file,
// shared by both programs, in a small file that is only ever replaced whole, under a file lock
// both take. A missing or damaged file, or a damaged line, counts as nothing done. Days more than
// kDoneRecordKeepDays before or after today are forgotten (the latter were written while the
// clock was wrong), so the file holds at most two lines per event.

constexpr int kDoneRecordKeepDays = 7;

// The record file of an event file: its path followed by ".done".
std::string GetDoneRecordPath(const std::string& EventFile = GetEventFilePath());
// What the user is told of a change of EventFile refused as RecordFailed, Reason its reason
// (one line), and whether Text is such a message.
std::string RecordFailureMessage(const std::string& EventFile, const std::string& Reason);
bool IsRecordFailureMessage(const std::string& Text);
// The latest day done per section, read under the lock (empty when it can't be read); with
// Begun, also the latest day whose count has begun per section (done or not).
std::map<std::string, TDateTime> ReadDoneRecord(const std::string& EventFile = GetEventFilePath(),
                                                std::map<std::string, TDateTime>* Begun = nullptr);
// The latest day recorded as done for Section when it is Day or later; 0 when the occurrence of
// Day is not done.
TDateTime DoneDayFor(const std::map<std::string, TDateTime>& Record, const std::string& Section,
                     TDateTime Day);
// Records the occurrence of Section on Day (its date part) as done, in one step under the lock;
// false, with nothing written and DoneDay (when given) set to the day recorded, when it was done
// already. When the record can't be read or kept the answer is true: an event is never held back
// for a record that can't be had. A "done" the record does not take (the other program holds it,
// or it can't be written after a few tries) is added at the file's end at once where it can be,
// logged, and kept in this program, which counts the occurrence as done and writes it at each
// scan (RecordKeptDoneOccurrences) until the record holds it.
bool MarkOccurrenceDone(const std::string& Section, TDateTime Day, TDateTime* DoneDay = nullptr);

// The desktop program's counts. A timer thread announcing its occurrence begins its count: it
// takes the occurrence's lease, which lasts while the count runs and ends with the process
// however it ends, the record says the count has begun, and this program knows it counts, so
// that no scan or refresh of this program arms it again until the count ends. Answers as
// MarkOccurrenceDone (false: done already, nothing begun); false too, with Elsewhere set, when a
// live program (another account's, or this one) holds the lease: its count runs, and this
// program's thread waits to take over should it be cut short.
bool BeginOccurrenceCount(const std::string& Section, TDateTime Day, TDateTime* DoneDay = nullptr,
                          bool* Elsewhere = nullptr);
// True while the occurrence of Section on Day (its date part) counts in this program.
bool IsOccurrenceCounting(const std::string& Section, TDateTime Day);
// The day of the occurrence whose count EndOccurrenceCount(Section, ...) ends next: that of the
// earliest count of Section in this program, today when none is known.
TDateTime OccurrenceCountDay(const std::string& Section);
// The sections whose occurrence on Day counts in this program, in the order announced.
std::vector<std::string> CountingSections(TDateTime Day);
// Ends the earliest count of Section in this program (today's occurrence when none is known).
// Done (the count ended by its action or by the user): the occurrence is recorded as done, and
// the answer is MarkOccurrenceDone's: false when the other program did it meanwhile, so the
// action is not taken twice. Not done (the count was cut short): the record keeps it begun, for
// whichever program scans next, and the lease is let go; the answer is false.
bool EndOccurrenceCount(const std::string& Section, bool Done, TDateTime* DoneDay = nullptr);
// Ends the earliest count of Section as done as the session ends, without waiting for the record:
// its line is added at the record's end at once and the done is kept in this program (as one the
// record could not take), for EndKeptDoneOccurrences, called once every count has ended, to
// write them all within one short wait.
void EndOccurrenceCountAtSessionEnd(const std::string& Section);
// Cuts every count of this program short (the record keeps them begun, their leases go) and
// tries once more to write what the record could not take (EndKeptDoneOccurrences); the program
// calls it as it ends, after its countdown has ended what it counted.
void EndAllOccurrenceCounts();
// Writes the done occurrences the record could not take yet (see MarkOccurrenceDone); the scan,
// the desktop's tick each minute and the service's cycle call it. After a write that failed it
// waits a while (longer each time) before it tries again. A done of this program whose line the
// record held and no longer holds was cleared by the other program (a save or Delete of the
// event): it is new again, and this program's copy is dropped. Reading the record never writes
// it.
void RecordKeptDoneOccurrences();
// The last try at the done occurrences the record could not take, as a program ends: each line
// not at the record's end yet is added there, then the record is written whole if it can be had
// within a short wait (well under what Windows allows a program at a shut-down); what is still
// kept is logged and let go, with its lease.
void EndKeptDoneOccurrences();
// The service's turn at an occurrence it carries out at once: as BeginOccurrenceCount, but the
// occurrence is recorded as done (MarkOccurrenceDone) and the lease is let go with that.
// ItemsOpened, when given, says whether a count cut short opened its ToDo items already (read
// only once the lease is had).
bool BeginOccurrenceAction(const std::string& Section, TDateTime Day, TDateTime* DoneDay = nullptr,
                           bool* Elsewhere = nullptr, bool* ItemsOpened = nullptr);
// Records an occurrence that lapsed as done, holding its lease while it does, so that a later
// scan does not arm it again; false when it was done already or (Elsewhere set) a live program
// holds the lease: that program's count is the one to end it.
bool MarkOccurrenceLapsed(const std::string& Section, TDateTime Day, bool* Elsewhere = nullptr);
// True when a live program (this one included) holds the lease of the occurrence: it counts it.
// The lease's name, the same for every program and account of the computer, is OccurrenceLeaseName.
bool IsOccurrenceLeasedElsewhere(const std::string& Section, TDateTime Day);
std::string OccurrenceLeaseName(const std::string& Section, TDateTime Day,
                                const std::string& EventFile = GetEventFilePath());
// Whether a count of the occurrence of Section on Day opened its ToDo items (the record says so);
// false when the record can't be read.
bool AreToDoItemsOpened(const std::string& Section, TDateTime Day);
// The same for the earliest count of Section in this program (today's when none is known).
bool AreCountToDoItemsOpened(const std::string& Section);
// Records that the earliest count of Section in this program opened its ToDo items.
void MarkCountToDoItemsOpened(const std::string& Section);

// What ClearEventDoneRecord took out of the record, per section: the days done, begun and opened.
struct TClearedDoneRecord {
    std::map<std::string, TDateTime> done, begun, opened;
    // Done occurrences of these events that were held in this program, not yet in the record:
    // their leases are kept until the last copy of this goes, or they are held again.
    struct THeld {
        virtual ~THeld() = default;
    };
    std::shared_ptr<THeld> held;
    // Why the clearing failed, for RecordFailureMessage ("it is in use; please try again in a
    // moment", "its lock file ... can't be opened", "it can't be read: " and the system's
    // reason, "it can't be written", or "it can't be read or written" for anything else).
    std::string failure;
};
// Makes Section of EventFile new again, so that today's occurrence is armed by the next scan or
// refresh (a change of the event file that makes events new calls it: ChangeEventFile). Takes
// a second at most, its wait for the record and its write together (called under the event
// file's lock, which others wait for); false, and logged, when another program holds the record
// or it (or its lock file) can't be read or replaced. Cleared, when given, gets what was taken out,
// for RestoreEventDoneRecord, or why it failed.
bool ClearEventDoneRecord(const std::string& Section,
                          const std::string& EventFile = GetEventFilePath(),
                          TClearedDoneRecord* Cleared = nullptr);
// The same for many sections at once, in one write of the record.
bool ClearEventDoneRecord(const std::vector<std::string>& Sections,
                          const std::string& EventFile = GetEventFilePath(),
                          TClearedDoneRecord* Cleared = nullptr);
// Puts back what ClearEventDoneRecord took out, for a change of the event file that was not
// written after all (called under the event file's lock, as the clearing was): a day recorded
// meanwhile that is later stays, and done occurrences that were held here are held again.
// Takes half a second at most; false, and logged, when the record can't take it.
bool RestoreEventDoneRecord(const TClearedDoneRecord& Cleared,
                            const std::string& EventFile = GetEventFilePath());
// Logs that Section's occurrence of Day is skipped as done (DoneDay the day recorded), once per
// event and day in this program.
void LogOccurrenceSkipped(const std::string& Section, const std::string& Title, TDateTime Day,
                          TDateTime DoneDay);
// Logs that Section's occurrence of Day is skipped for Reason (it was dropped before it could
// run), under the same once per event and day.
void LogOccurrenceDropped(const std::string& Section, const std::string& Title, TDateTime Day,
                          const std::string& Reason);

// --- Quick timers (ShutdownEventQuick.cpp) ----------------------------------------------------
//
// A quick timer is a once event of the event file marked by "QuickTimer"=1, with no ToDo items,
// password or CPU condition. It is deleted from the file once carried out, aborted, postponed or
// lapsed, so quick timers never pile up. Files without the key hold no quick timers.

// The name a new event gets among the event sections of Reader (NextFreeSectionName).
std::string NextEventSectionName(const TIniFile& Reader);

struct TQuickTimer {
    int iBehavior = sbPowerOffSafely;
    TDateTime dtRunAt = 0;
    int iCountDownTime = 30;
    bool bEnableAbort = true;
    std::string strTitle;  // empty: "Quick timer: " + the action's name
};

// The title a quick timer is stored with.
std::string QuickTimerTitle(const TQuickTimer& Timer);
// Writes Timer as a new once event marked "QuickTimer"=1 under the next free section name, in
// one step, its record of done occurrences cleared; false with Error set (nothing written) when
// the event file can't be read or written, or the record can't be cleared (RecordFailureMessage).
bool CreateQuickTimer(const TQuickTimer& Timer, std::string& Section, std::string& Error,
                      const std::string& EventFile = GetEventFilePath());
// Deletes every quick timer not yet carried out, in one step; Sections gets their names. False
// with Error set (nothing deleted) as CreateQuickTimer's.
bool CancelQuickTimers(std::vector<std::string>& Sections, std::string& Error,
                       const std::string& EventFile = GetEventFilePath());
// Deletes Section in one step when it is a quick timer; true when it is gone (or was never a
// quick timer's), false when the file can't be read or written. The record of done occurrences
// is kept, so that the other program can't carry the occurrence out again.
bool DeleteQuickTimer(const std::string& Section,
                      const std::string& EventFile = GetEventFilePath());
bool IsQuickTimer(const TIniFile& Reader, const std::string& Section);
// The moment a quick timer runs at: its once date and its start time.
TDateTime QuickTimerRunAt(const TIniFile& Reader, const std::string& Section);
// Deletes, in one step, the quick timers of Reader that are not in Armed and whose moment has
// passed at Now by more than their countdown and a minute: they can no longer run.
void DeleteLapsedQuickTimers(const TIniFile& Reader, const std::vector<std::string>& Armed,
                             TDateTime Now);
