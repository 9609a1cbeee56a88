// Event sections, the event record, the name tables and the event log.
#include "engine/ShutdownEventUnit.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "common/CommUnit.h"
#include "common/DebugAgentUnit.h"
#include "common/EncryptUnit.h"

namespace {

const char kUnitName[] = "ShutdownEventUnit";
// The log writer's trace lines carry the unit's historic spelling.
const char kLogUnitName[] = "ShutDownEventUnit";

// A hand-edited "ToDoNum" can be any integer; items beyond this many are not read, so that a
// corrupt count cannot exhaust memory. The editor writes far fewer.
const int kMaxToDoItems = 10000;

// Writers in this process wait for each other, so that none loses its line to another.
std::mutex g_logMutex;

// The stamps of this program's latest run of changes of the event file: the file's stamp before
// the first of them the watch has not seen yet, then after each. A change whose stamp before is
// the one after the change before it extends the run; the watch, having seen the run, starts the
// next one at the stamp it saw. Any stamp of the run may be the one the watch last saw (its
// program read the file again meanwhile). Changes under way are counted, so that the watch does
// not take the stamp of one for another's before it is recorded.
struct TOwnChanges {
    std::mutex lock;
    std::string path;
    std::vector<os::FileStamp> run;
    int underWay = 0;
} g_ownChanges;
// A run longer than this forgets its first stamps (a watch that long away re-reads once).
constexpr std::size_t kOwnRunStamps = 64;

// The "Password" key holds the scrambled text; an absent key is the empty password.
std::string ReadPassword(const TIniFile& reader, const std::string& section) {
    return DecryptString(reader.ReadString(section, "Password", ""), TaskPasswordKey);
}

// A number of the event file brought into its range; a missing or damaged one reads as Default.
int ReadIntegerInRange(const TIniFile& reader, const std::string& section, const std::string& key,
                       int Default, int Min, int Max) {
    const int value = reader.ReadInteger(section, key, Default);
    return value < Min ? Min : value > Max ? Max : value;
}

}  // namespace

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsEventSection(const std::string& sectionName) {
    return sectionName.find("Action") != std::string::npos;
}

TDateTime ReadStartTime(const TIniFile& Reader, const std::string& Section) {
    // Only a time of day read from the text is a start; a missing key used to mean none, and
    // still does.
    const TDateTime start = Reader.ReadTime(Section, "StartTime", kNoStartTime);
    return start >= 0 && start < 1 ? start : kNoStartTime;
}

std::string NextFreeSectionName(const std::vector<std::string>& Names) {
    return TSectionNamer(Names).Next();
}

TSectionNamer::TSectionNamer(const std::vector<std::string>& Names) : m_count(Names.size()) {
    for (const std::string& name : Names) m_taken.insert(LowerCase(name));
}

std::string TSectionNamer::Next() {
    // Of n names, at least one of Action1 .. Action<n+1> is free.
    std::size_t i = m_count + 1;
    while (i > 1 && m_taken.count("action" + std::to_string(i))) --i;
    m_taken.insert("action" + std::to_string(i));
    ++m_count;
    return "Action" + std::to_string(i);
}

TEventFileLock::TEventFileLock(const std::string& EventFile) {
    m_lock = os::Current().HoldFileLock(EventFile + ".lock", kEventFileLockWaitMs);
    if (!m_lock)
        SendDebugAgentMsg(kUnitName, kTraceLevel,
                          "The event file can't be locked, changed without the lock: " + EventFile);
}

TEventFileLock::~TEventFileLock() {
    os::Current().ReleaseFileLock(m_lock);
}

namespace {

// ChangeEventFile; Unwritten, when given, is called still under the lock when Change changed the
// file but it could not be written: what Change did beside the file is undone there.
TSaveResult ChangeUnderLock(const std::string& Path, const std::function<bool(TIniFile&)>& Change,
                            std::string* Reason, const std::function<void()>& Unwritten) {
    TEventFileLock lock(Path);
    // Under way until recorded below, whatever Change throws.
    struct TUnderWay {
        TUnderWay() {
            std::lock_guard<std::mutex> own(g_ownChanges.lock);
            ++g_ownChanges.underWay;
        }
        ~TUnderWay() {
            std::lock_guard<std::mutex> own(g_ownChanges.lock);
            --g_ownChanges.underWay;
            if (path.empty()) return;
            std::vector<os::FileStamp>& run = g_ownChanges.run;
            if (g_ownChanges.path != path || run.empty() || run.back() != before) {
                g_ownChanges.path = path;
                run.assign(1, before);
            }
            run.push_back(after);
            if (run.size() > kOwnRunStamps) run.erase(run.begin());
        }
        std::string path;  // set for a change that was written
        os::FileStamp before, after;
    } underWay;
    const os::FileStamp before = EventFileStamp(Path);
    bool changed = false;
    const TSaveResult result = ChangeIniFile(
        Path, [&](TIniFile& ini) { return changed = Change(ini); }, Reason);
    if (changed && result != TSaveResult::Saved && Unwritten) Unwritten();
    const os::FileStamp after = EventFileStamp(Path);
    if (result == TSaveResult::Saved && after != before) {
        underWay.path = Path;
        underWay.before = before;
        underWay.after = after;
    }
    return result;
}

}  // namespace

TSaveResult ChangeEventFile(const std::string& Path, const std::function<bool(TIniFile&)>& Change,
                            std::string* Reason) {
    return ChangeUnderLock(Path, Change, Reason, {});
}

TSaveResult ChangeEventFile(
    const std::string& Path,
    const std::function<bool(TIniFile&, std::vector<std::string>& MadeNew)>& Change,
    std::string* Reason, bool Erases) {
    TClearedDoneRecord cleared;
    bool refused = false;
    const TSaveResult result = ChangeUnderLock(
        Path,
        [&](TIniFile& ini) {
            std::vector<std::string> madeNew;
            if (!Change(ini, madeNew)) return false;
            refused = !madeNew.empty() && !ClearEventDoneRecord(madeNew, Path, &cleared) && !Erases;
            return !refused;
        },
        Reason, [&] { RestoreEventDoneRecord(cleared, Path); });
    if (!refused) return result;
    if (Reason) *Reason = cleared.failure;
    return TSaveResult::RecordFailed;
}

os::FileStamp EventFileStamp(const std::string& Path) {
    os::FileStamp stamp;
    if (!os::Current().FileWriteStamp(Path, stamp)) stamp = os::FileStamp();
    return stamp;
}

bool EventFileChangedElsewhere(const std::string& Path, os::FileStamp& Seen) {
    std::lock_guard<std::mutex> lock(g_ownChanges.lock);
    // An own change being written is looked at once it is recorded, on a later call.
    if (g_ownChanges.underWay > 0) return false;
    // Read under the lock: no own change can be recorded between the stamp and the run.
    const os::FileStamp now = EventFileStamp(Path);
    if (now == Seen) return false;
    const std::vector<os::FileStamp>& run = g_ownChanges.run;
    const bool own = g_ownChanges.path == Path && !run.empty() && run.back() == now &&
                     std::find(run.begin(), run.end() - 1, Seen) != run.end() - 1;
    // The watch has seen the run so far: the next own change goes on from here.
    if (own) g_ownChanges.run.assign(1, now);
    Seen = now;
    return !own;
}

std::string GetBehaviorName(int behavior) {
    static const char* const kNames[] = {
        "Do Nothing",         "Log Off Safely",  "Power Off Safely",
        "Reboot Safely",      "Shutdown Safely", "Log Off By Force",
        "Power Off By Force", "Reboot By Force", "Shutdown By Force",
        "Hibernate",          "Suspend",
    };
    if (behavior < 0 || behavior >= static_cast<int>(sizeof kNames / sizeof kNames[0]))
        return "Unknown";
    return kNames[behavior];
}

std::string GetRecurrenceTypeName(int recurrenceType) {
    static const char* const kNames[] = {
        "Daily", "Weekly", "Monthly", "MonthNth", "Unknown", "Yearly", "YearNth", "Once",
    };
    if (recurrenceType < 0 || recurrenceType >= static_cast<int>(sizeof kNames / sizeof kNames[0]))
        return "Unknown";
    return kNames[recurrenceType];
}

void CopyActivityConditions(const TIniFile& reader, const std::string& section,
                            TRecNextActionToActivate& record) {
    record.bCondEnableCheckUserIdle = reader.ReadBool(section, "CondEnableCheckUserIdle", false);
    record.iCondUserIdleDuration =
        ReadIntegerInRange(reader, section, "CondUserIdleDuration", 15, kCondActivityDurationMin,
                           kCondActivityDurationMax);
    record.bCondEnableCheckNetIdle = reader.ReadBool(section, "CondEnableCheckNetIdle", false);
    record.iCondNetIdleLevel = ReadIntegerInRange(reader, section, "CondNetIdleLevel", 50,
                                                  kCondNetIdleLevelMin, kCondNetIdleLevelMax);
    record.iCondNetIdleDuration =
        ReadIntegerInRange(reader, section, "CondNetIdleDuration", 5, kCondActivityDurationMin,
                           kCondActivityDurationMax);
    record.bCondEnableCheckProcess = reader.ReadBool(section, "CondEnableCheckProcess", false);
    record.strCondProcessName = reader.ReadString(section, "CondProcessName", "");
}

void CopySectionToRecord(const TIniFile& reader, const std::string& section,
                         TRecNextActionToActivate& record) {
    record.bHasAction = true;
    record.strSection = section;

    record.strFLDTitle = reader.ReadString(section, "Title", "");
    record.iBehavior = reader.ReadInteger(section, "Behavior", sbLogOffSafely);
    record.strFLDBehavior = GetBehaviorName(record.iBehavior);
    record.strFLDStartTime = reader.ReadString(section, "StartTime", "");
    record.dtStartTime = ReadStartTime(reader, section);
    record.dtStartDateTime = Date() + std::max<TDateTime>(record.dtStartTime, 0);

    record.iCondEffectiveDuration = reader.ReadInteger(section, "CondEffectiveDuration", 10);
    record.bCondEnableCheckCPUIdle = reader.ReadBool(section, "CondEnableCheckCPUIdle", false);
    record.iCondCPUIdleLevel = reader.ReadInteger(section, "CondCPUIdleLevel", 1);
    record.iCondCPUIdleDuration = reader.ReadInteger(section, "CondCPUIdleDuration", 30);
    record.iCondCPUIdleUnit = reader.ReadInteger(section, "CondCPUIdleUnit", cduSeconds);
    record.bCondEnableCheckCPUBusy = reader.ReadBool(section, "CondEnableCheckCPUBusy", false);
    record.iCondCPUBusyLevel = reader.ReadInteger(section, "CondCPUBusyLevel", 80);
    record.iCondCPUBusyDuration = reader.ReadInteger(section, "CondCPUBusyDuration", 5);
    record.iCondCPUBusyUnit = reader.ReadInteger(section, "CondCPUBusyUnit", cduMinutes);
    CopyActivityConditions(reader, section, record);
    record.bEnableAbort = reader.ReadBool(section, "EnableAbort", true);
    record.iCountDownTime = reader.ReadInteger(section, "CountDownTime", 0);
    record.bEnableSoundAlarm = reader.ReadBool(section, "EnableSoundAlarm", false);
    record.strSoundFile = reader.ReadString(section, "SoundFile", "");
    record.bEnablePasswordProtection = reader.ReadBool(section, "EnablePasswordProtection", false);
    record.bQuickTimer = IsQuickTimer(reader, section);

    // EConvertError goes to the caller; the fields above keep their new values.
    record.strPassword = ReadPassword(reader, section);

    if (record.slToDo) {
        record.slToDo->clear();
        int count = reader.ReadInteger(section, "ToDoNum", 0);
        if (count > kMaxToDoItems) count = kMaxToDoItems;
        for (int i = 1; i <= count; ++i)
            record.slToDo->push_back(reader.ReadString(section, "ToDo" + std::to_string(i), ""));
    }

    SendDebugAgentMsg(kUnitName, kTraceLevel,
                      "CopySectionToRecord: strSection: " + record.strSection + " strFLDTitle: " +
                          record.strFLDTitle + " strFLDBehavior: " + record.strFLDBehavior +
                          " strFLDStartTime: " + record.strFLDStartTime +
                          " iCountDownTime: " + std::to_string(record.iCountDownTime) +
                          ", CurrentTime: " + TimeToStr(Now()));
}

void PrintSection(const TIniFile& reader, const std::string& section) {
    std::string text;
    for (const std::string& line : reader.ReadSectionValues(section)) text += line + "\r\n";
    SendDebugAgentMsg(kUnitName, kTraceLevel, "PrintSection: " + text);
}

void WriteLog(const std::string& text) {
    try {
        std::string line = DateTimeToStr(Now()) + " " + GetUserNameString() + " " + text;
        SendDebugAgentMsg(kLogUnitName, kTraceLevel, line);
        std::string path = GetLogFilePath();
        line += "\r\n";
        std::lock_guard<std::mutex> lock(g_logMutex);
        // A line that can't be written (no Log folder, a read-only or full disk) is lost on
        // purpose: the log never stops its caller.
        os::Current().AppendToFile(path, line);
    } catch (...) {
        // Contained: logging never raises, whatever failed.
    }
}
