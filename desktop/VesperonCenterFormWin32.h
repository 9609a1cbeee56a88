#pragma once
// The main window: the event grid, the menus, the tool bar and the status bar; the tray icon; the
// date timer that arms each day's events; the countdown of a due event; the immediate power
// actions and their global hot keys. It starts hidden: only the tray icon shows.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "desktop/CountdownFormWin32.h"
#include "desktop/GridPrint.h"
#include "desktop/PasswordFormWin32.h"
#include "desktop/QuickTimerFormWin32.h"
#include "desktop/TrayIconUnitWin32.h"
#include "desktop/VesperonCenterForm.h"
#include "platform/forms/ActionList.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Window.h"

class TfrmVesperonCenter : public forms::TWindow, public TFormBase {
  public:
    TfrmVesperonCenter();
    ~TfrmVesperonCenter() override;

    // Creates the window hidden and runs FormCreate; false when the window can't be created.
    bool Create();

    // --- Commands ---
    void ActionNewActionExecute();
    void ActionEditActionExecute();
    void ActionDelActionExecute();
    // True when the event of SectionName may be edited or deleted: it is not protected, or the
    // user typed its password. Throws EConvertError when its stored password can't be read.
    bool CheckEventPassword(const std::string& SectionName);
    void ActionCopyToClipboardExecute();
    void ActionHideExecute();
    void ActionShowExecute();
    void ActionExitExecute();
    void ActionAboutExecute();
    void ShutdownActionExecute(forms::TAction& Sender);
    // Opens the quick-timer dialog; OK writes the timer to the event file and arms it.
    void ActionQuickTimerExecute();
    // Deletes every quick timer of the event file and stops their timer threads.
    void ActionCancelQuickTimerExecute();

    void LoadEventGrid();
    // Computes the grid's "Next run" cells and the tray tip again from the event file, the
    // record of done occurrences (read once) and the armed threads: once a minute, after a
    // scan or a refresh, and when a count ends. The selection and the sort order stay.
    void UpdateNextRuns();
    std::string GetTrayTip();
    // Counts SectionName down (RunNow: as an extra run asked for now); false when the countdown
    // dialog can't be made, or BeforeShow, called once it is, says no.
    bool ShowCountdown(const std::string& SectionName, bool RunNow = false,
                       const std::function<bool()>& BeforeShow = {});
    // VesperonCmd /run: counts the event down now, as an extra run; the answer for VesperonCmd
    // (kDesktopCommandTaken, kDesktopRunNoSuchEvent, kDesktopRunUnreadable or 0). AnswerTaken,
    // when given, is called with kDesktopCommandTaken once nothing but the count itself is left:
    // false leaves the event alone (its sender no longer waits), and 0 is returned.
    std::uintptr_t RunEventNow(const std::string& Section,
                               const std::function<bool(std::uintptr_t)>& AnswerTaken = {});
    void RescanEvents(bool bIncludeLateConditional);
    // The event file was changed by another program (VesperonCmd): reads it again, refreshes the
    // grid and arms the day's events afresh. False, with all left as it was, when the file can't
    // be read (its stamp then stays unseen, so the watch tries again). WaitForAHeldFile: how a file
    // another process holds (without read sharing) is met: waited for a moment, as every read does,
    // or (false, the watch on its tick) tried once, and again on the next tick.
    bool ReloadEvents(bool WaitForAHeldFile = true);
    void ShowNextActionBalloon();
    // Asks again whether this account may carry the schedule out; on a change it says so in the
    // log and the tray tip, marks or unmarks the windows the service looks for, claims or lets
    // go of the mutex that tells the service a desktop program runs, and stops or re-arms the
    // timer threads. The first check does all but the log line in every case.
    void CheckScheduleAccess();
    const TScheduleAccess& ScheduleAccess() const { return m_scheduleAccess; }
    // The section of the grid's selected row; empty when no event row is selected.
    std::string SelectedSection() const;
    // Selects the row of Section (no selection when it is not listed).
    void SelectSection(const std::string& Section);
    // The grid's rows as shown (sorted as the user sorted them).
    const std::vector<TEventGridRow>& Rows() const { return m_rows; }
    // The title at the top of printed pages.
    const std::string& PrintTitle() const { return m_printTitle; }
    // What the printing commands print: the title, the columns as wide as shown, the rows, the
    // titles of disabled events struck through.
    TGridPrintData GridPrintData();

    // --- TFormBase ---
    std::string GetCaption() override;
    TFormBounds GetBounds() override;
    void SetHeight(int Height) override;
    void SetLeft(int Left) override;
    void SetTop(int Top) override;
    void SetWidth(int Width) override;
    void CentreOnScreen() override;

    // Components, as tests and the other forms' commands reach them.
    forms::TActionList ActionList1;
    forms::TToolBar ToolBar1;
    forms::TListView StringGridMain;
    forms::TStatusBar StatusBar1;
    forms::TTimer Timer1{*this, 1000};
    HMENU MainMenu1 = nullptr;
    HMENU PopupMenu1 = nullptr;
    HMENU PopupMenuTrayIcon = nullptr;
    std::unique_ptr<TTrayIcon> TrayIcon;
    std::unique_ptr<TFrmCountdown> FrmCountdown;
    std::unique_ptr<TFrmPassword> FrmPassword;
    std::string NextSectionName;
    bool CanExit = false;
    std::string GridHint;
    // The quick timers of the event file as the grid last read it: section, action and moment.
    struct TQuickTimerRow {
        std::string Section;
        int Behavior;
        TDateTime RunAt;
    };
    std::vector<TQuickTimerRow> QuickTimers;

  private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void Timer1Timer();
    void ActionList1Update();
    LRESULT WMHotKey(forms::TMessage& Message);
    LRESULT WMQueryEndSession();
    LRESULT WMCopyData(forms::TMessage& Message);
    LRESULT WMTrayIconNotify(forms::TMessage& Message);
    void BindShutdownActions();
    void UnbindShutdownActions();
    void RegisterHotKeys();
    void UnregisterHotKeys();
    void SetGridTitles();

    void CreateActions();
    void CreateMenus();
    void CreateControls();
    void FillGrid();
    void LayoutControls();
    void ShowHint(HWND Hovered);
    LRESULT GridCustomDraw(NMLVCUSTOMDRAW& Draw);
    void ShowHideBalloon();
    // What the running schedule knows now: the record of done occurrences, read once, and the
    // events this program has armed.
    TScheduleState ScheduleState(const TIniFile& Reader) const;
    // Computes the "Next run" cells and the tray tip's first run again from Reader and State.
    void ComputeNextRuns(const TIniFile& Reader, TDateTime Now, const TScheduleState& State);
    // Fills the grid again from m_rows, keeping the selected events and the rows on top.
    void RefillGridKeepingView();

    std::vector<TEventGridRow> m_rows;
    long long m_nextRunsMinute = -1;  // the minute the "Next run" cells were computed in
    TTrayTipRun m_tipRun;             // the tray tip's first run, computed with them
    TScheduleAccess m_scheduleAccess;
    // The event file's stamp when this program last read it (or changed it itself).
    os::FileStamp m_eventFileSeen;
    // The stamp of the changed event file last found unreadable, logged once.
    os::FileStamp m_unreadableStamp;
    // The stamp of the changed event file found held by another process on the last tick.
    os::FileStamp m_heldStamp;
    bool m_accessApplied = false;  // the windows, mutex and threads follow m_carrying
    bool m_carrying = false;
    std::string m_printTitle;
    int m_sortColumn = -1;
    int m_lastColumnMinimum = 0;
    bool m_sortAscending = true;
    int m_hotKeyIds[8] = {};
    ATOM m_hotKeyAtoms[8] = {};
    UINT m_taskbarCreated = 0;
    HFONT m_gridFont = nullptr;
    HFONT m_headerFont = nullptr;
    HFONT m_strikeFont = nullptr;
    HIMAGELIST m_toolImages = nullptr;
    HIMAGELIST m_rowHeightImages = nullptr;
    HACCEL m_accelerators = nullptr;
    HICON m_icon = nullptr;
    bool m_destroyed = false;
    int m_idleHandler = 0;
};

// The program's main window while it exists.
extern TfrmVesperonCenter* frmVesperonCenter;

// The program's end once its main window is gone: waits up to TimeoutMs for the timer threads the
// window asked to end, then ends what a thread that ended after the window could not (its counts,
// the dones the record did not take). False when a thread is still running.
bool EndTimerThreadsAndCounts(unsigned TimeoutMs);
