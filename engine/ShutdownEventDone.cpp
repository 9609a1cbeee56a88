// The record of the occurrences already done, shared by both programs beside the event file.
//
// File layout, one line per event: the day as yyyy-mm-dd, one space, the section name. A line
// "begun " + such a line says that the occurrence of that day was announced to a countdown whose
// end has not been recorded yet; "opened " + such a line, that the count opened the event's ToDo
// items, so that the program that takes over a count cut short does not open them again. Lines
// that don't read so are ignored, and dropped at the next write (older versions read the begun
// and opened lines so: as nothing done, and items not opened).
//
// Each count, and each action the service carries out, holds a lease named after the event file,
// the event and the day (os::Os::TakeLease), which ends with the process: a program that finds it
// held by a live one waits instead of counting the occurrence a second time; one whose holder has
// ended takes over.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "common/CommUnit.h"
#include "common/DebugAgentUnit.h"
#include "engine/ShutdownEventUnit.h"

namespace {

const char kUnitName[] = "ShutdownEventUnit";

void Trace(const std::string& text) {
    SendDebugAgentMsg(kUnitName, kTraceLevel, text);
}

// Text ended by one full stop (the system's reasons bring their own).
std::string Sentence(const std::string& text) {
    return !text.empty() && text.back() == '.' ? text : text + ".";
}
// How long a program waits for the other to let go of the record.
const unsigned kLockTimeoutMs = 1000;
// How long a clearing may take, its wait for the record and its write together, and how long the
// putting back after a change that was not written: both run under the event file's lock, and
// with the event file's own write between them they let it go well before others stop waiting
// for it (kEventFileLockWaitMs).
const unsigned kClearTimeoutMs = 1000;
const unsigned kRestoreTimeoutMs = 500;
// How long a program that ends waits for it, in all: Windows ends a program that takes much
// longer at a shut-down, and what the record could not take is added at its end before.
const unsigned kEndLockTimeoutMs = 1500;
// A record larger than this is not one of ours: only its start is read.
const std::size_t kMaxRecordBytes = 1 << 20;

// Threads of this program take turns before they take the file lock; the turn and the file lock
// are waited for within one time limit. (A flag under a plain mutex rather than a timed mutex,
// whose timed wait the thread sanitizer does not see.)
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
// An occurrence this program counts or carries out, with the lease it holds for it (0: none could
// be had).
struct TOccurrence {
    std::string section;
    TDateTime day;
    os::LeaseHandle lease;
    // Kept done only: carried out (else lapsed), and whether its line was added at the record's
    // end already.
    bool carriedOut = true;
    bool appended = false;
    // Kept done only: a read under the lock found its line in the record.
    bool seen = false;
    // Counting only: not 0 while its lease is being taken (which one, for the thread taking it).
    unsigned long long beginning = 0;
};
// The occurrences of this program announced to a countdown whose count has not ended, in the
// order announced.
std::mutex g_countingMutex;
std::vector<TOccurrence> g_counting;
// The occurrences carried out here whose "done" the record could not take yet, by record path:
// they count as done in this program, each write of that record carries them, and their leases
// stay held until one does (see MarkDoneOrKeep).
std::mutex g_unrecordedMutex;
std::map<std::string, std::vector<TOccurrence>> g_unrecorded;

const char kBegunPrefix[] = "begun ";
const char kOpenedPrefix[] = "opened ";
// What a line added at the record's end starts with: a control character no section name holds
// (the event file's sections are named by hand, and "]" may be part of a name). A line cut off
// while it was added before ("2026-12-13 Action1" of "Action12") then ends in it, instead of being
// made whole by a line break, and this reader drops it; on a line of its own it says nothing.
// (Older versions read "2026-12-13 Action1" followed by it as the done day of a section no event
// has, and the character alone as nothing.)
const char kAppendStart[] = "\x01\r\n";
// Attempts at writing "done" before it is kept in memory, and the pause between them.
const int kDoneWriteAttempts = 3;
const unsigned kDoneRetryPauseMs = 250;

// Per section, the latest day done, the latest day whose count has begun, and the latest day
// whose ToDo items a count opened.
struct TRecord {
    std::map<std::string, TDateTime> done, begun, opened;
    // How much of the file was read: what was added at its end after that is merged in before
    // the record is written over (see WriteUnlocked).
    std::size_t readSize = 0;
};

void KeepLatest(std::map<std::string, TDateTime>& days, const std::string& section, TDateTime day) {
    TDateTime& latest = days[section];
    if (day > latest) latest = day;
}

// Section is done for Day: a count of it begun for that day or before is over, and so are the
// ToDo items it opened.
void EndCountsBy(TRecord& record, const std::string& section, TDateTime day) {
    for (auto* days : {&record.begun, &record.opened}) {
        auto line = days->find(section);
        if (line != days->end() && line->second <= day) days->erase(line);
    }
}

// Takes the done occurrences kept in memory for the record at recordPath that Take answers true
// for out of those kept, in their order; g_unrecordedMutex is held. Take may change those it
// keeps.
template <typename Take>
std::vector<TOccurrence> TakeUnrecordedLocked(const std::string& recordPath, Take take) {
    std::vector<TOccurrence> taken;
    auto it = g_unrecorded.find(recordPath);
    if (it == g_unrecorded.end()) return taken;
    std::vector<TOccurrence>& kept = it->second;
    for (auto done = kept.begin(); done != kept.end();) {
        if (take(*done)) {
            taken.push_back(*done);
            done = kept.erase(done);
        } else {
            ++done;
        }
    }
    if (kept.empty()) g_unrecorded.erase(it);
    return taken;
}

void ReleaseLeases(const std::vector<TOccurrence>& occurrences) {
    for (const TOccurrence& done : occurrences) os::Current().ReleaseLease(done.lease);
}

// Forgets the done occurrences kept for the record at recordPath whose day is older than the
// record keeps, letting go of their leases; g_unrecordedMutex is held.
void PruneUnrecordedLocked(const std::string& recordPath) {
    const TDateTime oldest = Date() - kDoneRecordKeepDays;
    ReleaseLeases(TakeUnrecordedLocked(
        recordPath, [oldest](const TOccurrence& done) { return done.day < oldest; }));
}

// Adds the done occurrences of this program that the record at recordPath lacks.
void AddUnrecorded(const std::string& recordPath, TRecord& record) {
    std::lock_guard<std::mutex> lock(g_unrecordedMutex);
    PruneUnrecordedLocked(recordPath);
    auto it = g_unrecorded.find(recordPath);
    if (it == g_unrecorded.end()) return;
    for (const TOccurrence& done : it->second) {
        KeepLatest(record.done, done.section, done.day);
        EndCountsBy(record, done.section, done.day);
    }
}

// The latest day of Section, on Day or after, kept in memory as done for the record at recordPath;
// 0 when none is.
TDateTime UnrecordedDoneDay(const std::string& recordPath, const std::string& section,
                            TDateTime day) {
    std::lock_guard<std::mutex> lock(g_unrecordedMutex);
    auto it = g_unrecorded.find(recordPath);
    if (it == g_unrecorded.end()) return 0;
    TDateTime latest = 0;
    for (const TOccurrence& done : it->second)
        if (done.section == section && done.day >= DateOf(day) && done.day > latest)
            latest = done.day;
    return latest;
}

// Takes the done occurrences of Sections kept in memory for the record at recordPath out of it:
// a write then no longer carries them.
std::vector<TOccurrence> TakeUnrecorded(const std::string& recordPath,
                                        const std::vector<std::string>& sections) {
    std::lock_guard<std::mutex> lock(g_unrecordedMutex);
    return TakeUnrecordedLocked(recordPath, [&sections](const TOccurrence& done) {
        return std::find(sections.begin(), sections.end(), done.section) != sections.end();
    });
}

// Keeps Occurrences in memory as done for the record at recordPath, until a write of it carries
// them (those MarkDoneOrKeep could not write, or that TakeUnrecorded took and puts back).
void KeepUnrecorded(const std::string& recordPath, const std::vector<TOccurrence>& occurrences) {
    if (occurrences.empty()) return;
    std::lock_guard<std::mutex> lock(g_unrecordedMutex);
    std::vector<TOccurrence>& kept = g_unrecorded[recordPath];
    kept.insert(kept.end(), occurrences.begin(), occurrences.end());
}

// The record at recordPath now holds every done occurrence kept in memory for it (up to those
// the write carried): they are forgotten, and their leases let go.
void ForgetUnrecorded(const std::string& recordPath, const TRecord& written) {
    std::lock_guard<std::mutex> lock(g_unrecordedMutex);
    ReleaseLeases(TakeUnrecordedLocked(recordPath, [&written](const TOccurrence& done) {
        return DoneDayFor(written.done, done.section, done.day) != 0;
    }));
}

// The lease of Section's occurrence of Day in the record at recordPath: one name for every
// program and account of this computer (case does not matter to Windows paths nor sections).
std::string LeaseName(const std::string& recordPath, const std::string& section, TDateTime day) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    auto add = [&hash](const std::string& text) {
        for (char c : text) {
            hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            hash *= 1099511628211ULL;
        }
    };
    // One file however its path is given (short or long names, relative or full).
    add(os::Current().LongFullPath(recordPath));
    add(std::string(1, '\0'));
    add(section);
    int year, month, dayOfMonth;
    DecodeDate(day, year, month, dayOfMonth);
    char name[64];
    std::snprintf(name, sizeof name, "Global\\Vesperon.count.%016llx.%04d%02d%02d",
                  static_cast<unsigned long long>(hash), year, month, dayOfMonth);
    return name;
}

// Holds the record: this program's turn, then the file lock shared with the other program, both
// waited for within timeoutMs. What went wrong meanwhile is traced once both are let go, so that
// a trace viewer that does not answer never holds up the other holders.
class TRecordLock {
  public:
    TRecordLock(const std::string& recordPath, unsigned timeoutMs = kLockTimeoutMs)
        : m_timeoutMs(timeoutMs),
          m_start(std::chrono::steady_clock::now()),
          m_startTick(os::Current().TickMs()) {
        m_turn = TakeTurn(timeoutMs);
        if (m_turn) {
            const unsigned left = LeftMs();
            m_lock = os::Current().HoldFileLock(recordPath + ".lock", left);
            // A lock that was not waited for: its file can't be opened (not held by another).
            // Told apart only with time enough to wait, the machine's tick moving in steps.
            m_unopened = !m_lock && left >= 100 && LeftMs() > left / 2;
        }
        if (!m_lock) Failed("The record of done tasks can't be locked: " + recordPath);
    }
    ~TRecordLock() {
        os::Current().ReleaseFileLock(m_lock);
        if (m_turn) GiveTurn();
        if (!m_failure.empty()) Trace(m_failure);
        for (const std::string& text : m_later) Trace(text);
    }
    TRecordLock(const TRecordLock&) = delete;
    TRecordLock& operator=(const TRecordLock&) = delete;
    bool Held() const { return m_lock != 0; }
    // Not held because the lock file can't be opened (rather than another holder's).
    bool Unopened() const { return m_unopened; }
    // Keeps Text to be traced once the record is let go (the first failure only).
    void Failed(const std::string& text) {
        if (m_failure.empty()) m_failure = text;
    }
    // Keeps Text to be traced once the record is let go.
    void TraceLater(const std::string& text) { m_later.push_back(text); }
    // What is left of the time the lock was made with (for a write that must end within it too).
    unsigned LeftMs() const {
        // The turn is waited for on the clock of threads, the file lock on the machine's tick.
        const auto waited =
            std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - m_start)
                                       .count(),
                                   static_cast<std::int64_t>(os::Current().TickMs() - m_startTick));
        return waited >= m_timeoutMs ? 0 : m_timeoutMs - static_cast<unsigned>(waited);
    }

  private:
    unsigned m_timeoutMs;
    std::chrono::steady_clock::time_point m_start;
    std::uint64_t m_startTick;
    bool m_turn = false, m_unopened = false;
    os::FileLockHandle m_lock = 0;
    std::string m_failure;
    std::vector<std::string> m_later;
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
    // A line cut off that an append was joined to ends in the append's first character (see
    // kAppendStart); a name may hold it elsewhere.
    return !section.empty() && section.back() != kAppendStart[0] &&
           TryEncodeDate(std::stoi(line.substr(0, 4)), std::stoi(line.substr(5, 2)),
                         std::stoi(line.substr(8, 2)), day);
}

// The size of Text up to its last line break: a line still being added as it was read is not
// part of what was read, and is looked at again with what is added after it.
std::size_t WholeLinesSize(const std::string& text) {
    const std::size_t last = text.find_last_of("\r\n");
    return last == std::string::npos ? 0 : last + 1;
}

bool IsKept(TDateTime day) {
    const TDateTime today = Date();
    return day >= today - kDoneRecordKeepDays && day <= today + kDoneRecordKeepDays;
}

// Adds the lines of Text that read as the record's to Record.
void ParseRecordText(const std::string& wholeText, TRecord& record) {
    const std::string text = wholeText.substr(0, kMaxRecordBytes);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        // Each line written ends with its break: a last line without one was cut off while it
        // was added ("Action1" of "Action12"), and says nothing.
        if (end == std::string::npos) break;
        std::string line = text.substr(pos, end - pos), section;
        std::map<std::string, TDateTime>* days = &record.done;
        for (auto prefix : {std::make_pair(kBegunPrefix, &record.begun),
                            std::make_pair(kOpenedPrefix, &record.opened)}) {
            const std::size_t size = std::strlen(prefix.first);
            if (line.compare(0, size, prefix.first) != 0) continue;
            line.erase(0, size);
            days = prefix.second;
        }
        TDateTime day;
        if (ParseLine(line, section, day) && IsKept(day)) KeepLatest(*days, section, day);
        pos = end + 1;
    }
}

// Record is the file at recordPath as read under Lock. A done occurrence kept in memory whose
// line such a read found there before and that the record no longer holds was cleared by the
// other program (a save or Delete of the event; its writes keep the lines added at the end): the
// event is new again, and this program's copy goes, with its lease.
void DropCleared(const std::string& recordPath, const TRecord& record, TRecordLock& lock) {
    std::lock_guard<std::mutex> kept(g_unrecordedMutex);
    const std::vector<TOccurrence> cleared =
        TakeUnrecordedLocked(recordPath, [&record](TOccurrence& done) {
            if (DoneDayFor(record.done, done.section, done.day) == 0) return done.seen;
            done.seen = true;
            return false;
        });
    ReleaseLeases(cleared);
    for (const TOccurrence& done : cleared)
        lock.TraceLater("The done of " + done.section +
                        " kept here was cleared in the record: it is dropped.");
}

// The record as the file holds it, without lines that can't be read or days out of reach; a
// missing file is an empty record. False when the file is there but can't be read: the record is
// then unknown, and must not be written over.
bool ReadUnlocked(const std::string& recordPath, TRecord& record, TRecordLock& lock,
                  os::FileRead* how = nullptr, std::string* why = nullptr) {
    record = TRecord();
    std::string text, reason;
    const os::FileRead read = os::Current().ReadWholeFile(recordPath, text, reason);
    if (how) *how = read;
    if (why) *why = reason;
    switch (read) {
        case os::FileRead::Done:
            record.readSize = WholeLinesSize(text);
            ParseRecordText(text, record);
            // A done line added at the end follows the count's begun line, which it ends.
            for (const auto& done : record.done) EndCountsBy(record, done.first, done.second);
            break;
        case os::FileRead::Missing:
            break;
        case os::FileRead::Busy:
        case os::FileRead::Failed:
            lock.Failed("The record of done tasks can't be read: " + recordPath + ": " + reason);
            // What this program did still counts.
            AddUnrecorded(recordPath, record);
            return false;
    }
    if (lock.Held()) DropCleared(recordPath, record, lock);
    AddUnrecorded(recordPath, record);
    return true;
}

// "yyyy-mm-dd section" and a line break.
std::string RecordLine(const std::string& section, TDateTime day) {
    int year, month, dayOfMonth;
    DecodeDate(day, year, month, dayOfMonth);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d ", year, month, dayOfMonth);
    return date + section + "\r\n";
}

// Adds Section's done line of Day at the end of the record, without replacing it.
bool AppendDoneLine(const std::string& path, const std::string& section, TDateTime day) {
    return os::Current().AppendToFile(path, kAppendStart + RecordLine(section, day));
}

void AppendLines(std::string& text, const std::map<std::string, TDateTime>& days,
                 const char* prefix) {
    for (const auto& entry : days)
        if (IsKept(entry.second)) text += prefix + RecordLine(entry.first, entry.second);
}

// The done lines another writer added at the end of the file (without its lock: see
// AppendDoneLine) since Record was read are put into Record, just before it replaces the file
// (and again before each retry of the replace), so that the replace does not wipe them; Record
// then counts as read up to them. True when Record gained a line. A line added in the short
// while between the last look and the replace is still lost: its writer adds it again when it
// ends (see EndKeptDoneOccurrences).
bool MergeAddedSinceRead(const std::string& path, TRecord& record) {
    os::FileStamp stamp;
    if (!os::Current().FileWriteStamp(path, stamp) || stamp.size <= record.readSize) return false;
    std::string now, reason;
    if (os::Current().ReadWholeFile(path, now, reason) != os::FileRead::Done ||
        now.size() <= record.readSize)
        return false;
    TRecord added;
    ParseRecordText(now.substr(record.readSize), added);
    record.readSize = std::max(record.readSize, WholeLinesSize(now));
    bool merged = false;
    for (const auto& done : added.done) {
        if (DoneDayFor(record.done, done.first, done.second) != 0) continue;
        KeepLatest(record.done, done.first, done.second);
        EndCountsBy(record, done.first, done.second);
        merged = true;
    }
    return merged;
}

std::string RecordText(const TRecord& record) {
    std::string text;
    AppendLines(text, record.done, "");
    AppendLines(text, record.begun, kBegunPrefix);
    AppendLines(text, record.opened, kOpenedPrefix);
    return text;
}

// Replaces the file by Record in one step; false when it can't. Within, when true, ends the
// write's tries within what is left of the lock's time (one try at least).
bool WriteUnlocked(const std::string& path, TRecord record, TRecordLock& lock,
                   bool within = false) {
    AddUnrecorded(path, record);
    MergeAddedSinceRead(path, record);
    const auto refresh = [&path, &record](std::string& text) {
        if (!MergeAddedSinceRead(path, record)) return false;
        text = RecordText(record);
        return true;
    };
    const unsigned withinMs = within ? std::max(1u, lock.LeftMs()) : 0;
    if (WriteFileInOneStep(path, RecordText(record), refresh, withinMs)) {
        ForgetUnrecorded(path, record);
        return true;
    }
    lock.Failed("The record of done tasks can't be written: " + path);
    return false;
}

bool HasUnrecorded(const std::string& recordPath) {
    std::lock_guard<std::mutex> lock(g_unrecordedMutex);
    return g_unrecorded.count(recordPath) != 0;
}

// False when no record exists and this program keeps nothing for one: nothing is done, and no
// lock file is made just to read.
bool RecordExists(const std::string& recordPath) {
    os::FileStamp stamp;
    return os::Current().FileWriteStamp(recordPath, stamp) || HasUnrecorded(recordPath);
}

}  // namespace

std::string GetDoneRecordPath(const std::string& EventFile) {
    return EventFile + ".done";
}

namespace {
const char kRecordFailureStart[] = "The record of done tasks ";
}  // namespace

std::string RecordFailureMessage(const std::string& EventFile, const std::string& Reason) {
    return kRecordFailureStart + GetDoneRecordPath(EventFile) +
           " can't be changed, so nothing was changed: " + Sentence(Reason);
}

bool IsRecordFailureMessage(const std::string& Text) {
    return Text.rfind(kRecordFailureStart, 0) == 0;
}

std::map<std::string, TDateTime> ReadDoneRecord(const std::string& EventFile,
                                                std::map<std::string, TDateTime>* Begun) {
    if (Begun) Begun->clear();
    try {
        const std::string path = GetDoneRecordPath(EventFile);
        if (!RecordExists(path)) return {};
        TRecord record;
        TRecordLock lock(path);
        // Only read: done occurrences the record could not take are written by the scan
        // (RecordKeptDoneOccurrences), not at each look (the window's refresh every minute).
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

enum class TMarkKind { Done, Begun, Opened };
enum class TMarked {
    Written,      // the record holds it now
    DoneAlready,  // the occurrence was done already: nothing written
    Unwritten,    // the record could not take it (nothing else is known)
    Unlocked,     // the lock could not be had in time: the other program holds the record
    Unread,       // the record is there but can't be read: it is not written over
};

// Records the occurrence of Section on Day as done, as announced to a count, or as having opened
// its ToDo items, unless it is done already; see MarkOccurrenceDone.
TMarked MarkOccurrence(const std::string& Section, TDateTime Day, TMarkKind Kind,
                       TDateTime* DoneDay) {
    try {
        const std::string path = GetDoneRecordPath();
        TRecordLock lock(path);
        TRecord record;
        const bool read = ReadUnlocked(path, record, lock);
        if (const TDateTime doneDay = DoneDayFor(record.done, Section, Day)) {
            if (DoneDay) *DoneDay = doneDay;
            // Done here while the record could not take it: written now if it can be.
            if (lock.Held() && read && HasUnrecorded(path)) WriteUnlocked(path, record, lock);
            return TMarked::DoneAlready;
        }
        // Without the lock the file is read but never written: the other program may be
        // writing it. Nor is a record that could not be read written over.
        if (!lock.Held()) return TMarked::Unlocked;
        if (!read) return TMarked::Unread;
        switch (Kind) {
            case TMarkKind::Begun:
                record.begun[Section] = DateOf(Day);
                break;
            case TMarkKind::Opened:
                record.opened[Section] = DateOf(Day);
                break;
            case TMarkKind::Done:
                record.done[Section] = DateOf(Day);
                EndCountsBy(record, Section, DateOf(Day));
                break;
        }
        if (WriteUnlocked(path, record, lock)) return TMarked::Written;
        return TMarked::Unwritten;
    } catch (const std::exception&) {
        return TMarked::Unwritten;
    }
}

// Records the occurrence as done, trying again for a while. A "done" that still can't be written
// (whatever kept it out: the other program's lock, a failed replace, a record that can't be read)
// is added at the record's end at once where it can be, so that it wins over the count's begun
// line whatever program reads it next, even when this one is ended before it writes again (a
// forced log-off, a shut-down). It is kept in this program too, with the lease: it counts as done
// here, goes into every later write of the record, and is written at each scan until the record
// holds it (once: the write folds the added line in); the lease, held until then, keeps any other
// live program from carrying the occurrence out meanwhile. Answers as MarkOccurrenceDone; Lease,
// when not 0, is the caller's to let go of unless it was kept. CarriedOut false: the occurrence
// lapsed, and the log says so.
bool MarkDoneOrKeep(const std::string& Section, TDateTime Day, TDateTime* DoneDay,
                    os::LeaseHandle Lease, bool CarriedOut = true) {
    const std::string path = GetDoneRecordPath();
    TMarked marked = TMarked::Unwritten;
    bool appended = false;
    for (int attempt = 1; attempt <= kDoneWriteAttempts; ++attempt) {
        if (attempt > 1) {
            // The line goes at the record's end before any wait: a program ended meanwhile (a
            // shut-down gives it little time) still leaves the occurrence done.
            if (!appended) appended = AppendDoneLine(path, Section, Day);
            // A pause in real time, as the lock's wait is: for the other program to let go.
            std::this_thread::sleep_for(std::chrono::milliseconds(kDoneRetryPauseMs));
        }
        marked = MarkOccurrence(Section, Day, TMarkKind::Done, DoneDay);
        // Only a write that failed is tried again: the lock was waited for already, and a
        // record that can't be read is traced each time.
        if (marked != TMarked::Unwritten) break;
    }
    if (marked == TMarked::DoneAlready) {
        os::Current().ReleaseLease(Lease);
        // The line this program added is what a retry found: the record holds it.
        return appended;
    }
    if (marked == TMarked::Written) {
        os::Current().ReleaseLease(Lease);
        return true;
    }
    if (!appended) appended = AppendDoneLine(path, Section, Day);
    KeepUnrecorded(path, {{Section, DateOf(Day), Lease, CarriedOut, appended}});
    WriteLog("Task [" + Section + "] of " + DateToStr(Day) +
             (CarriedOut ? " is carried out" : " has lapsed") +
             ", but the record of done tasks can't be written: " + path +
             (appended ? ". Its line was added at the end; this program writes the record again "
                         "at its next scan."
                       : ". This program keeps it as done and writes it at its next scan; until "
                         "then no other program carries it out."));
    return true;
}

// Takes the lease of Section's occurrence of Day: Taken (Lease set), Held by a live program (this
// one included), or Failed (Lease 0: it can't be told, and the occurrence is not held back).
os::LeaseTake TakeOccurrenceLease(const std::string& Section, TDateTime Day,
                                  os::LeaseHandle& Lease) {
    const os::LeaseTake taken =
        os::Current().TakeLease(LeaseName(GetDoneRecordPath(), Section, Day), Lease);
    if (taken == os::LeaseTake::Failed)
        Trace("The lease of " + Section + " can't be taken: it goes ahead without.");
    return taken;
}

// Takes the lease and records the occurrence (Kind Begun or Done); false, with the lease let go,
// when it is done already or (Elsewhere set) another live program holds it. ItemsOpened, when
// given, tells whether a count cut short opened the ToDo items, as the record says once the
// lease is had and before the done line, written next, drops that. CarriedOut as MarkDoneOrKeep.
bool TakeOccurrence(const std::string& Section, TDateTime Day, TMarkKind Kind, TDateTime* DoneDay,
                    bool* Elsewhere, os::LeaseHandle& Lease, bool* ItemsOpened = nullptr,
                    bool CarriedOut = true) {
    if (Elsewhere) *Elsewhere = false;
    if (ItemsOpened) *ItemsOpened = false;
    // Done here already, while the record can't take it: this program holds that lease itself.
    if (const TDateTime doneDay = UnrecordedDoneDay(GetDoneRecordPath(), Section, Day)) {
        if (DoneDay) *DoneDay = doneDay;
        return false;
    }
    if (TakeOccurrenceLease(Section, Day, Lease) == os::LeaseTake::Held) {
        // The program that holds it may have carried it out, its lease held until its record
        // takes the done (the line at the record's end says so already).
        if (const TDateTime doneDay = DoneDayFor(ReadDoneRecord(), Section, Day)) {
            if (DoneDay) *DoneDay = doneDay;
            return false;
        }
        if (Elsewhere) *Elsewhere = true;
        return false;
    }
    if (ItemsOpened) *ItemsOpened = AreToDoItemsOpened(Section, Day);
    if (Kind == TMarkKind::Done) return MarkDoneOrKeep(Section, Day, DoneDay, Lease, CarriedOut);
    if (MarkOccurrence(Section, Day, Kind, DoneDay) == TMarked::DoneAlready) {
        os::Current().ReleaseLease(Lease);
        Lease = 0;
        return false;
    }
    return true;
}

}  // namespace

bool MarkOccurrenceDone(const std::string& Section, TDateTime Day, TDateTime* DoneDay) {
    return MarkDoneOrKeep(Section, Day, DoneDay, 0);
}

bool BeginOccurrenceCount(const std::string& Section, TDateTime Day, TDateTime* DoneDay,
                          bool* Elsewhere) {
    // Known as counting here before the lease is taken: a scan meanwhile must not take the lease
    // for another program's and arm a second thread.
    static std::atomic<unsigned long long> lastBeginning{0};
    const unsigned long long beginning = ++lastBeginning;
    {
        std::lock_guard<std::mutex> lock(g_countingMutex);
        g_counting.push_back({Section, DateOf(Day), 0});
        g_counting.back().beginning = beginning;
    }
    os::LeaseHandle lease = 0;
    const bool begun = TakeOccurrence(Section, Day, TMarkKind::Begun, DoneDay, Elsewhere, lease);
    std::lock_guard<std::mutex> lock(g_countingMutex);
    auto it = std::find_if(g_counting.begin(), g_counting.end(),
                           [&](const TOccurrence& count) { return count.beginning == beginning; });
    if (it == g_counting.end()) {
        // Ended meanwhile (the program ends): the lease goes with it.
        os::Current().ReleaseLease(lease);
        return false;
    }
    if (!begun) {
        g_counting.erase(it);
        return false;
    }
    it->lease = lease;
    it->beginning = 0;
    return true;
}

bool IsOccurrenceCounting(const std::string& Section, TDateTime Day) {
    std::lock_guard<std::mutex> lock(g_countingMutex);
    for (const TOccurrence& counting : g_counting)
        if (counting.section == Section && counting.day == DateOf(Day)) return true;
    return false;
}

TDateTime OccurrenceCountDay(const std::string& Section) {
    std::lock_guard<std::mutex> lock(g_countingMutex);
    for (const TOccurrence& counting : g_counting)
        if (counting.section == Section) return counting.day;
    // An announcement this program did not register (none is known) is today's occurrence.
    return Date();
}

std::vector<std::string> CountingSections(TDateTime Day) {
    std::lock_guard<std::mutex> lock(g_countingMutex);
    std::vector<std::string> sections;
    for (const auto& counting : g_counting)
        if (counting.day == DateOf(Day)) sections.push_back(counting.section);
    return sections;
}

namespace {

// Takes the earliest count of Section begun in this program out of those counting; an
// announcement this program did not register (none is known) is today's occurrence.
TOccurrence TakeCount(const std::string& Section) {
    std::lock_guard<std::mutex> lock(g_countingMutex);
    for (auto it = g_counting.begin(); it != g_counting.end(); ++it) {
        if (it->section != Section || it->beginning != 0) continue;
        TOccurrence count = *it;
        g_counting.erase(it);
        return count;
    }
    return {Section, Date(), 0};
}

}  // namespace

bool EndOccurrenceCount(const std::string& Section, bool Done, TDateTime* DoneDay) {
    const TOccurrence count = TakeCount(Section);
    if (Done) return MarkDoneOrKeep(Section, count.day, DoneDay, count.lease);
    // Cut short, the count's begun mark stays for the program that takes over, and its lease
    // goes, so that one may.
    os::Current().ReleaseLease(count.lease);
    return false;
}

void EndOccurrenceCountAtSessionEnd(const std::string& Section) {
    TOccurrence count = TakeCount(Section);
    const std::string path = GetDoneRecordPath();
    count.appended = AppendDoneLine(path, count.section, count.day);
    KeepUnrecorded(path, {count});
}

void EndAllOccurrenceCounts() {
    std::vector<TOccurrence> counting;
    {
        std::lock_guard<std::mutex> lock(g_countingMutex);
        counting.swap(g_counting);
    }
    for (const TOccurrence& count : counting) os::Current().ReleaseLease(count.lease);
    EndKeptDoneOccurrences();
}

namespace {

// After a write of the kept done occurrences that failed, none is tried before the machine's tick
// reaches g_keptRetryAt (a clock set back does not lengthen the wait); the wait doubles with each
// failure, from a few minutes up to an hour.
std::mutex g_keptRetryMutex;
std::uint64_t g_keptRetryAt = 0;
std::uint64_t g_keptRetryWait = 0;
constexpr std::uint64_t kKeptRetryFirstWait = 2 * 60 * 1000;
constexpr std::uint64_t kKeptRetryLongestWait = 60 * 60 * 1000;

}  // namespace

void RecordKeptDoneOccurrences() {
    bool written = false;
    try {
        const std::string path = GetDoneRecordPath();
        {
            std::lock_guard<std::mutex> lock(g_keptRetryMutex);
            if (!HasUnrecorded(path)) {
                g_keptRetryAt = g_keptRetryWait = 0;
                return;
            }
            if (os::Current().TickMs() < g_keptRetryAt) return;
        }
        TRecordLock lock(path);
        TRecord record;
        written = lock.Held() && ReadUnlocked(path, record, lock) &&
                  (!HasUnrecorded(path) || WriteUnlocked(path, record, lock));
    } catch (const std::exception&) {
        // Tried again after the wait.
    }
    std::lock_guard<std::mutex> lock(g_keptRetryMutex);
    if (written) {
        g_keptRetryAt = g_keptRetryWait = 0;
    } else {
        g_keptRetryWait =
            std::min(kKeptRetryLongestWait,
                     g_keptRetryWait == 0 ? kKeptRetryFirstWait : 2 * g_keptRetryWait);
        g_keptRetryAt = os::Current().TickMs() + g_keptRetryWait;
    }
}

namespace {

// Adds the line of every done occurrence held in this program at its record's end, whatever was
// added before: a writer that was inside its read-then-replace as it was added may have wiped it,
// and the reader keeps the latest of two copies. OnlyMissing: only those the file, as read now
// (without its lock), does not hold. Each remembers whether its line is there. One that was seen
// in the record and that the file read now lacks is not added: the other program cleared it (the
// user saved or deleted the event there), and the next locked read drops it.
void AppendHeldDoneLines(bool onlyMissing) {
    std::lock_guard<std::mutex> lock(g_unrecordedMutex);
    for (auto& kept : g_unrecorded) {
        TRecord record;
        std::string text, reason;
        const bool read =
            os::Current().ReadWholeFile(kept.first, text, reason) == os::FileRead::Done;
        if (read) ParseRecordText(text, record);
        for (TOccurrence& done : kept.second) {
            const bool held = read && DoneDayFor(record.done, done.section, done.day) != 0;
            if (read && done.seen && !held) continue;
            if (onlyMissing && held) {
                done.appended = true;
                continue;
            }
            // A line added before and not again now is still there, unless wiped since.
            done.appended = AppendDoneLine(kept.first, done.section, done.day) || done.appended;
        }
    }
}

}  // namespace

void EndKeptDoneOccurrences() {
    {
        std::lock_guard<std::mutex> lock(g_keptRetryMutex);
        g_keptRetryAt = g_keptRetryWait = 0;
    }
    // The lines are added first: a program ended during the wait that follows still leaves them
    // done.
    AppendHeldDoneLines(false);
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(g_unrecordedMutex);
        for (const auto& kept : g_unrecorded) paths.push_back(kept.first);
    }
    // Then the record is written whole where it can be, within one short wait for them all: the
    // leases end with this program anyway.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndLockTimeoutMs);
    for (const std::string& path : paths) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        try {
            TRecordLock lock(path, left > 0 ? static_cast<unsigned>(left) : 0);
            TRecord record;
            if (lock.Held() && ReadUnlocked(path, record, lock)) WriteUnlocked(path, record, lock);
        } catch (const std::exception&) {
            // Said below.
        }
    }
    // What the record still did not take is added once more where the file lacks it: the other
    // program's write may have wiped it meanwhile.
    AppendHeldDoneLines(true);
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(g_unrecordedMutex);
        for (const auto& kept : g_unrecorded) {
            for (const TOccurrence& done : kept.second) {
                const std::string task = "Task [" + done.section + "] of " + DateToStr(done.day) +
                                         (done.carriedOut ? " was carried out" : " has lapsed");
                lines.push_back(
                    done.appended
                        ? task +
                              "; the record of done tasks could not be written, "
                              "so its line was added at the end: " +
                              kept.first
                        : task + ", but the record of done tasks never took it: " + kept.first);
                os::Current().ReleaseLease(done.lease);
            }
        }
        g_unrecorded.clear();
    }
    for (const std::string& line : lines) WriteLog(line);
}

bool BeginOccurrenceAction(const std::string& Section, TDateTime Day, TDateTime* DoneDay,
                           bool* Elsewhere, bool* ItemsOpened) {
    os::LeaseHandle lease = 0;
    return TakeOccurrence(Section, Day, TMarkKind::Done, DoneDay, Elsewhere, lease, ItemsOpened);
}

bool MarkOccurrenceLapsed(const std::string& Section, TDateTime Day, bool* Elsewhere) {
    os::LeaseHandle lease = 0;
    return TakeOccurrence(Section, Day, TMarkKind::Done, nullptr, Elsewhere, lease, nullptr, false);
}

std::string OccurrenceLeaseName(const std::string& Section, TDateTime Day,
                                const std::string& EventFile) {
    return LeaseName(GetDoneRecordPath(EventFile), Section, Day);
}

bool IsOccurrenceLeasedElsewhere(const std::string& Section, TDateTime Day) {
    os::LeaseHandle lease = 0;
    const bool held = TakeOccurrenceLease(Section, Day, lease) == os::LeaseTake::Held;
    os::Current().ReleaseLease(lease);
    return held;
}

bool AreToDoItemsOpened(const std::string& Section, TDateTime Day) {
    try {
        const std::string path = GetDoneRecordPath();
        if (!RecordExists(path)) return false;
        TRecordLock lock(path);
        TRecord record;
        if (!ReadUnlocked(path, record, lock)) return false;
        auto it = record.opened.find(Section);
        return it != record.opened.end() && it->second == DateOf(Day);
    } catch (const std::exception&) {
        return false;  // they are opened
    }
}

bool AreCountToDoItemsOpened(const std::string& Section) {
    return AreToDoItemsOpened(Section, OccurrenceCountDay(Section));
}

void MarkCountToDoItemsOpened(const std::string& Section) {
    // Not written: a program that takes over opens them again, as before this record.
    const TMarked marked =
        MarkOccurrence(Section, OccurrenceCountDay(Section), TMarkKind::Opened, nullptr);
    if (marked != TMarked::Written && marked != TMarked::DoneAlready)
        Trace("That the ToDo items of " + Section + " were opened can't be recorded.");
}

bool ClearEventDoneRecord(const std::string& Section, const std::string& EventFile,
                          TClearedDoneRecord* Cleared) {
    return ClearEventDoneRecord(std::vector<std::string>{Section}, EventFile, Cleared);
}

namespace {

// Done occurrences a clearing took from those held here: their leases go with the last copy of
// the TClearedDoneRecord, unless RestoreEventDoneRecord holds them again.
struct THeldDones : TClearedDoneRecord::THeld {
    ~THeldDones() override {
        for (const TOccurrence& done : occurrences) os::Current().ReleaseLease(done.lease);
    }
    std::string path;
    std::vector<TOccurrence> occurrences;
};

// Holds the done occurrences of Held here again, with their leases: written with the next write.
// Unseen: their lines were cleared from the record since, and the next read must not take them
// for cleared elsewhere.
void KeepHeldAgain(THeldDones& held, bool unseen) {
    if (unseen)
        for (TOccurrence& done : held.occurrences) done.seen = false;
    KeepUnrecorded(held.path, held.occurrences);
    held.occurrences.clear();
}

}  // namespace

bool ClearEventDoneRecord(const std::vector<std::string>& Sections, const std::string& EventFile,
                          TClearedDoneRecord* Cleared) {
    {
        std::lock_guard<std::mutex> lock(g_skipLogMutex);
        for (const std::string& section : Sections)
            g_skipLogged.erase(SkipLogKey(EventFile, section));
    }
    const std::string path = GetDoneRecordPath(EventFile);
    bool cleared = false;
    std::string failure = "it can't be read or written";
    // Done occurrences of these events held here, taken while the record is cleared; held
    // again unless the clearing is written, whatever fails (or throws) before.
    std::shared_ptr<THeldDones> held;
    try {
        if (!RecordExists(path)) return true;
        TRecordLock lock(path, kClearTimeoutMs);
        TRecord record;
        os::FileRead how = os::FileRead::Done;
        std::string reason;
        const std::string inUse = "it is in use; please try again in a moment";
        if (!lock.Held()) {
            failure = lock.Unopened() ? "its lock file " + path + ".lock can't be opened" : inUse;
        } else if (!ReadUnlocked(path, record, lock, &how, &reason)) {
            // Windows refuses a file this account may not read as it refuses one being replaced.
            failure =
                how == os::FileRead::Busy && os::Current().MayAccessFile(path, os::FileAccess::Read)
                    ? inUse
                    : "it can't be read: " + reason;
        } else {
            TClearedDoneRecord taken;
            std::size_t erased = 0;
            for (const std::string& section : Sections) {
                for (auto days : {std::make_pair(&record.done, &taken.done),
                                  std::make_pair(&record.begun, &taken.begun),
                                  std::make_pair(&record.opened, &taken.opened)}) {
                    auto line = days.first->find(section);
                    if (line == days.first->end()) continue;
                    (*days.second)[section] = line->second;
                    days.first->erase(line);
                    ++erased;
                }
            }
            // The write must not carry held dones of these events back. Their leases go once
            // the record no longer says they are done and the change is written (with
            // Cleared), or at once (with the last copy of held).
            held = std::make_shared<THeldDones>();
            held->path = path;
            held->occurrences = TakeUnrecorded(path, Sections);
            cleared = erased == 0 || WriteUnlocked(path, record, lock, true);
            if (!cleared) failure = "it can't be written";
            if (cleared && Cleared) {
                taken.held = held;
                *Cleared = std::move(taken);
            }
            if (!cleared) KeepHeldAgain(*held, false);
        }
    } catch (const std::exception&) {
        // Reported below: the record stays as it was.
        cleared = false;
        if (held) KeepHeldAgain(*held, false);
    }
    if (!cleared) {
        if (Cleared) Cleared->failure = failure;
        for (const std::string& section : Sections)
            WriteLog("Task [" + section + "] can't be made new again in " + path + ": " +
                     Sentence(failure));
    }
    return cleared;
}

bool RestoreEventDoneRecord(const TClearedDoneRecord& Cleared, const std::string& EventFile) {
    // Held here, with their leases: held again, and written with the others' next write.
    if (auto* kept = static_cast<THeldDones*>(Cleared.held.get())) KeepHeldAgain(*kept, true);
    std::set<std::string> sections;
    for (const auto* days : {&Cleared.done, &Cleared.begun, &Cleared.opened})
        for (const auto& line : *days) sections.insert(line.first);
    if (sections.empty()) return true;
    const std::string path = GetDoneRecordPath(EventFile);
    bool restored = false;
    try {
        TRecordLock lock(path, kRestoreTimeoutMs);
        TRecord record;
        if (lock.Held() && ReadUnlocked(path, record, lock)) {
            for (auto days : {std::make_pair(&record.done, &Cleared.done),
                              std::make_pair(&record.begun, &Cleared.begun),
                              std::make_pair(&record.opened, &Cleared.opened)})
                for (const auto& line : *days.second)
                    KeepLatest(*days.first, line.first, line.second);
            restored = WriteUnlocked(path, record, lock, true);
        }
    } catch (const std::exception&) {
        // Reported below.
    }
    if (!restored)
        for (const std::string& section : sections)
            WriteLog("Task [" + section + "] was made new again in " + path +
                     " for a change that could not be written, and can't be put back: an "
                     "occurrence done today may run again today.");
    return restored;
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
