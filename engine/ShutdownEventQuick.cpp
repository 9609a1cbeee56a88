// Quick timers: once events of the event file that delete themselves when they are over.
#include <algorithm>

#include "common/CommUnit.h"
#include "common/EncryptUnit.h"
#include "engine/ShutdownEventUnit.h"

namespace {

// Sections carrying this key set to true count as quick timers; IsQuickTimer reads it with false
// as the default, so an event without the key is never treated as one.
const char kQuickTimerKey[] = "QuickTimer";

// What a change of the event file that ended in Result says went wrong; empty for Saved.
std::string ChangeError(TSaveResult result, const std::string& path, const std::string& reason) {
    // Saved gives the empty string. ReadFailed and RecordFailed carry Reason. Any other result is
    // reported as a write failure with a disk hint, and Reason is dropped.
    switch (result) {
        case TSaveResult::Saved:
            return "";
        case TSaveResult::ReadFailed:
            return "Fail to read file " + path + ".\r" + reason;
        case TSaveResult::RecordFailed:
            return RecordFailureMessage(path, reason);
        default:
            return "Fail to write file " + path +
                   ".\rPlease make sure the disk is not full or corrupted.";
    }
}

// Keeps the order ReadSections gives, filtering to event sections that carry the quick-timer key.
std::vector<std::string> QuickTimerSections(const TIniFile& reader) {
    std::vector<std::string> sections;
    for (const std::string& section : reader.ReadSections())
        if (IsEventSection(section) && IsQuickTimer(reader, section)) sections.push_back(section);
    return sections;
}

// Writes a complete event section so that it reads like any other event: enabled, no sound, no
// password protection, no CPU conditions and no to-do items.
void WriteQuickTimer(TIniFile& f, const std::string& s, const TQuickTimer& timer) {
    f.WriteString(s, "Title", QuickTimerTitle(timer));
    f.WriteInteger(s, "Behavior", timer.iBehavior);
    f.WriteTime(s, "StartTime", TimeOf(timer.dtRunAt));
    f.WriteBool(s, "EnableThisEvent", true);
    f.WriteInteger(s, "CountDownTime", timer.iCountDownTime);
    f.WriteBool(s, "EnableAbort", timer.bEnableAbort);
    f.WriteBool(s, "EnableSoundAlarm", false);
    f.WriteString(s, "SoundFile", "");
    f.WriteBool(s, "EnablePasswordProtection", false);
    // The password key still holds a value, the scrambled empty password, so reading it back
    // yields the empty string.
    f.WriteString(s, "Password", EncryptString("", TaskPasswordKey));
    f.WriteInteger(s, "CondEffectiveDuration", 10);
    f.WriteBool(s, "CondEnableCheckCPUIdle", false);
    f.WriteBool(s, "CondEnableCheckCPUBusy", false);
    f.WriteInteger(s, "ToDoNum", 0);
    // Start, end and once date are all the run day, with a once recurrence, so only that day can
    // arm it.
    const TDateTime day = DateOf(timer.dtRunAt);
    f.WriteDate(s, "RPStartDate", day);
    f.WriteDate(s, "RPEndDate", day);
    f.WriteInteger(s, "RPEndType", etNoEnd);
    f.WriteInteger(s, "RPRecurrenceType", rtOnce);
    f.WriteDate(s, "RPOnceDate", day);
    f.WriteBool(s, kQuickTimerKey, true);
}

}  // namespace

std::string NextEventSectionName(const TIniFile& Reader) {
    std::vector<std::string> names;
    for (const std::string& section : Reader.ReadSections())
        if (IsEventSection(section)) names.push_back(section);
    return NextFreeSectionName(names);
}

std::string QuickTimerTitle(const TQuickTimer& Timer) {
    // An empty title is replaced by one built from the behavior; for example, behavior 0 gives
    // "Quick timer: Do Nothing".
    return Timer.strTitle.empty() ? "Quick timer: " + GetBehaviorName(Timer.iBehavior)
                                  : Timer.strTitle;
}

bool IsQuickTimer(const TIniFile& Reader, const std::string& Section) {
    return Reader.ReadBool(Section, kQuickTimerKey, false);
}

// The run moment is the date part of RPOnceDate plus StartTime; a missing key reads as 0 in either
// part.
TDateTime QuickTimerRunAt(const TIniFile& Reader, const std::string& Section) {
    return DateOf(Reader.ReadDate(Section, "RPOnceDate", 0)) +
           Reader.ReadTime(Section, "StartTime", 0);
}

// On success Section gets the new section name; on failure only Error is set and Section keeps its
// old value.
bool CreateQuickTimer(const TQuickTimer& Timer, std::string& Section, std::string& Error,
                      const std::string& EventFile) {
    std::string section, reason;
    const TSaveResult result = ChangeEventFile(
        EventFile,
        [&](TIniFile& file, std::vector<std::string>& madeNew) {
            // The name is picked inside the locked change, so no other writer can take it between
            // the choice and the write.
            section = NextEventSectionName(file);
            // A reused name's record would hold the new timer back as done.
            madeNew.push_back(section);
            WriteQuickTimer(file, section, Timer);
            return true;
        },
        &reason);
    if (result != TSaveResult::Saved) {
        Error = ChangeError(result, EventFile, reason);
        return false;
    }
    Section = section;
    WriteLog("Quick timer [" + QuickTimerTitle(Timer) + "] is set for " +
             DateTimeToStr(Timer.dtRunAt) + ".");
    return true;
}

bool CancelQuickTimers(std::vector<std::string>& Sections, std::string& Error,
                       const std::string& EventFile) {
    // Cleared first, so that a failure or an empty result leaves Sections empty.
    Sections.clear();
    std::vector<std::string> sections;
    std::string reason;
    const TSaveResult result = ChangeEventFile(
        EventFile,
        [&](TIniFile& file, std::vector<std::string>& madeNew) {
            sections = QuickTimerSections(file);
            for (const std::string& section : sections) file.EraseSection(section);
            // Their names are new again for the next event that gets one.
            madeNew = sections;
            // Returning false when no quick timer exists asks for no change at all.
            return !sections.empty();
        },
        &reason, true);
    if (result != TSaveResult::Saved) {
        Error = ChangeError(result, EventFile, reason);
        return false;
    }
    // Nothing was cancelled: this is still success, but no log line is written.
    if (sections.empty()) return true;
    Sections = sections;
    WriteLog("Quick timers are cancelled: " + std::to_string(sections.size()) + ".");
    return true;
}

bool DeleteQuickTimer(const std::string& Section, const std::string& EventFile) {
    std::string reason;
    const TSaveResult result = ChangeEventFile(
        EventFile,
        [&](TIniFile& file) {
            // Erases only a section that is still marked as a quick timer, so a regular event that
            // now uses the name is left alone.
            if (!file.SectionExists(Section) || !IsQuickTimer(file, Section)) return false;
            file.EraseSection(Section);
            return true;
        },
        &reason);
    if (result == TSaveResult::Saved) return true;
    WriteLog("Quick timer [" + Section +
             "] can't be deleted: " + ChangeError(result, EventFile, reason));
    return false;
}

void DeleteLapsedQuickTimers(const TIniFile& Reader, const std::vector<std::string>& Armed,
                             TDateTime Now) {
    std::vector<std::string> lapsed;
    for (const std::string& section : QuickTimerSections(Reader)) {
        // Armed sections are still carried out by their threads, so they are never deleted here.
        if (std::find(Armed.begin(), Armed.end(), section) != Armed.end()) continue;
        // A negative countdown is read as 0 so that it can't move the end before the run moment.
        const int countDown = std::max(0, Reader.ReadInteger(section, "CountDownTime", 0));
        // The end is the run moment plus the countdown plus a minute, all in days. For example, a
        // 30-second countdown at 12:00:00 ends at 12:01:30.
        const TDateTime over = QuickTimerRunAt(Reader, section) + (countDown + 60) / 86400.0;
        if (over < Now) lapsed.push_back(section);
    }
    if (lapsed.empty()) return;
    std::vector<std::string> erased;
    std::string reason;
    const TSaveResult result = ChangeEventFile(
        Reader.FileName(),
        [&](TIniFile& file) {
            for (const std::string& section : lapsed) {
                if (!IsQuickTimer(file, section)) continue;  // changed meanwhile
                file.EraseSection(section);
                erased.push_back(section);
            }
            return !erased.empty();
        },
        &reason);
    if (result != TSaveResult::Saved) {
        WriteLog(ChangeError(result, Reader.FileName(), reason));
        return;
    }
    // Reader still holds the file as it was before the erase, so the title and run time of each
    // erased section can still be read.
    for (const std::string& section : erased)
        WriteLog("Quick timer [" + Reader.ReadString(section, "Title", section) + "] of " +
                 DateTimeToStr(QuickTimerRunAt(Reader, section)) + " has lapsed and is deleted.");
}
