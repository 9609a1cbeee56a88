/*
 * Holds the main form's logic that needs no window. It decides, from file rights and the service
 * state, whether this account carries out the schedule. It builds, refreshes, sorts and copies the
 * event grid's rows, makes the tray tip and balloon texts, holds the hot-key table and decodes the
 * text commands the program receives. LoadEventRows builds the rows once, and UpdateNextRuns then
 * refreshes only their next-run cells in place. Check and CheckWhenDue both end in Answer, which
 * reports only a change of reason, so a caller can log or change the tip just then.
 */
#include "desktop/VesperonCenterForm.h"

#include <algorithm>
#include <cstring>

#include "common/CommUnit.h"
#include "desktop/VesperonEntryForm.h"
#include "engine/IniRecurrenceUnit.h"
#include "platform/Os.h"
#include "service/ServiceRegistration.h"

// The column order shared by the cells EventGridRow fills, the columns SortEventRows sorts by and
// the header GridClipboardText writes.
const char* const kGridTitles[kGridColumns] = {
    "No", "Title", "Shutdown Event", "Activation Time", "Frequence", "Next run"};
const int kGridWidths[kGridColumns] = {62, 200, 134, 113, 80, 190};

// --- Who carries the schedule out ----------------------------------------------------------------

bool TScheduleAccess::Check(const std::string& EventFile) {
    // Asks the rights at once, whatever the stamps say, and leaves alone the stamps and the time
    // that CheckWhenDue compares.
    AskFileRights(EventFile);
    return Answer();
}

bool TScheduleAccess::CheckWhenDue(const std::string& EventFile) {
    const os::FileStamp eventFile = EventFileStamp(EventFile);
    const os::FileStamp record = EventFileStamp(GetDoneRecordPath(EventFile));
    const TDateTime now = os::Current().Now();
    // Asks again on the first call, when either file's stamp changed, when the clock went back
    // before the last ask, or once kRecheckSeconds have passed; TDateTime counts days, so 60
    // seconds is about 0.000694.
    const bool due = !m_asked || eventFile != m_eventFileStamp || record != m_recordStamp ||
                     now < m_askedAt || now >= m_askedAt + kRecheckSeconds / 86400.0;
    if (due) {
        m_askedAt = now;
        m_eventFileStamp = eventFile;
        m_recordStamp = record;
        AskFileRights(EventFile);
    }
    return Answer();
}

void TScheduleAccess::AskFileRights(const std::string& EventFile) {
    os::Os& system = os::Current();
    m_asked = true;
    // The replace right is asked only when reading is allowed; otherwise m_mayRecord is false.
    m_mayRead = system.MayAccessFile(EventFile, os::FileAccess::Read);
    m_mayRecord =
        m_mayRead && system.MayAccessFile(GetDoneRecordPath(EventFile), os::FileAccess::Replace);
}

bool TScheduleAccess::Answer() {
    TReason reason = TReason::None;
    if (!m_mayRead)
        reason = TReason::CannotRead;
    else if (!m_mayRecord)
        // Without the service nobody else would carry the events out: better unrecorded. Asked
        // every time: a service that stops must not leave an event falling due meanwhile to
        // nobody.
        reason = os::Current().ServiceRunning(kServiceName) ? TReason::CannotRecord
                                                            : TReason::Unrecorded;
    // True only when the reason differs from the last call's, so repeated calls with the same
    // outcome give false.
    const bool changed = reason != m_reason;
    m_reason = reason;
    return changed;
}

// One log text per reason; None falls through to the text for an account that reads and records.
std::string TScheduleAccess::LogText(const std::string& EventFile) const {
    switch (m_reason) {
        case TReason::CannotRead:
            return "This account can't read the shutdown events in " + EventFile +
                   ": the Vesperon service carries them out.";
        case TReason::CannotRecord:
            return "This account may not change the shutdown events in " + EventFile +
                   " or record what was done of them: the Vesperon service carries them out.";
        case TReason::Unrecorded:
            return "This account may not record what is done of the shutdown events in " +
                   EventFile +
                   " and the Vesperon service is not running: Vesperon carries them out "
                   "without that record.";
        case TReason::None:
            break;
    }
    return "This account reads the shutdown events in " + EventFile +
           " and records what is done of them: Vesperon carries them out.";
}

// Empty for None and Unrecorded, the two reasons under which this program carries the events out
// itself.
std::string TScheduleAccess::TrayTip() const {
    switch (m_reason) {
        case TReason::CannotRead:
            return "This account can't read the events: the service runs them.";
        case TReason::CannotRecord:
            return "This account may not change the events: the service runs them.";
        case TReason::None:
        case TReason::Unrecorded:
            break;
    }
    return "";
}

std::string NextRunCell(const TIniFile& Reader, const std::string& Section, TDateTime Now,
                        const TScheduleState& State, TDateTime& Next) {
    // Next becomes 0 for an event without a next run, the value that SortEventRows and
    // UpdateNextRuns test.
    if (GetNextRun(Reader, Section, Now, State, Next)) return NextRunText(Next);
    Next = 0;
    return "This event will not run.";
}

TEventGridRow EventGridRow(const TIniFile& Reader, const std::string& Section, TDateTime Now,
                           const TScheduleState& State) {
    TEventGridRow row;
    // The section name is the first cell, which UpdateNextRuns uses to read the event again.
    row.Cells[0] = Section;
    row.Cells[1] = Reader.ReadString(Section, "Title", "");
    // Missing keys fall back to Behavior 1, RPRecurrenceType 0 and an enabled event.
    row.Cells[2] = GetBehaviorName(Reader.ReadInteger(Section, "Behavior", 1));
    row.Cells[3] = Reader.ReadString(Section, "StartTime", "");
    row.Cells[4] = GetRecurrenceTypeName(Reader.ReadInteger(Section, "RPRecurrenceType", 0));
    row.Enabled = Reader.ReadBool(Section, "EnableThisEvent", true);
    row.Cells[kNextRunColumn] = NextRunCell(Reader, Section, Now, State, row.NextRun);
    return row;
}

std::vector<TEventGridRow> LoadEventRows(const TIniFile& Reader, std::string& NextSectionName,
                                         TDateTime Now) {
    // Reads the schedule state from the same file, for callers that have none.
    return LoadEventRows(Reader, NextSectionName, Now, ReadScheduleState(Reader));
}

std::vector<TEventGridRow> LoadEventRows(const TIniFile& Reader, std::string& NextSectionName,
                                         TDateTime Now, const TScheduleState& State) {
    std::vector<TEventGridRow> rows;
    for (const std::string& section : Reader.ReadSections())
        if (IsEventSection(section)) rows.push_back(EventGridRow(Reader, section, Now, State));
    // NextSectionName is set even when no section is an event.
    NextSectionName = NextEventSectionName(Reader);
    return rows;
}

bool UpdateNextRuns(std::vector<TEventGridRow>& Rows, const TIniFile& Reader, TDateTime Now,
                    const TScheduleState& State) {
    bool changed = false;
    for (TEventGridRow& row : Rows) {
        TDateTime next = 0;
        const std::string cell = NextRunCell(Reader, row.Cells[0], Now, State, next);
        // Rows with the same text and time are skipped, so true means at least one row really
        // changed.
        if (cell == row.Cells[kNextRunColumn] && next == row.NextRun) continue;
        row.Cells[kNextRunColumn] = cell;
        row.NextRun = next;
        changed = true;
    }
    return changed;
}

void SortEventRows(std::vector<TEventGridRow>& Rows, int Column, bool Ascending) {
    if (Column < 0 || Column >= kGridColumns) return;
    // stable_sort keeps the current order among equal keys, so a sort by one column after another
    // keeps the earlier order within ties.
    std::stable_sort(Rows.begin(), Rows.end(), [&](const TEventGridRow& a, const TEventGridRow& b) {
        if (Column == kNextRunColumn) {
            // An event that will not run comes after every run.
            auto key = [](const TEventGridRow& row) { return row.NextRun > 0 ? row.NextRun : 1e9; };
            return Ascending ? key(a) < key(b) : key(b) < key(a);
        }
        // Other columns compare as text, so "10" sorts before "9" in the No column.
        return Ascending ? a.Cells[Column] < b.Cells[Column] : b.Cells[Column] < a.Cells[Column];
    });
}

std::string GridClipboardText(const std::vector<TEventGridRow>& Rows) {
    std::string text;
    // A header line of the titles, then one line per row, cells separated by tabs and each line
    // ended by CR LF.
    for (int c = 0; c < kGridColumns; ++c) text += std::string(c ? "\t" : "") + kGridTitles[c];
    text += "\r\n";
    for (const TEventGridRow& row : Rows) {
        for (int c = 0; c < kGridColumns; ++c) text += (c ? "\t" : "") + row.Cells[c];
        text += "\r\n";
    }
    return text;
}

std::string TrayTipText(const TRecNextActionToActivate& Next, TDateTime Now,
                        const std::string& DayName) {
    if (Next.bHasAction)
        return "Computer will " + Next.strFLDBehavior + "\rAt " + Next.strFLDStartTime;
    return "Vesperon, my work partner.\r" + DateTimeToStr(Now) + ", " + DayName;
}

std::string TrayTipText(const TIniFile& Reader, TDateTime Now, const std::string& DayName,
                        const TScheduleState& State) {
    return TrayTipText(FirstTrayTipRun(Reader, Now, State), Now, DayName);
}

// Picks the event with the earliest next run; on a tie the first section read keeps its place,
// since only a strictly earlier run replaces it.
TTrayTipRun FirstTrayTipRun(const TIniFile& Reader, TDateTime Now, const TScheduleState& State) {
    std::string first;
    TDateTime firstRun = 0, next = 0;
    for (const std::string& section : Reader.ReadSections()) {
        if (!IsEventSection(section) || !GetNextRun(Reader, section, Now, State, next)) continue;
        if (first.empty() || next < firstRun) first = section, firstRun = next;
    }
    TTrayTipRun run;
    // No event has a next run: the default record is returned.
    if (first.empty()) return run;
    run.Behavior = GetBehaviorName(Reader.ReadInteger(first, "Behavior", 1));
    run.Run = firstRun;
    run.RunsNow = firstRun == Now;  // GetNextRun's answer for an occurrence that runs at once
    return run;
}

std::string TrayTipText(const TTrayTipRun& First, TDateTime Now, const std::string& DayName) {
    // Run 0 means no event will run, so the tip shows the date and day through the other overload
    // with a default record.
    if (First.Run == 0) return TrayTipText(TRecNextActionToActivate(), Now, DayName);
    return "Computer will " + First.Behavior + "\rAt " +
           NextRunText(First.RunsNow ? Now : First.Run);
}

bool NextActionBalloon(const TRecNextActionToActivate& Next, const std::string& ApplicationTitle,
                       std::string& Text, std::string& Title) {
    // Without an action, Text and Title are left untouched and false tells the caller to show no
    // balloon.
    if (!Next.bHasAction) return false;
    Title = ApplicationTitle + " " + Next.strFLDTitle;
    Text = "Computer will " + Next.strFLDBehavior + " at " + Next.strFLDStartTime;
    return true;
}

const THotKey kHotKeys[8] = {
    {"UserDefineHotKeyWINCtrlL", 10, 'L', 5}, {"UserDefineHotKeyWINCtrlP", 10, 'P', 6},
    {"UserDefineHotKeyWINCtrlR", 10, 'R', 7}, {"UserDefineHotKeyWINCtrlS", 10, 'S', 8},
    {"UserDefineHotKeyWINALTL", 9, 'L', 1},   {"UserDefineHotKeyWINALTP", 9, 'P', 2},
    {"UserDefineHotKeyWINALTR", 9, 'R', 3},   {"UserDefineHotKeyWINALTS", 9, 'S', 4},
};

// Searches kHotKeys in order for the same modifiers and key; 0 means no entry matches.
int HotKeyBehavior(unsigned Modifiers, unsigned Key) {
    for (const THotKey& hotKey : kHotKeys)
        if (hotKey.Modifiers == Modifiers && hotKey.Key == Key) return hotKey.Behavior;
    return 0;
}

std::string CopyDataText(const void* Data, std::size_t Size) {
    if (!Data) return {};
    const char* text = static_cast<const char*>(Data);
    // The text ends at the first zero byte within Size, or takes all Size bytes when there is
    // none.
    const void* zero = std::memchr(text, 0, Size);
    return std::string(text, zero ? static_cast<const char*>(zero) - text : Size);
}

TCopyDataRequest CopyDataRequest(std::uintptr_t Param, const std::string& Text,
                                 std::string* RunSection, TDateTime Now, std::uint64_t NowTickMs) {
    // Any other parameter means the text is a section name.
    if (Param != kDesktopCommandParam) return TCopyDataRequest::Section;
    if (Text == kDesktopCommandReload) return TCopyDataRequest::Reload;
    if (Text == kDesktopCommandCancel) return TCopyDataRequest::Cancel;
    // With the moment its sender stops waiting: on the tick, or (an earlier VesperonCmd) in
    // local time.
    for (const TCopyDataRequest request : {TCopyDataRequest::Cancel, TCopyDataRequest::Run}) {
        const bool run = request == TCopyDataRequest::Run;
        const char* command = run ? "Run" : "Cancel";
        std::uint64_t tick = 0;
        TDateTime deadline = 0;
        std::string section;
        bool late;
        if (ReadDesktopCommandBy(Text, command, tick, section))
            late = NowTickMs > tick;
        else if (ReadDesktopCommandBy(Text, command, deadline, section))
            late = Now > deadline;
        else
            continue;
        // A run must name a section and a cancel must not; the opposite gives Unknown.
        if (section.empty() == run) return TCopyDataRequest::Unknown;
        // A command that arrives after its deadline is Stale and neither runs nor cancels.
        if (late) return TCopyDataRequest::Stale;
        if (run && RunSection) *RunSection = section;
        return request;
    }
    // The form without a deadline, of an older VesperonCmd.
    const std::string run = kDesktopCommandRun;
    // At least one character must follow the prefix, so the bare prefix gives Unknown.
    if (Text.size() > run.size() && Text.compare(0, run.size(), run) == 0) {
        if (RunSection) *RunSection = Text.substr(run.size());
        return TCopyDataRequest::Run;
    }
    return TCopyDataRequest::Unknown;
}
