// Quick timers: once events of the event file that delete themselves when they are over.
#include <algorithm>
#include <fstream>
#include <set>

#include "common/CommUnit.h"
#include "common/EncryptUnit.h"
#include "engine/ShutdownEventUnit.h"

namespace {

const char kQuickTimerKey[] = "QuickTimer";
// A replace of the event file fails while the other program holds it open to read it: tried
// again for up to about a second.
constexpr int kReplaceAttempts = 20;
constexpr unsigned kReplaceRetryMs = 50;

// The event file of Path, read whole; false when a file is there that can't be read.
bool ReadEventFile(const std::string& path, TIniFile& file, std::string& error) {
    os::FileStamp stamp;
    if (os::Current().FileWriteStamp(path, stamp) && !std::ifstream(path, std::ios::binary)) {
        error = "Fail to read file " + path + ".";
        return false;
    }
    file = TIniFile(path);
    return true;
}

bool WriteEventFile(TIniFile& file, std::string& error) {
    for (int attempt = 1;; ++attempt) {
        if (file.UpdateFile()) return true;
        if (attempt == kReplaceAttempts) break;
        os::Current().SleepMs(kReplaceRetryMs);
    }
    error = "Fail to write file " + file.FileName() +
            ".\rPlease make sure the disk is not full or corrupted.";
    return false;
}

std::vector<std::string> QuickTimerSections(const TIniFile& reader) {
    std::vector<std::string> sections;
    for (const std::string& section : reader.ReadSections())
        if (IsEventSection(section) && IsQuickTimer(reader, section)) sections.push_back(section);
    return sections;
}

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
    f.WriteString(s, "Password", EncryptString("", TaskPasswordKey));
    f.WriteInteger(s, "CondEffectiveDuration", 10);
    f.WriteBool(s, "CondEnableCheckCPUIdle", false);
    f.WriteBool(s, "CondEnableCheckCPUBusy", false);
    f.WriteInteger(s, "ToDoNum", 0);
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
    std::set<std::string> names;
    for (const std::string& section : Reader.ReadSections())
        if (IsEventSection(section)) names.insert(section);
    std::string next;
    for (std::size_t i = 1; i <= names.size() + 1; ++i) {
        std::string name = "Action" + std::to_string(i);
        if (!names.count(name)) next = name;
    }
    return next;
}

std::string QuickTimerTitle(const TQuickTimer& Timer) {
    return Timer.strTitle.empty() ? "Quick timer: " + GetBehaviorName(Timer.iBehavior)
                                  : Timer.strTitle;
}

bool IsQuickTimer(const TIniFile& Reader, const std::string& Section) {
    return Reader.ReadBool(Section, kQuickTimerKey, false);
}

TDateTime QuickTimerRunAt(const TIniFile& Reader, const std::string& Section) {
    return DateOf(Reader.ReadDate(Section, "RPOnceDate", 0)) +
           Reader.ReadTime(Section, "StartTime", 0);
}

bool CreateQuickTimer(const TQuickTimer& Timer, std::string& Section, std::string& Error,
                      const std::string& EventFile) {
    TIniFile file;
    if (!ReadEventFile(EventFile, file, Error)) return false;
    const std::string section = NextEventSectionName(file);
    // A reused name's record would hold the new timer back as done: cleared first, so that
    // the other program never arms the new section while the record still says it is done.
    ClearEventDoneRecord(section, EventFile);
    WriteQuickTimer(file, section, Timer);
    if (!WriteEventFile(file, Error)) return false;
    Section = section;
    WriteLog("Quick timer [" + QuickTimerTitle(Timer) + "] is set for " +
             DateTimeToStr(Timer.dtRunAt) + ".");
    return true;
}

bool CancelQuickTimers(std::vector<std::string>& Sections, std::string& Error,
                       const std::string& EventFile) {
    Sections.clear();
    TIniFile file;
    if (!ReadEventFile(EventFile, file, Error)) return false;
    const std::vector<std::string> sections = QuickTimerSections(file);
    if (sections.empty()) return true;
    for (const std::string& section : sections) file.EraseSection(section);
    if (!WriteEventFile(file, Error)) return false;
    for (const std::string& section : sections) ClearEventDoneRecord(section, EventFile);
    Sections = sections;
    WriteLog("Quick timers are cancelled: " + std::to_string(sections.size()) + ".");
    return true;
}

bool DeleteQuickTimer(const std::string& Section, const std::string& EventFile) {
    TIniFile file;
    std::string error;
    if (!ReadEventFile(EventFile, file, error)) {
        WriteLog("Quick timer [" + Section + "] can't be deleted: " + error);
        return false;
    }
    if (!file.SectionExists(Section) || !IsQuickTimer(file, Section)) return true;
    file.EraseSection(Section);
    if (!WriteEventFile(file, error)) {
        WriteLog("Quick timer [" + Section + "] can't be deleted: " + error);
        return false;
    }
    return true;
}

void DeleteLapsedQuickTimers(const TIniFile& Reader, const std::vector<std::string>& Armed,
                             TDateTime Now) {
    std::vector<std::string> lapsed;
    for (const std::string& section : QuickTimerSections(Reader)) {
        if (std::find(Armed.begin(), Armed.end(), section) != Armed.end()) continue;
        const int countDown = std::max(0, Reader.ReadInteger(section, "CountDownTime", 0));
        const TDateTime over = QuickTimerRunAt(Reader, section) + (countDown + 60) / 86400.0;
        if (over < Now) lapsed.push_back(section);
    }
    if (lapsed.empty()) return;
    TIniFile file;
    std::string error;
    if (!ReadEventFile(Reader.FileName(), file, error)) return;
    for (const std::string& section : lapsed) {
        if (!IsQuickTimer(file, section)) continue;  // changed meanwhile
        WriteLog("Quick timer [" + Reader.ReadString(section, "Title", section) + "] of " +
                 DateTimeToStr(QuickTimerRunAt(Reader, section)) + " has lapsed and is deleted.");
        file.EraseSection(section);
    }
    if (!WriteEventFile(file, error)) WriteLog(error);
}
