// The event editor's decisions: values, loading and saving a section, validation, enable rules
// and the ToDo list.
#include "desktop/VesperonEntryForm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/EncryptUnit.h"
#include "engine/IniRecurrenceUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/Os.h"

namespace {

// Every byte up to and including space counts as blank: tab, CR, LF and the other control
// characters. The cast to unsigned char keeps bytes of 0x80 and above from comparing as negative,
// so those bytes are never blank.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// The item number n of a key named "ToDo<n>" (n in decimal, from 1, no leading zero), else 0.
long ToDoKeyNumber(const std::string& key) {
    // Five characters is the four-letter prefix plus one digit. Fourteen allows at most ten
    // digits, and anything longer is refused before any number is built.
    if (key.size() < 5 || key.size() > 14) return 0;
    static const char kPrefix[] = "todo";
    for (int i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(key[i])) != kPrefix[i]) return 0;
    if (key[4] == '0') return 0;
    long n = 0;
    for (std::size_t i = 4; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return 0;
        n = n * 10 + (key[i] - '0');
    }
    return n;
}

// The section's keys ToDo1 .. ToDo<count> that exist, by item number. Walking the keys rather
// than the numbers keeps a hand-edited count of millions from stalling the editor.
std::map<long, std::string> ToDoKeys(const TIniFile& iniFile, const std::string& section,
                                     int count) {
    // The map is keyed by item number, so the items come out in numeric order whatever order
    // ReadSection lists the keys in. emplace keeps the first key when two spellings give the same
    // number.
    std::map<long, std::string> keys;
    for (const std::string& key : iniFile.ReadSection(section)) {
        long n = ToDoKeyNumber(key);
        // Numbers above count are ignored, and a count of zero or less takes no key at all.
        if (n >= 1 && n <= count) keys.emplace(n, key);
    }
    return keys;
}

}  // namespace

// Only the title and the start time differ from the struct's defaults, so every other value starts
// as TVesperonEntryValues declares it.
TVesperonEntryValues NewEventValues(const std::string& SectionName, TDateTime Now) {
    TVesperonEntryValues values;
    values.strTitle = SectionName;
    values.dtStartTime = Now;
    return values;
}

// The upper bound is applied last, so it wins whenever Min > Max. For example, ClampToRange(5000,
// 0, 3600) gives 3600 and ClampToRange(-4, 1, 100) gives 1.
int ClampToRange(int Value, int Min, int Max) {
    return std::min(std::max(Value, Min), Max);
}

// For example, ListIndex(11, 11) gives -1, so a stored Behavior past the last item loads as no
// selection.
int ListIndex(int Index, int Count) {
    return Index >= 0 && Index < Count ? Index : -1;
}

// Blanks are skipped from the front, then from the back. For example, "  a b \r\n" becomes "a b",
// and an all-blank text becomes empty.
std::string TrimBlanks(const std::string& Text) {
    std::size_t begin = 0, end = Text.size();
    while (begin < end && IsBlank(Text[begin])) ++begin;
    while (end > begin && IsBlank(Text[end - 1])) --end;
    return Text.substr(begin, end - begin);
}

bool LoadEventValues(const TIniFile& IniFile, const std::string& Section, TDateTime Now,
                     TVesperonEntryValues& Values) {
    const TIniFile& f = IniFile;
    const std::string& s = Section;
    TVesperonEntryValues& v = Values;
    v.strTitle = f.ReadString(s, "Title", "");
    // A missing Behavior reads as 1. A stored number outside 0 .. kBehaviorCount-1 becomes -1.
    v.iBehavior = ListIndex(f.ReadInteger(s, "Behavior", 1), kBehaviorCount);
    v.dtStartTime = f.ReadTime(s, "StartTime", Now);
    v.bEnableThisEvent = f.ReadBool(s, "EnableThisEvent", true);
    v.iCountDownTime = ClampToRange(f.ReadInteger(s, "CountDownTime", 10), 0, kDurationMax);
    v.bEnableAbort = f.ReadBool(s, "EnableAbort", true);
    v.bEnableSoundAlarm = f.ReadBool(s, "EnableSoundAlarm", false);
    v.strSoundFile = f.ReadString(s, "SoundFile", "");
    v.bEnablePasswordProtection = f.ReadBool(s, "EnablePasswordProtection", false);
    bool passwordRead = true;
    // DecryptString throws EConvertError for a stored text it can't unscramble. The catch empties
    // the password and marks the result false, and loading goes on with the remaining keys.
    try {
        v.strPassword1 = DecryptString(f.ReadString(s, "Password", ""), TaskPasswordKey);
    } catch (const EConvertError&) {
        v.strPassword1.clear();
        passwordRead = false;
    }
    // The confirmation starts equal to the password, so ValidatePassword accepts a loaded event
    // until the user edits one of the two boxes.
    v.strPassword2 = v.strPassword1;
    v.iCondEffectiveDuration =
        ClampToRange(f.ReadInteger(s, "CondEffectiveDuration", 10), 0, kDurationMax);
    v.bCondEnableCheckCPUIdle = f.ReadBool(s, "CondEnableCheckCPUIdle", false);
    v.iCondCPUIdleLevel =
        ClampToRange(f.ReadInteger(s, "CondCPUIdleLevel", 1), kCpuLevelMin, kCpuLevelMax);
    v.iCondCPUIdleDuration =
        ClampToRange(f.ReadInteger(s, "CondCPUIdleDuration", 30), 0, kDurationMax);
    v.iCondCPUIdleUnit = ListIndex(f.ReadInteger(s, "CondCPUIdleUnit", 0), kCpuUnitCount);
    v.bCondEnableCheckCPUBusy = f.ReadBool(s, "CondEnableCheckCPUBusy", false);
    v.iCondCPUBusyLevel =
        ClampToRange(f.ReadInteger(s, "CondCPUBusyLevel", 80), kCpuLevelMin, kCpuLevelMax);
    v.iCondCPUBusyDuration =
        ClampToRange(f.ReadInteger(s, "CondCPUBusyDuration", 5), 0, kDurationMax);
    v.iCondCPUBusyUnit = ListIndex(f.ReadInteger(s, "CondCPUBusyUnit", 1), kCpuUnitCount);
    // The activity conditions read as the engine reads them.
    TRecNextActionToActivate record;
    // The record is filled by the same reader the engine uses, and only its activity fields are
    // copied. The editor therefore shows the values and ranges the engine would act on.
    CopyActivityConditions(f, s, record);
    v.bCondEnableCheckUserIdle = record.bCondEnableCheckUserIdle;
    v.iCondUserIdleDuration = record.iCondUserIdleDuration;
    v.bCondEnableCheckNetIdle = record.bCondEnableCheckNetIdle;
    v.iCondNetIdleLevel = record.iCondNetIdleLevel;
    v.iCondNetIdleDuration = record.iCondNetIdleDuration;
    v.bCondEnableCheckProcess = record.bCondEnableCheckProcess;
    v.strCondProcessName = record.strCondProcessName;

    // The list is cleared first because Values may still hold another section's items.
    v.slToDo.clear();
    for (const auto& item : ToDoKeys(f, s, f.ReadInteger(s, "ToDoNum", 0))) {
        std::string path = f.ReadString(s, item.second, "");
        if (!TrimBlanks(path).empty()) v.slToDo.push_back(path);
    }
    // The first item is selected whenever the list has any.
    v.iToDoIndex = v.slToDo.empty() ? -1 : 0;
    return passwordRead;
}

void SaveEventValues(TIniFile& IniFile, const std::string& Section,
                     const TVesperonEntryValues& Values) {
    TIniFile& f = IniFile;
    const std::string& s = Section;
    const TVesperonEntryValues& v = Values;
    // An event saved by the editor is the user's own: a quick timer edited here is no longer
    // deleted as one once carried out, cancelled or lapsed.
    f.DeleteKey(s, "QuickTimer");
    f.WriteString(s, "Title", v.strTitle);
    f.WriteInteger(s, "Behavior", v.iBehavior);
    f.WriteTime(s, "StartTime", v.dtStartTime);
    f.WriteBool(s, "EnableThisEvent", v.bEnableThisEvent);
    f.WriteInteger(s, "CountDownTime", v.iCountDownTime);
    f.WriteBool(s, "EnableAbort", v.bEnableAbort);
    f.WriteBool(s, "EnableSoundAlarm", v.bEnableSoundAlarm);
    f.WriteString(s, "SoundFile", v.strSoundFile);
    f.WriteBool(s, "EnablePasswordProtection", v.bEnablePasswordProtection);
    // The password is written scrambled even while protection is off, and an empty password is
    // scrambled too.
    f.WriteString(s, "Password", EncryptString(v.strPassword1, TaskPasswordKey));
    f.WriteInteger(s, "CondEffectiveDuration", v.iCondEffectiveDuration);
    f.WriteBool(s, "CondEnableCheckCPUIdle", v.bCondEnableCheckCPUIdle);
    f.WriteInteger(s, "CondCPUIdleLevel", v.iCondCPUIdleLevel);
    f.WriteInteger(s, "CondCPUIdleDuration", v.iCondCPUIdleDuration);
    f.WriteInteger(s, "CondCPUIdleUnit", v.iCondCPUIdleUnit);
    f.WriteBool(s, "CondEnableCheckCPUBusy", v.bCondEnableCheckCPUBusy);
    f.WriteInteger(s, "CondCPUBusyLevel", v.iCondCPUBusyLevel);
    f.WriteInteger(s, "CondCPUBusyDuration", v.iCondCPUBusyDuration);
    f.WriteInteger(s, "CondCPUBusyUnit", v.iCondCPUBusyUnit);
    f.WriteBool(s, "CondEnableCheckUserIdle", v.bCondEnableCheckUserIdle);
    f.WriteInteger(s, "CondUserIdleDuration", v.iCondUserIdleDuration);
    f.WriteBool(s, "CondEnableCheckNetIdle", v.bCondEnableCheckNetIdle);
    f.WriteInteger(s, "CondNetIdleLevel", v.iCondNetIdleLevel);
    f.WriteInteger(s, "CondNetIdleDuration", v.iCondNetIdleDuration);
    f.WriteBool(s, "CondEnableCheckProcess", v.bCondEnableCheckProcess);
    f.WriteString(s, "CondProcessName", v.strCondProcessName);

    for (const auto& item : ToDoKeys(f, s, f.ReadInteger(s, "ToDoNum", 0)))
        f.DeleteKey(s, item.second);
    f.WriteInteger(s, "ToDoNum", static_cast<int>(v.slToDo.size()));
    // The items are renumbered from 1 without gaps, in the list's current order.
    for (std::size_t i = 0; i < v.slToDo.size(); ++i)
        f.WriteString(s, "ToDo" + std::to_string(i + 1), v.slToDo[i]);
}

std::string ValidatePassword(const TVesperonEntryValues& Values) {
    // The comparison is exact: case and blanks count. With protection off, differing boxes are not
    // checked.
    if (Values.bEnablePasswordProtection && Values.strPassword1 != Values.strPassword2)
        return "Make sure the password is the same as the password confirmation.";
    return "";
}

TIniFile UnsavedEvent(const std::string& Section, const TVesperonEntryValues& Values,
                      const TRecurrenceWriter& WriteRecurrence) {
    // The reader has no file behind it, so building the preview writes nothing to disk.
    TIniFile unsaved;
    SaveEventValues(unsaved, Section, Values);
    // An empty WriteRecurrence leaves the section without recurrence keys.
    if (WriteRecurrence) WriteRecurrence(unsaved, Section);
    return unsaved;
}

std::vector<TDateTime> NextRuns(const TIniFile& Reader, const std::string& Section, TDateTime From,
                                int Count) {
    std::vector<TDateTime> runs;
    // Each found run moves the search start to midnight of the following day, so GetNextRun can't
    // return the same run twice. The loop stops at Count runs or at the first search that finds
    // none.
    TDateTime next = 0;
    // An event runs at most once a day: the next run after one is on a later day.
    for (TDateTime from = From; static_cast<int>(runs.size()) < Count &&
                                GetNextRun(Reader, Section, from, TNextRunMode::AfterSaving, next);
         from = DateOf(next) + 1)
        runs.push_back(next);
    return runs;
}

std::string NextRunText(TDateTime Run) {
    return FormatDateTime("dddd", Run) + ", " + DateToStr(Run) + " " + TimeToStr(Run);
}

std::string NextRunsText(const std::vector<TDateTime>& Runs, TDateTime From) {
    // No runs at all gives the single line rather than an empty text.
    if (Runs.empty()) return "This event will not run.";
    std::string text;
    for (TDateTime run : Runs) {
        if (!text.empty()) text += "\r\n";
        // Today's occurrence past its start: saving carries it out at once.
        text += run == From ? FormatDateTime("dddd", run) + ", " + DateToStr(run) + ", at once"
                            : NextRunText(run);
    }
    return text;
}

std::vector<std::string> SaveWarnings(const TIniFile& Unsaved, const std::string& Section,
                                      TDateTime Now, const TPowerAbilities& Power) {
    // The two CRs put a blank line between a warning and its question when the message is shown.
    const char* const kAnyway = "\r\rSave it anyway?";
    std::vector<std::string> questions;
    const bool enabled = Unsaved.ReadBool(Section, "EnableThisEvent", true);
    // A missing Behavior reads here as sbDoNothing, not as the 1 LoadEventValues uses. Sections
    // built by UnsavedEvent always have the key.
    const int behavior = Unsaved.ReadInteger(Section, "Behavior", sbDoNothing);
    const std::string action = GetBehaviorName(behavior);
    TDateTime next = 0;
    const bool runs = GetNextRun(Unsaved, Section, Now, TNextRunMode::AfterSaving, next);
    // A disabled event is not warned about, since not running is then expected.
    if (enabled && !runs)
        questions.push_back(
            "This event will not run: no day of its pattern lies within its "
            "range in the next ten years." +
            std::string(kAnyway));
    // next equals Now only when GetNextRun gives the search start itself, which is today's due
    // occurrence. Do Nothing is left out because carrying it out changes nothing.
    if (runs && next == Now && behavior != sbDoNothing)
        questions.push_back(
            "The start time has already passed today and the event falls on today, so saving "
            "it carries it out " +
            std::string(HasConditions(Unsaved, Section) ? "as soon as its conditions hold"
                                                        : "at once") +
            ": " + action + "." + kAnyway);
    // Power comes from the caller, and its defaults say both hibernate and sleep are possible, so
    // no warning is given unless the caller reports otherwise.
    if (behavior == sbHibernate && !Power.bCanHibernate)
        questions.push_back(
            "Hibernation is off on this computer, so this event can't hibernate "
            "it." +
            std::string(kAnyway));
    if (behavior == sbSuspend && !Power.bCanSleep)
        questions.push_back("This computer can't sleep, so this event can't suspend it." +
                            std::string(kAnyway));
    // Every behavior numbered from sbLogOffByForce through sbShutdownByForce counts as acting by
    // force.
    const bool byForce = behavior >= sbLogOffByForce && behavior <= sbShutdownByForce;
    // The warning is given when the countdown is zero or less, or when Abort is off, because
    // either leaves the user no way to stop the action.
    if (byForce && (Unsaved.ReadInteger(Section, "CountDownTime", 0) <= 0 ||
                    !Unsaved.ReadBool(Section, "EnableAbort", false)))
        questions.push_back(action +
                            " closes programs without saving their data, and no countdown with "
                            "Abort is set to stop it." +
                            kAnyway);
    return questions;
}

const char* const kEventsChangeRefusedMessage =
    "Only the account that installed Vesperon and administrators may change the shutdown "
    "events.\rNothing was changed.";

bool MayChangeEvents(const std::string& EventFile) {
    // This only asks whether the file may be replaced. The callers check it before
    // ChangeEventFile, so a refusal writes nothing and takes no lock.
    return os::Current().MayAccessFile(EventFile, os::FileAccess::Replace);
}

std::string SaveFailureMessage(TSaveResult Result, const std::string& Path,
                               const std::string& Reason) {
    // WriteFailed, and any value outside the listed cases, falls out of the switch to the write
    // message at the end.
    switch (Result) {
        case TSaveResult::Saved:
            return "";
        case TSaveResult::ReadFailed:
            return "Fail to read file " + Path + ".\r" + Reason +
                   "\rThe events are not changed: please try again when the file can be read.";
        case TSaveResult::CreateFailed:
            return "Fail to create file " + Path +
                   ".\rPlease make sure the disk is not full or corrupted.";
        case TSaveResult::NotPermitted:
            return kEventsChangeRefusedMessage;
        case TSaveResult::RecordFailed:
            return RecordFailureMessage(Path, Reason);
        case TSaveResult::WriteFailed:
            break;
    }
    return "Fail to write file " + Path + ".\rPlease make sure the disk is not full or corrupted.";
}

TSaveResult SaveEventToFile(const std::string& Path, const std::string& Section,
                            const TVesperonEntryValues& Values,
                            const TRecurrenceWriter& WriteRecurrence, std::string* Reason) {
    // Permission is checked before the file is read, so NotPermitted never clears the record of
    // done occurrences.
    if (!MayChangeEvents(Path)) return TSaveResult::NotPermitted;
    return ChangeEventFile(
        Path,
        [&](TIniFile& iniFile, std::vector<std::string>& madeNew) {
            // A saved event is new again: an occurrence of today that was done is armed once
            // more.
            madeNew.push_back(Section);
            SaveEventValues(iniFile, Section, Values);
            if (WriteRecurrence) WriteRecurrence(iniFile, Section);
            // Returning true tells ChangeEventFile that the file was changed.
            return true;
        },
        Reason);
}

TSaveResult SaveNewEventToFile(const std::string& Path, std::string& Section,
                               const TVesperonEntryValues& Values,
                               const TRecurrenceWriter& WriteRecurrence, std::string* Reason) {
    if (!MayChangeEvents(Path)) return TSaveResult::NotPermitted;
    std::string section;
    TSaveResult result = ChangeEventFile(
        Path,
        [&](TIniFile& iniFile, std::vector<std::string>& madeNew) {
            // A quick timer, a Postpone or VesperonCmd may have taken the name meanwhile.
            section = iniFile.SectionExists(Section) ? NextEventSectionName(iniFile) : Section;
            TVesperonEntryValues values = Values;
            // Only a title still equal to the reserved name follows the rename. For example, if
            // "Event3" was taken meanwhile and "Event4" is chosen, the title "Event3" becomes
            // "Event4", while a title the user typed stays as it is.
            if (values.strTitle == Section) values.strTitle = section;
            // A reused name's record would hold the new event back as done.
            madeNew.push_back(section);
            SaveEventValues(iniFile, section, values);
            if (WriteRecurrence) WriteRecurrence(iniFile, section);
            return true;
        },
        Reason);
    // Section changes only on Saved, so after any failure the caller still holds the name it
    // reserved.
    if (result == TSaveResult::Saved) Section = section;
    return result;
}

TSaveResult DeleteEventFromFile(const std::string& Path, const std::string& Section,
                                std::string* Reason) {
    if (!MayChangeEvents(Path)) return TSaveResult::NotPermitted;
    return ChangeEventFile(
        Path,
        [&](TIniFile& iniFile, std::vector<std::string>& madeNew) {
            // Returning false for a missing section makes this a no-op.
            if (!iniFile.SectionExists(Section)) return false;
            iniFile.EraseSection(Section);
            // The name is new again for the next event that gets it.
            madeNew.push_back(Section);
            return true;
        },
        Reason, true);
}

TOptionGroupStates UpdateOptionGroups(const TVesperonEntryValues& Values) {
    TOptionGroupStates states;
    states.bSoundAlarm = Values.bEnableSoundAlarm;
    // Test needs the alarm checked and a sound file name that is not blank.
    states.bTestToPlay = Values.bEnableSoundAlarm && !TrimBlanks(Values.strSoundFile).empty();
    states.bPassword = Values.bEnablePasswordProtection;
    states.bCondCPUIdle = Values.bCondEnableCheckCPUIdle;
    states.bCondCPUBusy = Values.bCondEnableCheckCPUBusy;
    states.bCondUserIdle = Values.bCondEnableCheckUserIdle;
    states.bCondNetIdle = Values.bCondEnableCheckNetIdle;
    states.bCondProcess = Values.bCondEnableCheckProcess;
    return states;
}

TToDoButtonStates ToDoButtonStates(int Count, int Index) {
    // An empty list disables every button. Otherwise Del and Test are on, Up is off for the first
    // item and Down is off for the last. For example, Count 3 with Index 2 gives Down off.
    if (Count <= 0) return {false, false, false, false};
    return {true, Index != 0, Index != Count - 1, true};
}

void AddToDo(TVesperonEntryValues& Values, const std::string& Path) {
    // The trimmed path is stored, not the typed one, and the new last item becomes the selection.
    std::string path = TrimBlanks(Path);
    if (path.empty()) return;
    Values.slToDo.push_back(path);
    Values.iToDoIndex = static_cast<int>(Values.slToDo.size()) - 1;
}

void DeleteToDo(TVesperonEntryValues& Values) {
    int count = static_cast<int>(Values.slToDo.size());
    int index = Values.iToDoIndex;
    // With no item selected, or a stale index, nothing is deleted.
    if (index < 0 || index >= count) return;
    Values.slToDo.erase(Values.slToDo.begin() + index);
    --count;
    // The selection stays at the same position, or moves to the new last item. For example,
    // deleting index 2 of 3 selects index 1, and deleting the only item gives -1.
    Values.iToDoIndex = count == 0 ? -1 : std::min(index, count - 1);
}

void MoveToDoUp(TVesperonEntryValues& Values) {
    int index = Values.iToDoIndex;
    // The top item, or no selection, cannot move up.
    if (index < 1 || index >= static_cast<int>(Values.slToDo.size())) return;
    std::swap(Values.slToDo[index], Values.slToDo[index - 1]);
    Values.iToDoIndex = index - 1;
}

void MoveToDoDown(TVesperonEntryValues& Values) {
    int index = Values.iToDoIndex;
    // The bottom item, or no selection, cannot move down.
    if (index < 0 || index + 1 >= static_cast<int>(Values.slToDo.size())) return;
    std::swap(Values.slToDo[index], Values.slToDo[index + 1]);
    Values.iToDoIndex = index + 1;
}

std::string CpuUsageReadout(bool bAnyConditionChecked, double Usage) {
    // While unchecked, the readout is "0%" whatever Usage holds.
    if (!bAnyConditionChecked) return "0%";
    // nearbyint rounds in the default mode, to nearest with halves to even.
    double rounded = std::nearbyint(Usage);
    // A NaN or infinite reading shows as 0%, and the check keeps it out of the integer conversion.
    if (!std::isfinite(rounded)) rounded = 0;
    return std::to_string(static_cast<long long>(rounded)) + "%";
}

std::string UserIdleReadout(bool bChecked, bool bKnown, std::uint64_t IdleMs) {
    if (!bChecked) return "0 min";
    if (!bKnown) return "unknown";
    // Integer division drops the part minute. For example, 119999 ms shows "1 min".
    return std::to_string(IdleMs / 60000) + " min";
}

std::string NetworkReadout(bool bChecked, double Rate) {
    double rounded = bChecked ? std::nearbyint(Rate) : 0;
    // A non-finite or negative rate shows as 0 KB/s.
    if (!std::isfinite(rounded) || rounded < 0) rounded = 0;
    return std::to_string(static_cast<long long>(rounded)) + " KB/s";
}

std::string ProcessReadout(bool bChecked, bool bKnown, bool bRunning) {
    // An unchecked box shows "no" before the other flags are looked at, so bKnown and bRunning
    // matter only while checked.
    if (!bChecked) return "no";
    if (!bKnown) return "unknown";
    return bRunning ? "yes" : "no";
}

const char* EnableToggleCaption(bool bEnabled) {
    return bEnabled ? "Disable this event" : "Enable this event";
}
