#include "cli/VesperonCmdActions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "desktop/PasswordForm.h"
#include "desktop/VesperonCenterForm.h"
#include "desktop/VesperonEntryForm.h"
#include "engine/IniRecurrenceUnit.h"
#include "engine/ShutdownEventUnit.h"

namespace {

// The schedule as this console program sees it: the record of done occurrences, read once for
// every event, and none of the running program's threads.
TScheduleState CmdScheduleState(const TIniFile& Reader) {
    TScheduleState state = ReadScheduleState(Reader);
    state.PoolUnseen = true;
    return state;
}

const char* const kListColumns[] = {"Section",   "Title",   "Action",  "Time",
                                    "Frequency", "Enabled", "Next run"};

// The system's reason for the last failed file call.
std::string SystemReason(int error) {
    const char* text = std::strerror(error);
    return text && *text ? text : "error " + std::to_string(error);
}

bool FileExists(const std::string& path) {
    os::FileStamp stamp;
    return os::Current().FileWriteStamp(path, stamp);
}

// Why Path can't be written, found without making or changing anything: the system's reason for
// a failed open of the file for writing, or what stands in the way of making it.
std::string WriteFailureReason(const std::string& path) {
    if (!FileExists(path)) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code error;
        if (!folder.empty() && !std::filesystem::is_directory(folder, error))
            return "its folder " + folder.string() + " does not exist";
        if (!os::Current().MayAccessFile(path, os::FileAccess::Replace))
            return "its folder does not take new files (access denied)";
        return "the file could not be made (is the disk full?)";
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return SystemReason(errno);
    std::fclose(file);
    return "the file could not be replaced (is its folder writable?)";
}

// The time VesperonCmd gives the desktop program to answer a command.
constexpr unsigned kDesktopAnswerMs = 5000;
constexpr int kDesktopAnswerSeconds = kDesktopAnswerMs / 1000;
// A command that must not be carried out once VesperonCmd stopped waiting (/run, /cancel) has to
// be taken up by this long before the wait ends, so that its answer is back in time.
constexpr unsigned kDesktopHandlingMs = 1000;

// Command (DesktopCommandBy) for the desktop program to take up within the wait from now.
// On the machine's tick: setting the clock meanwhile moves neither end's idea of the deadline.
std::string CommandWithinTheWait(const std::string& command, const std::string& section = "") {
    const std::uint64_t deadline = os::Current().TickMs() + (kDesktopAnswerMs - kDesktopHandlingMs);
    return DesktopCommandBy(command, deadline, section);
}

bool IsReadOnlyFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    return (status.permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                    fs::perms::others_write)) == fs::perms::none;
}

std::string OneCell(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

// The file's own spelling of Name when it is an event section; empty when there is none.
std::string FindEventSection(const TIniFile& reader, const std::string& name) {
    for (const std::string& section : reader.ReadSections()) {
        if (IsEventSection(section) && LowerCase(section) == LowerCase(name)) return section;
    }
    return {};
}

std::vector<std::string> EventSections(const TIniFile& reader) {
    std::vector<std::string> sections;
    for (const std::string& section : reader.ReadSections())
        if (IsEventSection(section)) sections.push_back(section);
    return sections;
}

// The key lines of each event section of Reader, by the section's spelling.
std::map<std::string, std::vector<std::string>> EventKeys(const TIniFile& reader) {
    std::map<std::string, std::vector<std::string>> keys;
    for (const std::string& section : EventSections(reader))
        keys[section] = reader.ReadSectionValues(section);
    return keys;
}

// The names the event sections Imported get in a file whose event sections are Existing. Without
// Replace each gets the next free name. With Replace each keeps its own, unless it is one no new
// section may have (a control character, in a file made by hand): that one gets the next free
// name among the names kept.
std::vector<std::string> ImportedNames(const std::vector<std::string>& Imported,
                                       const std::vector<std::string>& Existing, bool Replace) {
    std::vector<std::string> kept;
    if (Replace)
        for (const std::string& section : Imported)
            if (TIniFile::IsNewSectionName(section)) kept.push_back(section);
    TSectionNamer namer(Replace ? kept : Existing);
    std::vector<std::string> names;
    for (const std::string& section : Imported)
        names.push_back(Replace && TIniFile::IsNewSectionName(section) ? section : namer.Next());
    return names;
}

// What a file that holds no event may be, for the message that refuses it.
std::string NoEventsHint(const std::string& path) {
    std::string text, reason;
    if (os::Current().ReadWholeFile(path, text, reason) != os::FileRead::Done) return "";
    if (text.empty()) return " (it is empty)";
    if (text.size() >= 2 &&
        ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
        return " (it is saved as Unicode, UTF-16: save it as ANSI text)";
    return "";
}

class TCmdRun {
  public:
    TCmdRun(const TCmdRequest& request, TCmdHost& host, std::ostream& out, std::ostream& err,
            const std::string& eventFile)
        : r(request), m_host(host), m_out(out), m_err(err), m_path(eventFile) {}

    int Run();

  private:
    int List(bool nextOnly);
    int ChangeEvent();
    int Import();
    int Export();
    int RunEvent();
    int QuickTimer();
    int Cancel();

    int FileError(const std::string& text) {
        m_err << text << "\n";
        return ecFileError;
    }
    int ReadOnlyError() {
        return FileError("The event file " + m_path + " can't be written: it is read-only");
    }
    int WriteError() {
        return FileError("The event file " + m_path +
                         " can't be written: " + WriteFailureReason(m_path));
    }
    int NoSuchEvent(const std::string& name) {
        m_err << "No such event: " << name << "\n";
        return ecNoSuchEvent;
    }
    // A quick timer's creation or cancelling that failed with Error (nothing written).
    int QuickTimerError(const std::string& error) {
        return IsRecordFailureMessage(error) ? FileError(error) : WriteError();
    }
    // Reads the event file, lets Change decide and change it (an exit code other than ecDone
    // leaves it unwritten; MadeNew as ChangeEventFile's) and writes it in one step, all under
    // the event file's lock (ChangeEventFile: an event file that can't be read is left alone;
    // Erases as its).
    int ChangeEvents(const std::function<int(TIniFile&, std::vector<std::string>& MadeNew)>& change,
                     bool erases = false);
    // Tells the running desktop program Command, or says when the change takes effect. A desktop
    // program that does not answer in time reads the changed file once it does (it watches the
    // file), which is said too.
    void Announce(const char* command, const std::string& whatStarts);
    // Sends Command to the desktop program's Window: true when it answered within
    // kDesktopAnswerMs, its answer then in Answer (kDesktopCommandTaken: it carries it out).
    bool TellDesktop(os::WindowHandle window, const std::string& command, std::uintptr_t& answer);
    // Says that the desktop program did not answer within the wait, and what follows from that.
    void SayNoAnswer(const std::string& consequence) {
        m_err << "Vesperon did not answer within " << kDesktopAnswerSeconds << " s: " << consequence
              << "\n";
    }
    int CheckPassword(const TIniFile& reader, const std::string& section);

    const TCmdRequest& r;
    TCmdHost& m_host;
    std::ostream& m_out;
    std::ostream& m_err;
    std::string m_path;
};

int TCmdRun::Run() {
    switch (r.Command) {
        case TCmdCommand::Help:
            m_out << CmdUsageText();
            return ecDone;
        case TCmdCommand::List:
            return List(false);
        case TCmdCommand::Next:
            return List(true);
        case TCmdCommand::In:
        case TCmdCommand::At:
            return QuickTimer();
        case TCmdCommand::Cancel:
            return Cancel();
        case TCmdCommand::Run:
            return RunEvent();
        case TCmdCommand::Delete:
        case TCmdCommand::Enable:
        case TCmdCommand::Disable:
            return ChangeEvent();
        case TCmdCommand::Import:
            return Import();
        case TCmdCommand::Export:
            return Export();
        case TCmdCommand::None:
            break;
    }
    m_err << "No command given\n" << kCmdTryHelp << "\n";
    return ecBadUsage;
}

int TCmdRun::List(bool nextOnly) {
    TIniFile reader;
    std::string error;
    if (!ReadCmdEventFile(m_path, reader, error)) return FileError(error);
    const TDateTime now = os::Current().Now();
    const TScheduleState state = CmdScheduleState(reader);
    if (!nextOnly) {
        m_out << CmdListHeader() << "\n";
        for (const std::string& section : EventSections(reader))
            m_out << CmdListLine(reader, section, now, state) << "\n";
        return ecDone;
    }
    std::string first;
    TDateTime firstRun = 0;
    for (const std::string& section : EventSections(reader)) {
        TDateTime next = 0;
        if (!GetNextRun(reader, section, now, state, next)) continue;
        if (first.empty() || next < firstRun) {
            first = section;
            firstRun = next;
        }
    }
    if (first.empty()) {
        m_err << "No event will run.\n";
        return ecNoSuchEvent;
    }
    m_out << CmdListLine(reader, first, now, state) << "\n";
    return ecDone;
}

int TCmdRun::ChangeEvents(
    const std::function<int(TIniFile&, std::vector<std::string>& MadeNew)>& change, bool erases) {
    int code = ecDone;
    bool readOnly = false;
    std::string reason;
    const TSaveResult result = ChangeEventFile(
        m_path,
        [&](TIniFile& ini, std::vector<std::string>& madeNew) {
            code = change(ini, madeNew);
            if (code != ecDone) return false;
            // Windows refuses to replace a read-only file; so does this program on every system
            // (and under Wine, which replaces it).
            readOnly = IsReadOnlyFile(m_path);
            return !readOnly;
        },
        &reason, erases);
    if (code != ecDone) return code;
    if (readOnly) return ReadOnlyError();
    switch (result) {
        case TSaveResult::Saved:
            return ecDone;
        case TSaveResult::ReadFailed:
            return FileError("The file " + m_path + " can't be read: " + reason);
        case TSaveResult::RecordFailed:
            return FileError(RecordFailureMessage(m_path, reason));
        default:
            return WriteError();
    }
}

bool TCmdRun::TellDesktop(os::WindowHandle window, const std::string& command,
                          std::uintptr_t& answer) {
    return SendStringMessageWithin(window, command, kDesktopCommandParam, kDesktopAnswerMs,
                                   &answer);
}

void TCmdRun::Announce(const char* command, const std::string& whatStarts) {
    if (const os::WindowHandle window = m_host.DesktopWindow()) {
        std::uintptr_t answer = 0;
        if (!TellDesktop(window, command, answer))
            SayNoAnswer("it reads the changed event file once it responds.");
        return;
    }
    // The service reads the changed file within a second; a desktop program in another session
    // (its window is out of reach) within a second too.
    if (m_host.ServiceRunning() || os::Current().NamedMutexExists(kDesktopRunningMutexName)) return;
    m_err << "Neither Vesperon nor its service runs: " << whatStarts
          << " when Vesperon or its service runs.\n";
}

int TCmdRun::CheckPassword(const TIniFile& reader, const std::string& section) {
    std::string password;
    try {
        if (!ReadEventPasswordProtection(reader, section, password)) return ecDone;
    } catch (const std::exception&) {
        m_err << "The password of event " << section << " can't be read.\n";
        return ecWrongPassword;
    }
    if (!r.bHasPassword) {
        m_err << "Event " << section << " is protected: give its password with /password.\n";
        return ecWrongPassword;
    }
    if (!PasswordAccepted(r.strPassword, password)) {
        m_err << "Wrong password for event " << section << ".\n";
        return ecWrongPassword;
    }
    return ecDone;
}

int TCmdRun::ChangeEvent() {
    std::string section;
    const int code = ChangeEvents(
        [&](TIniFile& ini, std::vector<std::string>& madeNew) {
            section = FindEventSection(ini, r.Argument);
            if (section.empty()) return NoSuchEvent(r.Argument);
            if (r.Command != TCmdCommand::Enable) {
                const int password = CheckPassword(ini, section);
                if (password != ecDone) return password;
            }
            if (r.Command == TCmdCommand::Delete) {
                ini.EraseSection(section);
                // The name is new again for the next event that gets it.
                madeNew.push_back(section);
            } else {
                ini.WriteBool(section, "EnableThisEvent", r.Command == TCmdCommand::Enable);
            }
            return int(ecDone);
        },
        /*erases=*/true);
    if (code != ecDone) return code;
    Announce(kDesktopCommandReload, "the change takes effect");
    return ecDone;
}

int TCmdRun::Import() {
    TIniFile source;
    std::string error;
    if (!FileExists(r.Argument))
        return FileError("The file " + r.Argument + " can't be read: " + SystemReason(ENOENT));
    if (!ReadCmdEventFile(r.Argument, source, error)) return FileError(error);
    // A file of no events (empty, UTF-16, not an event file) would make /replace wipe them all.
    if (EventSections(source).empty())
        return FileError("The file " + r.Argument + " holds no events" + NoEventsHint(r.Argument) +
                         ": nothing is imported");
    std::vector<std::string> added;
    const int code = ChangeEvents([&](TIniFile& ini, std::vector<std::string>& cleared) {
        const std::vector<std::string> existing = EventSections(ini);
        const std::map<std::string, std::vector<std::string>> before = EventKeys(ini);
        if (r.bReplace)
            for (const std::string& section : existing) ini.EraseSection(section);
        const std::vector<std::string> sections = EventSections(source);
        const std::vector<std::string> names = ImportedNames(sections, existing, r.bReplace);
        // Only what was copied is named as added.
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (ini.CopySection(source, sections[i], names[i])) added.push_back(names[i]);
        // Only an event that is new, gone or changed is new to the record of what was done:
        // today's passed occurrence of an event imported again as it was stays done.
        const std::map<std::string, std::vector<std::string>> after = EventKeys(ini);
        for (const auto& [section, keys] : before) {
            const auto now = after.find(section);
            if (now == after.end() || now->second != keys) cleared.push_back(section);
        }
        for (const auto& [section, keys] : after)
            if (!before.count(section)) cleared.push_back(section);
        // Cleared before the write and put back when it fails. A program that only reads
        // the record (a scan) takes no event file lock and may see it cleared meanwhile, for
        // as long as the write's tries last (about a second): it then finds the old events
        // still in the file and may arm one done today.
        return int(ecDone);
    });
    if (code != ecDone) return code;
    for (const std::string& name : added) m_out << name << "\n";
    Announce(kDesktopCommandReload, "the imported events are armed");
    return ecDone;
}

int TCmdRun::Export() {
    TIniFile reader;
    std::string error;
    // Read under the lock, so that a change being written is either all in the copy or not.
    {
        TEventFileLock lock(m_path);
        if (!ReadCmdEventFile(m_path, reader, error)) return FileError(error);
    }
    TIniFile exported;
    for (const std::string& section : EventSections(reader))
        exported.CopySection(reader, section, section);
    if (!WriteFileInOneStep(r.Argument, exported.GetText()))
        return FileError("The file " + r.Argument +
                         " can't be written: " + WriteFailureReason(r.Argument));
    return ecDone;
}

int TCmdRun::RunEvent() {
    TIniFile reader;
    std::string error;
    if (!ReadCmdEventFile(m_path, reader, error)) return FileError(error);
    const std::string section = FindEventSection(reader, r.Argument);
    if (section.empty()) return NoSuchEvent(r.Argument);
    // An event that can't be read (a damaged password) is not carried out at its time either.
    TRecNextActionToActivate record;
    std::vector<std::string> toDo;
    record.slToDo = &toDo;
    try {
        CopySectionToRecord(reader, section, record);
    } catch (const std::exception& failure) {
        return FileError("The event " + section + " in " + m_path +
                         " can't be read: " + failure.what() + ": it is not run");
    }
    if (const os::WindowHandle window = m_host.DesktopWindow()) {
        // The desktop program counts it down now, as an extra run.
        std::uintptr_t answer = 0;
        const bool answered = TellDesktop(window, CommandWithinTheWait("Run", section), answer);
        if (answered && answer == kDesktopCommandTaken) return ecDone;
        if (!answered) {
            SayNoAnswer("event " + section + " is not run, nor will it be when Vesperon responds.");
        } else if (answer == kDesktopRunNoSuchEvent) {
            m_err << "Vesperon did not run event " << section << ": it was deleted meanwhile.\n";
        } else if (answer == kDesktopRunUnreadable) {
            m_err << "Vesperon did not run event " << section
                  << ": it can't read the event, changed meanwhile (see its log).\n";
        } else {
            m_err << "Vesperon did not run event " << section
                  << ": it can't carry events out now (see its log).\n";
        }
        return ecNotCarriedOut;
    }
    WriteLog("Task [" + record.strFLDTitle + "] is run now from the command line.");
    CarryOutEvent(record);
    return ecDone;
}

int TCmdRun::QuickTimer() {
    TIniFile reader;
    std::string error;
    if (!ReadCmdEventFile(m_path, reader, error)) return FileError(error);
    if (IsReadOnlyFile(m_path)) return ReadOnlyError();
    TQuickTimer timer;
    timer.iBehavior = r.iBehavior;
    timer.iCountDownTime = r.iCountDownTime;
    timer.bEnableAbort = r.bEnableAbort;
    timer.strTitle = r.strTitle;
    timer.dtRunAt = QuickTimerMoment(r, os::Current().Now());
    std::string section;
    if (!CreateQuickTimer(timer, section, error, m_path)) return QuickTimerError(error);
    if (ReadCmdEventFile(m_path, reader, error))
        m_out << CmdListLine(reader, section, os::Current().Now(), CmdScheduleState(reader))
              << "\n";
    Announce(kDesktopCommandReload, "the timer starts");
    return ecDone;
}

int TCmdRun::Cancel() {
    TIniFile reader;
    std::string error;
    if (!ReadCmdEventFile(m_path, reader, error)) return FileError(error);
    bool any = false;
    for (const std::string& section : EventSections(reader))
        any = any || IsQuickTimer(reader, section);
    if (any && IsReadOnlyFile(m_path)) return ReadOnlyError();
    std::vector<std::string> sections;
    if (!CancelQuickTimers(sections, error, m_path)) return QuickTimerError(error);
    for (const std::string& section : sections) m_out << section << "\n";
    // The desktop program also aborts a countdown on screen; without it nothing is left to do.
    if (const os::WindowHandle window = m_host.DesktopWindow()) {
        std::uintptr_t answer = 0;
        const bool answered = TellDesktop(window, CommandWithinTheWait("Cancel"), answer);
        if (!answered || answer != kDesktopCommandTaken) {
            // No answer in time, or one that did not take the command (it came after its
            // deadline, or an older Vesperon does not know this form): a countdown on screen
            // may still run.
            if (!answered)
                SayNoAnswer(
                    "a countdown on its screen is not aborted, nor will it be when Vesperon "
                    "responds.");
            else
                m_err << "Vesperon did not take the command: a countdown on its screen is not "
                         "aborted.\n";
            return ecNotCarriedOut;
        }
    }
    return ecDone;
}

}  // namespace

bool ReadCmdEventFile(const std::string& Path, TIniFile& Reader, std::string& Error) {
    Reader = TIniFile(Path);  // a missing file holds no events
    if (Reader.LoadStatus() != TIniLoad::Unreadable) return true;
    Error = "The file " + Path + " can't be read: " + Reader.LoadError();
    return false;
}

TDateTime QuickTimerMoment(const TCmdRequest& Request, TDateTime Now) {
    const double kSecondsPerDay = 86400.0;
    // On a whole second (the event file keeps whole seconds), and never so close to now that the
    // programs would find its moment passed when they read it.
    const auto wholeSecondIn = [&](int seconds) {
        return std::ceil((Now + seconds / kSecondsPerDay) * kSecondsPerDay - 1e-6) / kSecondsPerDay;
    };
    const TDateTime earliest = wholeSecondIn(kQuickTimerMinimumSeconds);
    if (Request.Command == TCmdCommand::At) {
        TDateTime at = DateOf(Now) + Request.iTimeOfDay / kSecondsPerDay;
        if (at <= Now) at += 1;  // already past today: tomorrow
        return std::max(at, earliest);
    }
    return wholeSecondIn(std::max(Request.iSeconds, kQuickTimerMinimumSeconds));
}

std::string CmdDateTimeText(TDateTime Value) {
    // To the nearest second, so that a moment a hair before a whole second shows as that second.
    const TDateTime rounded = std::round(Value * 86400.0) / 86400.0;
    int year, month, day, hour, minute, second, msec;
    DecodeDate(rounded, year, month, day);
    DecodeTime(rounded, hour, minute, second, msec);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    return text;
}

std::string CmdListHeader() {
    std::string header;
    for (const char* column : kListColumns)
        header += std::string(header.empty() ? "" : "\t") + column;
    return header;
}

std::string CmdListLine(const TIniFile& Reader, const std::string& Section, TDateTime From,
                        const TScheduleState& State) {
    const TEventGridRow row = EventGridRow(Reader, Section, From, State);
    std::string line;
    // The grid's cells before its own "Next run" text; the next run here is the moment itself.
    for (int column = 0; column < kNextRunColumn; ++column)
        line += (line.empty() ? "" : "\t") + OneCell(row.Cells[column]);
    line += row.Enabled ? "\tyes\t" : "\tno\t";
    line += row.NextRun != 0 ? CmdDateTimeText(row.NextRun) : "never";
    return line;
}

int RunCmdRequest(const TCmdRequest& Request, TCmdHost& Host, std::ostream& Out, std::ostream& Err,
                  const std::string& EventFile) {
    return TCmdRun(Request, Host, Out, Err, EventFile).Run();
}
