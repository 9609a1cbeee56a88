#pragma once
// The event editor's decisions, apart from its window: the values its controls hold, how they are
// read from and written to an event section, what OK accepts, which controls the idle refresh
// enables, and how the ToDo list's selection moves. The window (VesperonEntryFormWin32.cpp) binds
// them to controls.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ShutdownEventUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"

// Ranges of the editor's spin edits.
constexpr int kDurationMax = 3600;  // effective duration, CPU durations, countdown
constexpr int kCpuLevelMin = 1;
constexpr int kCpuLevelMax = 100;
constexpr int kBehaviorCount = 11;  // "Do Nothing" .. "Suspend"
constexpr int kCpuUnitCount = 3;    // "second(s)", "minute(s)", "hour(s)"

// What the controls of the settings, conditions, ToDo and general pages hold. A list with no
// item selected holds -1.
struct TVesperonEntryValues {
    std::string strTitle;
    int iBehavior = 0;
    TDateTime dtStartTime = 0;  // only the time of day is shown and stored
    bool bEnableThisEvent = true;
    int iCountDownTime = 10;
    bool bEnableAbort = true;
    bool bEnableSoundAlarm = false;
    std::string strSoundFile;
    bool bEnablePasswordProtection = false;
    std::string strPassword1;  // plain text
    std::string strPassword2;
    int iCondEffectiveDuration = 10;
    bool bCondEnableCheckCPUIdle = false;
    int iCondCPUIdleLevel = 1;
    int iCondCPUIdleDuration = 30;
    int iCondCPUIdleUnit = 0;
    bool bCondEnableCheckCPUBusy = false;
    int iCondCPUBusyLevel = 80;
    int iCondCPUBusyDuration = 5;
    int iCondCPUBusyUnit = 1;
    bool bCondEnableCheckUserIdle = false;
    int iCondUserIdleDuration = 15;
    bool bCondEnableCheckNetIdle = false;
    int iCondNetIdleLevel = 50;
    int iCondNetIdleDuration = 5;
    bool bCondEnableCheckProcess = false;
    std::string strCondProcessName;
    std::vector<std::string> slToDo;
    int iToDoIndex = -1;  // the selected item
};

// The values a new event starts with: titled by its section name, starting at Now.
TVesperonEntryValues NewEventValues(const std::string& SectionName, TDateTime Now);

// A spin edit's value brought into its range.
int ClampToRange(int Value, int Min, int Max);
// A list's item index: Index when the list has that item, else -1 (no selection).
int ListIndex(int Index, int Count);

// Reads the section into Values, each key with its missing-key value (a missing "StartTime" reads
// as Now), each number brought into its control's range; the ToDo list gets the non-blank items
// ToDo1 .. ToDo<ToDoNum>, the first selected. False when the stored "Password" can't be
// unscrambled: both password texts are then empty, the rest is read all the same.
bool LoadEventValues(const TIniFile& IniFile, const std::string& Section, TDateTime Now,
                     TVesperonEntryValues& Values);

// Writes every key of Values into the section, in the editor's key order, the password
// scrambled; deletes the old keys ToDo1 .. ToDo<old ToDoNum> and writes "ToDoNum" and the items
// as ToDo1, ToDo2, ... Nothing else is deleted. In memory: the caller writes the file.
void SaveEventValues(TIniFile& IniFile, const std::string& Section,
                     const TVesperonEntryValues& Values);

// The message OK is refused with for the values, empty when they may be saved: the password and
// its confirmation must match exactly while protection is on.
std::string ValidatePassword(const TVesperonEntryValues& Values);

// True when this account may change the events of the event file at EventFile (write a new file
// in its place); the editor, New and Delete refuse otherwise, with kEventsChangeRefusedMessage.
bool MayChangeEvents(const std::string& EventFile);
extern const char* const kEventsChangeRefusedMessage;

// The message a failed save or Delete shows, empty for Saved. Reason is the system's reason of a
// ReadFailed (ChangeEventFile gives it).
std::string SaveFailureMessage(TSaveResult Result, const std::string& Path,
                               const std::string& Reason = "");

// Writes the recurrence keys of the editor's pattern page into a section.
using TRecurrenceWriter = std::function<void(TIniFile& IniFile, const std::string& Section)>;
// The editor's save: Values, then the recurrence keys, written to the event file at Path in one
// step (ChangeEventFile: an event file that can't be read is left alone, ReadFailed with the reason
// in Reason); NotPermitted, with nothing written, when this account may not change the event
// file. The event's record of done occurrences is cleared under the event file's lock, and put
// back when the write fails; RecordFailed (why in Reason), with nothing written, when it can't be
// cleared.
TSaveResult SaveEventToFile(const std::string& Path, const std::string& Section,
                            const TVesperonEntryValues& Values,
                            const TRecurrenceWriter& WriteRecurrence,
                            std::string* Reason = nullptr);
// The editor's save of a new event: as SaveEventToFile, under Section when no event has taken
// that name since the editor reserved it, else under the next free name, chosen while the file
// is locked (Section is then set to it, and a title that was the reserved name follows it), so
// that no other event is ever written over. Its record of done occurrences is cleared before
// the file is written.
TSaveResult SaveNewEventToFile(const std::string& Path, std::string& Section,
                               const TVesperonEntryValues& Values,
                               const TRecurrenceWriter& WriteRecurrence,
                               std::string* Reason = nullptr);
// Delete: the section erased from the event file at Path in one step, and its record of done
// occurrences cleared (as a save's). Saved also when there is no such section (nothing is
// written); ReadFailed or RecordFailed (reason in Reason), WriteFailed or NotPermitted (this
// account may not change the file) leave the file and the record unchanged.
TSaveResult DeleteEventFromFile(const std::string& Path, const std::string& Section,
                                std::string* Reason = nullptr);

// --- What the event will do, shown before it is saved ---------------------------------------

// The event as saving Values and the recurrence stores it, in a reader of its own without a file
// (saving makes the event new again, so nothing of it counts as done).
TIniFile UnsavedEvent(const std::string& Section, const TVesperonEntryValues& Values,
                      const TRecurrenceWriter& WriteRecurrence);
// Up to Count next runs of Section from From, as the engine makes them once the event is saved
// (GetNextRun, AfterSaving); the first is From itself when today's occurrence runs at once.
std::vector<TDateTime> NextRuns(const TIniFile& Reader, const std::string& Section, TDateTime From,
                                int Count);
// One run as the user reads it: weekday, date and time in the user's formats.
std::string NextRunText(TDateTime Run);
// The list under the pattern: a line per run (today's ", at once" for From itself), or "This
// event will not run." when there is none.
std::string NextRunsText(const std::vector<TDateTime>& Runs, TDateTime From);
constexpr int kNextRunsShown = 5;

// What this computer can do, for the warnings about Hibernate and Suspend.
struct TPowerAbilities {
    bool bCanHibernate = true;
    bool bCanSleep = true;
};
// The questions OK asks before saving, each ending "Save it anyway?", for what is plainly not
// what the user wants: the event will not run at all; it falls on today after its start time
// and saving carries its action out at once; it hibernates or suspends a computer that can't;
// it acts by force without a countdown the user can abort. Empty when there is nothing to ask.
std::vector<std::string> SaveWarnings(const TIniFile& Unsaved, const std::string& Section,
                                      TDateTime Now, const TPowerAbilities& Power);

// Which controls of the option groups the idle refresh enables.
struct TOptionGroupStates {
    bool bSoundAlarm;    // the group, its label, the sound file and "Open..."
    bool bTestToPlay;    // "Test" of the sound file: checked and a file named
    bool bPassword;      // the group, its labels and the two password boxes
    bool bCondCPUIdle;   // the idle group and everything in it
    bool bCondCPUBusy;   // the busy group and everything in it
    bool bCondUserIdle;  // each activity group and everything in it
    bool bCondNetIdle;
    bool bCondProcess;
};
TOptionGroupStates UpdateOptionGroups(const TVesperonEntryValues& Values);

// Which ToDo buttons the idle refresh enables for a list of Count items with Index selected.
struct TToDoButtonStates {
    bool bDel, bUp, bDown, bTest;
};
TToDoButtonStates ToDoButtonStates(int Count, int Index);

// The ToDo list's commands on the values: each keeps iToDoIndex on the item the user sees selected
// afterwards. AddToDo appends Path, blanks around it removed, unless that leaves nothing.
void AddToDo(TVesperonEntryValues& Values, const std::string& Path);
void DeleteToDo(TVesperonEntryValues& Values);
void MoveToDoUp(TVesperonEntryValues& Values);
void MoveToDoDown(TVesperonEntryValues& Values);

// Text with the characters up to blank removed from both ends.
std::string TrimBlanks(const std::string& Text);

// The readout of the CPU usage: the reading rounded to a whole percent (halves to even) and "%";
// "0%" while neither CPU condition is checked.
std::string CpuUsageReadout(bool bAnyConditionChecked, double Usage);
// The readouts of the activity groups, "0 min", "0 KB/s" and "no" while their box is not
// checked: the whole minutes since the last input ("unknown" when it can't be had); the traffic
// in whole KB/s (halves to even); whether one of the named programs runs ("unknown" when the
// list of processes can't be had).
std::string UserIdleReadout(bool bChecked, bool bKnown, std::uint64_t IdleMs);
std::string NetworkReadout(bool bChecked, double Rate);
std::string ProcessReadout(bool bChecked, bool bKnown, bool bRunning);
// The idle level's box turns yellow above this level.
constexpr int kIdleLevelWarningAbove = 10;
// The toggle's caption for the event's state.
const char* EnableToggleCaption(bool bEnabled);
