#pragma once
// The event editor's window: a modal dialog of four pages whose controls mirror
// TVesperonEntryValues. The main window creates one for each opening, sets SectionName and
// EditMode, shows it with ShowModal and reads Cancelled.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/RecurrencePageWin32.h"
#include "desktop/VesperonEntryForm.h"
#include "engine/ShutdownTimerThread.h"
#include "platform/forms/ActionList.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Window.h"

class TFrmVesperonEntryPC : public forms::TDialog {
  public:
    TFrmVesperonEntryPC();
    ~TFrmVesperonEntryPC() override;

    std::string SectionName;  // the event's section; set before showing
    int EditMode = 0;         // nonzero: an existing event, loaded when shown
    int Cancelled = 1;        // 0 once OK passed validation and the event was saved

    // Shows the editor modally; returns when it closes.
    INT_PTR ShowModal(HWND Owner) { return forms::TDialog::ShowModal(Owner); }

    // The operations of the form.
    void LoadEvent();
    // Writes the event; false, after a message box saying why, when it could not be written.
    bool SaveEvent();
    bool ValidateInput();
    // Asks each of the questions of SaveWarnings (Yes or No, No preselected); false at the first
    // No, when nothing is to be saved and the editor stays open.
    bool ConfirmWarnings();
    // The next runs under the pattern, shown again when the settings they depend on changed.
    void UpdateNextRuns();
    void UpdateOptionGroups();
    void SetEventEnabled(bool Enabled);

    // The values the controls hold, and the controls set from values.
    TVesperonEntryValues Values() const;
    void SetValues(const TVesperonEntryValues& Values);

    // The pages and their windows, in order.
    enum TPage { TabSheetBehavior, TabSheetConditions, TabSheet2, TabSheetGeneral };
    void ShowPage(TPage Page);
    TPage ActivePage() const { return m_activePage; }
    forms::TDialog& Page(TPage Page) { return *m_pages[Page]; }
    // The page area of "Control PC" that the recurrence groups take, in that page's client
    // coordinates.
    RECT RecurrenceArea() const;
    // True when the window carries the keep-enabled mark: the event's toggle never disables it.
    bool KeepEnabled(HWND Control) const;
    // The colour the idle level's box is painted with.
    COLORREF IdleLevelColor() const;

    forms::TActionList ActionList1;
    // The " Frequency " and " Range of the recurrence " groups of "Control PC".
    TRecurrencePage RecurrencePage;

    // Components, named as the form definition names them.
    HWND PageControl1 = nullptr;
    forms::TButton btnEnableThisEvent, BitBtnOK, BitBtnCancel;
    forms::TCheckBox CheckBoxEnableThisEvent;
    // "Control PC"
    forms::TEdit EditTitle;
    forms::TComboBox ComboBoxBehavior;
    forms::TDateTimePicker DateTimePickerStartTime;
    // "Conditions"
    forms::TSpinEdit SpinEditCondEffectiveDuration;
    forms::TControl GroupBoxCondCPUIdle, GroupBoxCondCPUBusy;
    forms::TCheckBox CheckBoxEnableCheckCPUIdle, CheckBoxEnableCheckCPUBusy;
    forms::TSpinEdit SpinEditCPUIdleLevel, SpinEditCPUIdleDuration;
    forms::TSpinEdit SpinEditCPUBusyLevel, SpinEditCPUBusyDuration;
    forms::TComboBox ComboBoxCPUIdleUnit, ComboBoxCPUBusyUnit;
    forms::TControl Label1CPUUsage, Label2CPUUsage;
    forms::TCheckBox CheckBoxEnableCheckUserIdle, CheckBoxEnableCheckNetIdle,
        CheckBoxEnableCheckProcess;
    forms::TControl GroupBoxCondUserIdle, GroupBoxCondNetIdle, GroupBoxCondProcess;
    forms::TSpinEdit SpinEditUserIdleDuration, SpinEditNetIdleLevel, SpinEditNetIdleDuration;
    forms::TEdit EditProcessName;
    forms::TControl LabelUserIdle, LabelNetRate, LabelProcessRunning;
    // "Before that, Do Something"
    forms::TListBox ListBoxToDo;
    forms::TButton btnNewToDo, btnDelAction, btnUp, btnDown, btnTestToDo;
    // "General"
    forms::TSpinEdit SpinEditCountDownTime;
    forms::TCheckBox CheckBoxEnableAbort, CheckBoxEnableSoundAlarm;
    forms::TControl GroupBoxEnableSoundAlarm;
    forms::TEdit EditSoundFile;
    forms::TButton btnOpen, btnTestToPlay;
    forms::TCheckBox CheckBoxEnablePasswordProtection;
    forms::TControl GroupBoxEnablePasswordProtection;
    forms::TEdit EditPassword1, EditPassword2;

    forms::TTimer Timer1{*this, 1000};

    // Handlers of the form definition.
    void FormCreate();
    void FormShow();
    void ActionOKExecute();
    void ActionCancelExecute();
    void ActionGetNowExecute();
    void ActionNewToDoExecute();
    void ActionDelActionExecute();
    void ActionUpExecute();
    void ActionDownExecute();
    void ActionTestToDoExecute();
    void ActionOpenExecute();
    void ActionTestToPlayExecute();
    void ActionEnableThisEventExecute();
    void ActionList1Update();
    void Timer1Timer();
    void SpinEditLevelChange();

    // What this computer can do, asked of the system when OK is pressed. Tests replace it.
    std::function<TPowerAbilities()> PowerAbilities;

    // The file dialog of the ToDo list and the sound file: shown with Filter ("Name|*.x|..."),
    // it returns the path picked, or "" when the user cancelled. Tests replace it.
    std::function<std::string(const std::string& Filter)> OpenDialogAppPath;

  private:
    void AttachControls();
    void CreateHints();
    void AddHint(HWND Control, const char* Text);
    void SetOptionGroup(const std::vector<HWND>& Controls, bool Enabled);
    // The ToDo list shown from Values' items and selection.
    void ShowToDo(const TVesperonEntryValues& Values);
    // The idle level's box on yellow above the warning level; 0 (the default colours) otherwise.
    LRESULT PageColor(WPARAM wParam, LPARAM lParam);

    std::unique_ptr<forms::TDialog> m_pages[4];
    TPage m_activePage = TabSheetBehavior;
    std::vector<HWND> m_keepEnabled;
    std::vector<HWND> m_soundGroup, m_passwordGroup, m_idleGroup, m_busyGroup;
    std::vector<HWND> m_userIdleGroup, m_netIdleGroup, m_processGroup;
    // The network readout's measure, from one tick of Timer1 to the next.
    TNetworkRate m_netRate;
    HWND m_hints = nullptr;
    HWND m_nextRuns = nullptr;
    std::string m_nextRunsKey;  // the unsaved event and the minute the list was made for
    HFONT m_boldFont = nullptr;
    HBRUSH m_yellow = nullptr;
    HIMAGELIST m_tabImages = nullptr;
    std::vector<std::string> m_hintTexts;  // kept alive for the tool tips
};
