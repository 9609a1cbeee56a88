// The record of the occurrences already done, shared by both programs beside the event file.
//
// File layout, one line per event: the day as yyyy-mm-dd, one space, the section name. A line
// "begun " + such a line says that the occurrence of that day was announced to a countdown whose
// end has not been recorded yet. Lines that don't read so are ignored, and dropped at the next
// write (older versions read the begun lines so: as nothing done).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "common/CommUnit.h"
#include "common/DebugAgentUnit.h"
#include "engine/ShutdownEventUnit.h"

namespace {

const char kUnitName[] = "ShutdownEventUnit";
// How long a program waits for the other to let go of the record.
const unsigned kLockTimeoutMs = 1000;
// How long the editor's save and Delete wait for it.
const unsigned kClearLockTimeoutMs = 5000;
// A record larger than this is not one of ours: only its start is read.
const std::size_t kMaxRecordBytes = 1 << 20;

// Threads of this program take turns before they take the file lock; a turn is waited for as
// long as the file lock is. (A flag under a plain mutex rather than a timed mutex, whose timed
// wait the thread sanitizer does not see.)
std::mutex g_turnMutex;
std::condition_variable g_turnFree;
bool g_turnTaken = false;

bool TakeTurn(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(g_turnMutex);
    if (!g_turnFree.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [] { return !g_turnTaken; }))
        return false;
    g_turnTaken = true;
    return true;
}

void GiveTurn() {
    {
        std::lock_guard<std::mutex> lock(g_turnMutex);
        g_turnTaken = false;
    }
    g_turnFree.notify_one();
}

std::mutex g_skipLogMutex;
// Event file and section -> the days whose skip was logged. A lapse line for yesterday may come
// after today's line, so each key keeps its recent days, not only the latest.
std::map<std::string, std::set<TDateTime>> g_skipLogged;
// Days this far before the one logged are forgotten.
constexpr TDateTime kSkipLogDays = 7;
std::string SkipLogKey(const std::string& EventFile, const std::string& Section) {
    return EventFile + '\n' + Section;
}
// The occurrences of this program announced to a countdown whose count has not ended, in the
// order announced: section and day.
std::mutex g_countingMutex;
std::vector<std::pair<std::string, TDateTime>> g_counting;

const char kBegunPrefix[] = "begun ";
constexpr std::size_t kBegunPrefixSize = sizeof kBegunPrefix - 1;

// Per section, the latest day done and the latest day whose count has begun.
struct TRecord {
    std::map<std::string, TDateTime> done, begun;
};

void Trace(const std::string& text) {
    SendDebugAgentMsg(kUnitName, kTraceLevel, text);
}

// Holds the record: this program's turn, then the file lock shared with the other program, each
// waited for up to timeoutMs. What went wrong meanwhile is traced once both are let go, so that
// a trace viewer that does not answer never holds up the other holders.
class TRecordLock {
  public:
    TRecordLock(const std::string& recordPath, unsigned timeoutMs = kLockTimeoutMs) {
        m_turn = TakeTurn(timeoutMs);
        if (m_turn) m_lock = os::Current().HoldFileLock(recordPath + ".lock", timeoutMs);
        if (!m_lock) Failed("The record of done tasks can't be locked: " + recordPath);
    }
    ~TRecordLock() {
        os::Current().ReleaseFileLock(m_lock);
        if (m_turn) GiveTurn();
        if (!m_failure.empty()) Trace(m_failure);
    }
    TRecordLock(const TRecordLock&) = delete;
    TRecordLock& operator=(const TRecordLock&) = delete;
    bool Held() const { return m_lock != 0; }
    // Keeps Text to be traced once the record is let go (the first failure only).
    void Failed(const std::string& text) {
        if (m_failure.empty()) m_failure = text;
    }

  private:
    bool m_turn = false;
    os::FileLockHandle m_lock = 0;
    std::string m_failure;
};

bool IsDigits(const std::string& text, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// "yyyy-mm-dd section"; false for anything else.
bool ParseLine(const std::string& line, std::string& section, TDateTime& day) {
    if (line.size() < 12 || !IsDigits(line, 0, 4) || line[4] != '-' || !IsDigits(line, 5, 2) ||
        line[7] != '-' || !IsDigits(line, 8, 2) || line[10] != ' ')
        return false;
    section = line.substr(11);
    return !section.empty() &&
           TryEncodeDate(std::stoi(line.substr(0, 4)), std::stoi(line.substr(5, 2)),
                         std::stoi(line.substr(8, 2)), day);
}

bool IsKept(TDateTime day) {
    const TDateTime today = Date();
    return day >= today - kDoneRecordKeepDays && day <= today + kDoneRecordKeepDays;
}

// The record as the file holds it, without lines that can't be read or days out of reach; a
// missing file is an empty record. False when the file is there but can't be read: the record is
// then unknown, and must not be written over.
bool ReadUnlocked(const std::string& recordPath, TRecord& record, TRecordLock& lock) {
    record = TRecord();
    std::string text, reason;
    switch (os::Current().ReadWholeFile(recordPath, text, reason)) {
        case os::FileRead::Done:
            break;
        case os::FileRead::Missing:
            return true;
        case os::FileRead::Busy:
        case os::FileRead::Failed:
            lock.Failed("The record of done tasks can't be read: " + recordPath + ": " + reason);
            return false;
    }
    if (text.size() > kMaxRecordBytes) text.resize(kMaxRecordBytes);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos), section;
        std::map<std::string, TDateTime>* days = &record.done;
        if (line.compare(0, kBegunPrefixSize, kBegunPrefix) == 0) {
            line.erase(0, kBegunPrefixSize);
            days = &record.begun;
        }
        TDateTime day;
        if (ParseLine(line, section, day) && IsKept(day)) {
            TDateTime& latest = (*days)[section];
            if (day > latest) latest = day;
        }
        pos = end + 1;
    }
    return true;
}

void AppendLines(std::string& text, const std::map<std::string, TDateTime>& days,
                 const char* prefix) {
    for (const auto& entry : days) {
        if (!IsKept(entry.second)) continue;
        int year, month, day;
        DecodeDate(entry.second, year, month, day);
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d ", year, month, day);
        text += prefix + std::string(date) + entry.first + "\r\n";
    }
}

// Replaces the file by Record in one step; false when it can't.
bool WriteUnlocked(const std::string& path, const TRecord& record, TRecordLock& lock) {
    std::string text;
    AppendLines(text, record.done, "");
    AppendLines(text, record.begun, kBegunPrefix);
    if (WriteFileInOneStep(path, text)) return true;
    lock.Failed("The record of done tasks can't be written: " + path);
    return false;
}

// False when no record exists: nothing is done, and no lock file is made just to read.
bool RecordExists(const std::string& recordPath) {
    os::FileStamp stamp;
    return os::Current().FileWriteStamp(recordPath, stamp);
}

}  // namespace

std::string GetDoneRecordPath(const std::string& EventFile) {
    return EventFile + ".done";
}

std::map<std::string, TDateTime> ReadDoneRecord(const std::string& EventFile,
                                                std::map<std::string, TDateTime>* Begun) {
    if (Begun) Begun->clear();
    try {
        const std::string path = GetDoneRecordPath(EventFile);
        if (!RecordExists(path)) return {};
        TRecord record;
        TRecordLock lock(path);
        ReadUnlocked(path, record, lock);
        if (Begun) Begun->swap(record.begun);
        return record.done;
    } catch (const std::exception&) {
        return {};  // counts as nothing done
    }
}

TDateTime DoneDayFor(const std::map<std::string, TDateTime>& Record, const std::string& Section,
                     TDateTime Day) {
    auto it = Record.find(Section);
    return it != Record.end() && it->second >= DateOf(Day) ? it->second : 0;
}

namespace {

// Records the occurrence of Section on Day as done (Begun false) or as announced to a count
// (Begun true), unless it is done already; see MarkOccurrenceDone.
bool MarkOccurrence(const std::string& Section, TDateTime Day, bool Begun, TDateTime* DoneDay) {
    try {
        const std::string path = GetDoneRecordPath();
        TRecordLock lock(path);
        TRecord record;
        const bool read = ReadUnlocked(path, record, lock);
        if (const TDateTime doneDay = DoneDayFor(record.done, Section, Day)) {
            if (DoneDay) *DoneDay = doneDay;
            return false;
        }
        // Without the lock the file is read but never written: the other program may be
        // writing it. Nor is a record that could not be read written over. The occurrence goes
        // ahead unrecorded.
        if (!lock.Held() || !read) return true;
        if (Begun) {
            record.begun[Section] = DateOf(Day);
        } else {
            record.done[Section] = DateOf(Day);
            // A count begun for this day or before is over with it.
            auto begun = record.begun.find(Section);
            if (begun != record.begun.end() && begun->second <= DateOf(Day))
                record.begun.erase(begun);
        }
        WriteUnlocked(path, record, lock);
    } catch (const std::exception&) {
        // Whatever failed, the occurrence goes ahead.
    }
    return true;
}

}  // namespace

bool MarkOccurrenceDone(const std::string& Section, TDateTime Day, TDateTime* DoneDay) {
    return MarkOccurrence(Section, Day, false, DoneDay);
}

bool BeginOccurrenceCount(const std::string& Section, TDateTime Day, TDateTime* DoneDay) {
    if (!MarkOccurrence(Section, Day, true, DoneDay)) return false;
    std::lock_guard<std::mutex> lock(g_countingMutex);
    g_counting.emplace_back(Section, DateOf(Day));
    return true;
}

bool IsOccurrenceCounting(const std::string& Section, TDateTime Day) {
    std::lock_guard<std::mutex> lock(g_countingMutex);
    for (const auto& counting : g_counting)
        if (counting.first == Section && counting.second == DateOf(Day)) return true;
    return false;
}

TDateTime OccurrenceCountDay(const std::string& Section) {
    std::lock_guard<std::mutex> lock(g_countingMutex);
    for (const auto& counting : g_counting)
        if (counting.first == Section) return counting.second;
    // An announcement this program did not register (none is known) is today's occurrence.
    return Date();
}

std::vector<std::string> CountingSections(TDateTime Day) {
    std::lock_guard<std::mutex> lock(g_countingMutex);
    std::vector<std::string> sections;
    for (const auto& counting : g_counting)
        if (counting.second == DateOf(Day)) sections.push_back(counting.first);
    return sections;
}

bool EndOccurrenceCount(const std::string& Section, bool Done, TDateTime* DoneDay) {
    // An announcement this program did not register (none is known) is today's occurrence.
    TDateTime day = Date();
    {
        std::lock_guard<std::mutex> lock(g_countingMutex);
        for (auto it = g_counting.begin(); it != g_counting.end(); ++it) {
            if (it->first != Section) continue;
            day = it->second;
            g_counting.erase(it);
            break;
        }
    }
    // Cut short, the count's begun mark stays for the program that takes over.
    return Done && MarkOccurrenceDone(Section, day, DoneDay);
}

void EndAllOccurrenceCounts() {
    std::lock_guard<std::mutex> lock(g_countingMutex);
    g_counting.clear();
}

bool ClearEventDoneRecord(const std::string& Section, const std::string& EventFile) {
    return ClearEventDoneRecord(std::vector<std::string>{Section}, EventFile);
}

bool ClearEventDoneRecord(const std::vector<std::string>& Sections, const std::string& EventFile) {
    {
        std::lock_guard<std::mutex> lock(g_skipLogMutex);
        for (const std::string& section : Sections)
            g_skipLogged.erase(SkipLogKey(EventFile, section));
    }
    const std::string path = GetDoneRecordPath(EventFile);
    bool cleared = false;
    try {
        if (!RecordExists(path)) return true;
        // The user waits for this, and it is rare: the other program is given longer to let go.
        TRecordLock lock(path, kClearLockTimeoutMs);
        TRecord record;
        if (lock.Held() && ReadUnlocked(path, record, lock)) {
            std::size_t erased = 0;
            for (const std::string& section : Sections)
                erased += record.done.erase(section) + record.begun.erase(section);
            cleared = erased == 0 || WriteUnlocked(path, record, lock);
        }
    } catch (const std::exception&) {
        // Reported below: the record stays as it was.
    }
    if (!cleared)
        for (const std::string& section : Sections)
            WriteLog("Task [" + section + "] can't be made new again in " + path +
                     ": an occurrence done today is not run again today.");
    return cleared;
}

void LogOccurrenceSkipped(const std::string& Section, const std::string& Title, TDateTime Day,
                          TDateTime DoneDay) {
    LogOccurrenceDropped(Section, Title, Day, "it is already done for " + DateToStr(DoneDay) + ".");
}

void LogOccurrenceDropped(const std::string& Section, const std::string& Title, TDateTime Day,
                          const std::string& Reason) {
    {
        std::lock_guard<std::mutex> lock(g_skipLogMutex);
        std::set<TDateTime>& logged = g_skipLogged[SkipLogKey(GetEventFilePath(), Section)];
        if (!logged.insert(DateOf(Day)).second) return;
        logged.erase(logged.begin(), logged.lower_bound(DateOf(Day) - kSkipLogDays));
    }
    WriteLog("Task [" + Title + "] of " + DateToStr(Day) + " is skipped: " + Reason);
}
