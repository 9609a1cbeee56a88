#pragma once
// The event editor's recurrence page on Win32: the " Frequency " and " Range of the recurrence "
// groups as a child dialog inside the editor's "Control PC" page. The page's record
// (RecurrencePage.h) decides; this class copies it to and from the controls.
//
// How the editor uses it:
//   creation:   RecurrencePage.Create(page, area)      the dates become today
//   each show:  RecurrencePage.SetDateDefaults(Date())  before LoadEvent
//   LoadEvent:  RecurrencePage.LoadEvent(IniFile, SectionName)
//   OK:         message = RecurrencePage.ValidateInput(); non-empty: show it, refuse the input
//   SaveEvent:  RecurrencePage.SaveEvent(IniFile, SectionName)   after the ToDo keys

#include <windows.h>

#include <array>
#include <map>
#include <string>

#include "desktop/RecurrencePage.h"
#include "platform/IniFile.h"
#include "platform/forms/ActionList.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Window.h"

class TRecurrencePage : public forms::TDialog {
  public:
    TRecurrencePage();
    ~TRecurrencePage() override;

    // Creates the page as a visible child of Parent, its top-left corner at Area's (client
    // coordinates of Parent); the page is as large as the area the editor leaves for it. Gives
    // the tags, attaches the handlers, sets the pickers' format and the three dates to today.
    // False when the dialog can't be created.
    bool Create(HWND Parent, const RECT& Area);

    // The date-dependent defaults of Today: its weekday box alone checked, the monthly and
    // yearly day its day of the month, the yearly month its month.
    void SetDateDefaults(TDateTime Today);
    // Reads the recurrence keys of Section into the controls.
    void LoadEvent(const TIniFile& IniFile, const std::string& Section);
    // Writes the range keys and the chosen pattern's keys into Section.
    void SaveEvent(TIniFile& IniFile, const std::string& Section);
    // "At least one day should be checked." when the weekly pattern has no day; else empty.
    std::string ValidateInput();

    // The controls as a record, and a record shown by the controls.
    TRecurrencePageState State();
    void SetState(const TRecurrencePageState& State);

    // Components, named as in the form definition.
    forms::TControl GroupBoxRecurrencePattern, GroupBoxRange;
    forms::TRadioButton RadioButtonOnce, RadioButtonDaily, RadioButtonWeekly, RadioButtonMonthly,
        RadioButtonYearly;
    forms::TRadioButton RadioButtonDailyEveryDays, RadioButtonDailyEveryWeekday;
    forms::TSpinEdit SpinEditDailyDay;
    forms::TRadioButton RadioButtonWeeklyTask;
    forms::TSpinEdit SpinEditWeeklyTaskInterval;
    std::array<forms::TCheckBox, 7> CheckBoxWeekly;  // Sunday .. Saturday
    forms::TRadioButton RadioButtonMonthlyDay, RadioButtonMonthlyNth;
    forms::TSpinEdit SpinEditMonthlyDayNum1, SpinEditMonthlyMonth1, SpinEditMonthlyMonth2;
    forms::TComboBox ComboBoxMonthlyInstance, ComboBoxMonthlyWeekMask;
    forms::TRadioButton RadioButtonYearlyEvery, RadioButtonYearlyNth;
    forms::TComboBox ComboBoxYearlyMonthNum1, ComboBoxYearlyWeekNum, ComboBoxYearlyWeekMask,
        ComboBoxYearlyMonthNum2;
    forms::TSpinEdit SpinEditYearlyDayNum;
    forms::TDateTimePicker DateTimePickerOnce;
    forms::TButton btnGetToday;
    forms::TDateTimePicker DateTimePickerPatternStartDate, DateTimePickerPatternEndDate;
    forms::TRadioButton RadioButtonNoEndDate, RadioButtonEndDate;
    forms::TAction ActionGetToday;

    // The pattern controls' tags (see TPatternTag); 0 for a control without one.
    void AssignPatternTags();
    int Tag(HWND Control) const;
    // Attaches the shared handlers by kind of control: every radio button's click, every spin
    // edit's focus (its arrow buttons give it the focus) and every choice box's change.
    void HookPatternEvents();
    // True when Sender has the input focus: the user clicked it, rather than the program.
    bool IsUserClick(HWND Sender) const;
    void PatternRadioClick(HWND Sender);
    void PatternSpinEnter(HWND Sender);
    void PatternComboChange(HWND Sender);
    // Selects the line radio button of a stored pattern type (see ::SelectPatternOption).
    void SelectPatternOption(int Type);
    void SetWeekBoxes(int Mask);
    void CheckTodayBox(TDateTime Date);
    void ActionGetTodayExecute();
    // A change of the end date by the user selects "End &by".
    void DateTimePickerPatternEndDateChange();

  private:
    void AttachControls();
    void FillLists();
    void AddHint(HWND Control, const char* Text);
    // The record's values from the controls (the selection of radio buttons, the page showing
    // and the range's visibility live in m_state alone).
    void ReadControls();
    // m_state to the controls; a control already showing its value is left alone.
    void ShowState();
    LRESULT WeekendBoxColor(WPARAM Dc, LPARAM Control);

    TRecurrencePageState m_state;
    std::map<HWND, int> m_tags;
    bool m_showingState = false;  // controls being set by the program
    HWND m_hints = nullptr;
};
