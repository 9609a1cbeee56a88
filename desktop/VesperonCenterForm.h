#pragma once
// What the main window decides, apart from its windows: the rows of the event grid and the name
// of the next new event, the grid's text on the clipboard, the tray tip and balloon texts, the
// global hot keys, and the text a WM_COPYDATA message carries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/IniRecurrenceUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/Os.h"

// The grid's header texts and column widths (pixels at 96 DPI).
constexpr int kGridColumns = 6;
constexpr int kNextRunColumn = 5;
extern const char* const kGridTitles[kGridColumns];
extern const int kGridWidths[kGridColumns];

struct TEventGridRow {
    // section, title, behaviour name, start-time text, recurrence name, next run
    std::string Cells[kGridColumns];
    bool Enabled = true;    // false: the title is struck through
    TDateTime NextRun = 0;  // the next run's moment; 0 when it will not run
};

// The grid row of one event section of Reader, its next run from Now as the running schedule
// acts (GetNextRun with State).
TEventGridRow EventGridRow(const TIniFile& Reader, const std::string& Section, TDateTime Now,
                           const TScheduleState& State);
// The grid rows of every event section of Reader in file order, their next runs from Now (the
// record of done occurrences read once, or State), and the name the next new event gets: the
// highest "Action<i>" for i in 1..(number of events + 1) that no section has.
std::vector<TEventGridRow> LoadEventRows(const TIniFile& Reader, std::string& NextSectionName,
                                         TDateTime Now = 0);
std::vector<TEventGridRow> LoadEventRows(const TIniFile& Reader, std::string& NextSectionName,
                                         TDateTime Now, const TScheduleState& State);
// Computes the "Next run" cells of Rows again from Reader at Now; true when one of them changed.
bool UpdateNextRuns(std::vector<TEventGridRow>& Rows, const TIniFile& Reader, TDateTime Now,
                    const TScheduleState& State);

// The "Next run" cell of an event: its next run's text (GetNextRun from Now with State), or
// "This event will not run."; Next is set to the moment, or 0.
std::string NextRunCell(const TIniFile& Reader, const std::string& Section, TDateTime Now,
                        const TScheduleState& State, TDateTime& Next);

// Rows sorted by the text of Column, the "Next run" column by the moment with the events that
// will not run last (a stable sort; descending when Ascending is false).
void SortEventRows(std::vector<TEventGridRow>& Rows, int Column, bool Ascending);

// The header and the rows as tab-separated lines ended by CR LF, as spreadsheets paste them.
std::string GridClipboardText(const std::vector<TEventGridRow>& Rows);

// The tray tip: the next event ("Computer will <behaviour>\rAt <start>"), or the greeting with
// Now's date-time text and DayName.
std::string TrayTipText(const TRecNextActionToActivate& Next, TDateTime Now,
                        const std::string& DayName);
// The tray tip from the event file: the event that runs first from Now as the running schedule
// acts (GetNextRun with State; of two at the same moment the one earlier in the file),
// "Computer will <behaviour>\rAt <its next run>"; or the greeting when none will run.
std::string TrayTipText(const TIniFile& Reader, TDateTime Now, const std::string& DayName,
                        const TScheduleState& State);
// The two halves of it, so that a tip shown again needs no reading: the first run (its
// behaviour's name and moment; Run 0 when none will run), and the text of it at Now. A first run
// that is today's occurrence past its start runs at once: RunsNow, and its text says the Now it is
// shown at, not the moment it was computed.
struct TTrayTipRun {
    std::string Behavior;
    TDateTime Run = 0;
    bool RunsNow = false;
};
TTrayTipRun FirstTrayTipRun(const TIniFile& Reader, TDateTime Now, const TScheduleState& State);
std::string TrayTipText(const TTrayTipRun& First, TDateTime Now, const std::string& DayName);
// The next event's balloon; false when there is no next event.
bool NextActionBalloon(const TRecNextActionToActivate& Next, const std::string& ApplicationTitle,
                       std::string& Text, std::string& Title);

// --- Who carries the schedule out ----------------------------------------------------------------
// The desktop program carries the events out (and makes the service stand back) only while its
// account may read the event file and write the record of done occurrences beside it: a program
// that can't read them would run nothing, one that can't record them would let the service run
// them again. Otherwise it stands aside, and the service carries the events out; one that can't
// record them while the service is not running carries them out all the same (nobody else would).
class TScheduleAccess {
  public:
    // Asks the account's rights again; true when the answer differs from the last one (the first
    // answer differs when the program stands aside).
    bool Check(const std::string& EventFile);
    // As Check, but the account's rights to the files are asked again only when due: the first
    // time, when the event file or the record beside it was written, made or removed since, when
    // the clock went back, and otherwise every kRecheckSeconds (rights change without a write).
    // Whether the service runs is asked every time it matters (it is cheap).
    bool CheckWhenDue(const std::string& EventFile);
    static constexpr int kRecheckSeconds = 10;
    bool Carries() const { return m_reason == TReason::None || m_reason == TReason::Unrecorded; }
    // The event-log line of the answer: why the program stands aside, or that it carries the
    // events out again.
    std::string LogText(const std::string& EventFile) const;
    // The tray tip while the program stands aside (it fits the tip's 64 characters); empty while
    // it carries the events out.
    std::string TrayTip() const;

  private:
    enum class TReason { None, CannotRead, CannotRecord, Unrecorded };
    void AskFileRights(const std::string& EventFile);
    bool Answer();  // the reason from the rights last asked and the service now; true if changed
    TReason m_reason = TReason::None;
    bool m_mayRead = true, m_mayRecord = true;
    bool m_asked = false;
    TDateTime m_askedAt = 0;
    os::FileStamp m_eventFileStamp, m_recordStamp;  // when last asked; a missing file's is zero
};

// --- Hot keys ------------------------------------------------------------------------------------
struct THotKey {
    const char* AtomName;
    unsigned Modifiers;  // MOD_ALT 1, MOD_CONTROL 2, MOD_WIN 8
    unsigned Key;        // virtual key
    int Behavior;
};
extern const THotKey kHotKeys[8];
// The power action of a WM_HOTKEY's modifiers and key; 0 for any other combination.
int HotKeyBehavior(unsigned Modifiers, unsigned Key);

// What a WM_COPYDATA message asks of the main window: a due event's countdown (Section, the text
// is its section name), or a command of VesperonCmd (Param kDesktopCommandParam; Run: RunSection
// gets the section to run); an unknown command asks for nothing, nor does a Run or Cancel whose
// sender stopped waiting for it before now (Stale: it has told its user that nothing was done):
// NowTickMs on the machine's tick (os::Os::TickMs), or Now for the earlier form in local time.
enum class TCopyDataRequest { Section, Reload, Cancel, Run, Stale, Unknown };
TCopyDataRequest CopyDataRequest(std::uintptr_t Param, const std::string& Text,
                                 std::string* RunSection = nullptr, TDateTime Now = 0,
                                 std::uint64_t NowTickMs = 0);

// The text of a WM_COPYDATA buffer: at most Size bytes, up to the first zero. Null Data gives "".
std::string CopyDataText(const void* Data, std::size_t Size);
