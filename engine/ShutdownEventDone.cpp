// The record of the occurrences already done, shared by both programs beside the event file.
//
// File layout, one line per event: the day as yyyy-mm-dd, one space, the section name. Lines
// that don't read so are ignored, and dropped at the next write.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/CommUnit.h"
#include "common/DebugAgentUnit.h"
#include "engine/ShutdownEventUnit.h"

namespace {

const char kUnitName[] = "ShutdownEventUnit";
// How long a program waits for the other to let go of the record.
const unsigned kLockTimeoutMs = 1000;
// A record larger than this is not one of ours: only its start is read.
const std::size_t kMaxRecordBytes = 1 << 20;

// Threads of this program take turns before they take the file lock.
std::mutex g_recordMutex;
std::mutex g_skipLogMutex;
std::map<std::string, TDateTime> g_skipLogged;  // section -> day whose skip was logged

void Trace(const std::string& text) {
    SendDebugAgentMsg(kUnitName, kTraceLevel, text);
}

// Holds the record: this program's turn, then the file lock shared with the other program.
class TRecordLock {
  public:
    explicit TRecordLock(const std::string& recordPath) : m_turn(g_recordMutex) {
        m_lock = os::Current().HoldFileLock(recordPath + ".lock", kLockTimeoutMs);
        if (!m_lock) Trace("The record of done tasks can't be locked: " + recordPath);
    }
    ~TRecordLock() { os::Current().ReleaseFileLock(m_lock); }
    bool Held() const { return m_lock != 0; }

  private:
    std::lock_guard<std::mutex> m_turn;
    os::FileLockHandle m_lock = 0;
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

// The record as the file holds it, without lines that can't be read or days out of reach.
std::map<std::string, TDateTime> ReadUnlocked(const std::string& recordPath) {
    std::map<std::string, TDateTime> record;
    std::ifstream in(recordPath, std::ios::binary);
    if (!in) return record;
    std::string text;
    text.resize(kMaxRecordBytes);
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string section;
        TDateTime day;
        if (ParseLine(text.substr(pos, end - pos), section, day) && IsKept(day)) {
            TDateTime& latest = record[section];
            if (day > latest) latest = day;
        }
        pos = end + 1;
    }
    return record;
}

// Replaces the file by Record in one step; false when it can't.
bool WriteUnlocked(const std::string& path, const std::map<std::string, TDateTime>& record) {
    std::string text;
    for (const auto& entry : record) {
        if (!IsKept(entry.second)) continue;
        int year, month, day;
        DecodeDate(entry.second, year, month, day);
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d ", year, month, day);
        text += date + entry.first + "\r\n";
    }
    if (WriteFileInOneStep(path, text)) return true;
    Trace("The record of done tasks can't be written: " + path);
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

std::map<std::string, TDateTime> ReadDoneRecord(const std::string& EventFile) {
    try {
        const std::string path = GetDoneRecordPath(EventFile);
        if (!RecordExists(path)) return {};
        TRecordLock lock(path);
        return ReadUnlocked(path);
    } catch (const std::exception&) {
        return {};  // counts as nothing done
    }
}

TDateTime DoneDayFor(const std::map<std::string, TDateTime>& Record, const std::string& Section,
                     TDateTime Day) {
    auto it = Record.find(Section);
    return it != Record.end() && it->second >= DateOf(Day) ? it->second : 0;
}

bool MarkOccurrenceDone(const std::string& Section, TDateTime Day, TDateTime* DoneDay) {
    try {
        const std::string path = GetDoneRecordPath();
        TRecordLock lock(path);
        std::map<std::string, TDateTime> record = ReadUnlocked(path);
        if (const TDateTime doneDay = DoneDayFor(record, Section, Day)) {
            if (DoneDay) *DoneDay = doneDay;
            return false;
        }
        // Without the lock the file is read but never written: the other program may be
        // writing it. The occurrence goes ahead unrecorded.
        if (!lock.Held()) return true;
        record[Section] = DateOf(Day);
        WriteUnlocked(path, record);
    } catch (const std::exception&) {
        // Whatever failed, the occurrence goes ahead.
    }
    return true;
}

void ClearEventDoneRecord(const std::string& Section, const std::string& EventFile) {
    {
        std::lock_guard<std::mutex> lock(g_skipLogMutex);
        g_skipLogged.erase(Section);
    }
    try {
        const std::string path = GetDoneRecordPath(EventFile);
        if (!RecordExists(path)) return;
        TRecordLock lock(path);
        if (!lock.Held()) return;
        std::map<std::string, TDateTime> record = ReadUnlocked(path);
        if (record.erase(Section) == 0) return;
        WriteUnlocked(path, record);
    } catch (const std::exception&) {
        // The record stays as it was; the event's next occurrence is not affected.
    }
}

void LogOccurrenceSkipped(const std::string& Section, const std::string& Title, TDateTime Day,
                          TDateTime DoneDay) {
    {
        std::lock_guard<std::mutex> lock(g_skipLogMutex);
        TDateTime& logged = g_skipLogged[Section];
        if (logged == DateOf(Day)) return;
        logged = DateOf(Day);
    }
    WriteLog("Task [" + Title + "] of " + DateToStr(Day) + " is skipped: it is already done for " +
             DateToStr(DoneDay) + ".");
}
