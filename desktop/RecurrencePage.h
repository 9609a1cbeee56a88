#pragma once
// The event editor's recurrence page: the " Frequency " group, where one of five patterns is
// chosen and its details set, and the " Range of the recurrence " group, which bounds it by a
// start date and an optional end date.
//
// The page's controls are mirrored by a plain record, TRecurrencePageState. What the controls do
// to one another (a pattern chosen, a line's control used, the defaults of the day) and what the
// page reads from and writes to an event section are functions of that record; the window layer
// (RecurrencePageWin32) only copies the record to and from its controls.

#include <array>
#include <cstdint>
#include <string>

#include "engine/ShutdownEventUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"

// The pages of NotebookPattern, in order; also names the selected one of the five pattern radio
// buttons, each of which belongs to the page of the same name.
enum class TPatternPage : int { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3, Once = 4 };

// The tags the shared handlers tell the pattern controls apart by: the hundreds give the pattern
// (1 daily, 2 weekly, 3 monthly, 4 yearly, 5 once, 6 and 7 the two ends of the range), the tens
// the kind of control (0 the pattern's radio button, 1 a line's radio button, 2 a spin edit, 3 a
// choice box, 4 a weekday choice box), the units number the controls of that kind on the page.
// The weekday check boxes carry their day numbers, 1 Sunday to 7 Saturday.
enum TPatternTag : int {
    tagCheckBoxWeeklySunday = 1,
    tagCheckBoxWeeklySaturday = 7,
    tagRadioButtonDaily = 100,
    tagRadioButtonDailyEveryDays = 111,
    tagRadioButtonDailyEveryWeekday = 112,
    tagSpinEditDailyDay = 121,
    tagRadioButtonWeekly = 200,
    tagRadioButtonWeeklyTask = 211,
    tagSpinEditWeeklyTaskInterval = 221,
    tagRadioButtonMonthly = 300,
    tagRadioButtonMonthlyDay = 311,
    tagRadioButtonMonthlyNth = 312,
    tagSpinEditMonthlyDayNum1 = 321,
    tagSpinEditMonthlyMonth1 = 322,
    tagSpinEditMonthlyMonth2 = 323,
    tagComboBoxMonthlyInstance = 331,
    tagComboBoxMonthlyWeekMask = 341,
    tagRadioButtonYearly = 400,
    tagRadioButtonYearlyEvery = 411,
    tagRadioButtonYearlyNth = 412,
    tagSpinEditYearlyDayNum = 421,
    tagComboBoxYearlyMonthNum1 = 431,
    tagComboBoxYearlyMonthNum2 = 432,
    tagComboBoxYearlyWeekNum = 433,
    tagComboBoxYearlyWeekMask = 441,
    tagRadioButtonOnce = 500,
    tagRadioButtonNoEndDate = 600,
    tagRadioButtonEndDate = 700,
};

// The range of a spin edit; a value given to it is clamped into the range (ClampToRange of the
// editor's unit).
struct TSpinRange {
    int Min, Max;
};
inline constexpr TSpinRange kDailyDayRange{1, 366};
inline constexpr TSpinRange kWeeklyIntervalRange{1, 55};
inline constexpr TSpinRange kMonthDayRange{1, 31};  // monthly and yearly day of the month
inline constexpr TSpinRange kMonthIntervalRange{1, 12};

// The items of the drop-down lists; the item index is what is stored.
inline constexpr std::array<const char*, 5> kInstanceList = {"first", "second", "third", "fourth",
                                                             "last"};
inline constexpr std::array<const char*, 10> kWeekdayList = {
    "Day",     "Weekday",    "Weekend day", "Sunday",  "Monday",
    "Tuesday", "Wednesday ", "Thursday ",   "Friday ", "Saturday"};
inline constexpr std::array<const char*, 12> kMonthList = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "Auguest",  "September", "October", "November", "December"};
// The week-day mask of each item of kWeekdayList (bit 0 Sunday .. bit 6 Saturday).
inline constexpr std::array<std::uint8_t, 10> WeekMaskTable = {127, 62, 65, 1, 2, 4, 8, 16, 32, 64};

// The values of every control of the two groups. Choice boxes hold their item index, -1 when no
// item is selected; spin edits hold a value within their range; dates are date-times.
struct TRecurrencePageState {
    TPatternPage Pattern = TPatternPage::Daily;      // the selected pattern radio button
    TPatternPage PageShowing = TPatternPage::Daily;  // the page NotebookPattern shows
    bool RangeVisible = true;                        // GroupBoxRange

    // "Daily": "E&very" SpinEditDailyDay "day(s)", or "&Every Weekday".
    bool DailyEveryWeekday = false;
    int SpinEditDailyDay = 1;
    // "Weekly": "Re&cur every" SpinEditWeeklyTaskInterval "week(s) on:" and seven boxes.
    int SpinEditWeeklyTaskInterval = 1;
    std::array<bool, 7> CheckBoxWeekly{};  // [0] Sunday .. [6] Saturday
    // "Monthly": "D&ay" DayNum1 "of every" Month1 "month(s)", or "Th&e" Instance WeekMask "of
    // every" Month2 "month(s)".
    bool MonthlyNth = false;
    int SpinEditMonthlyDayNum1 = 1;
    int SpinEditMonthlyMonth1 = 1;
    int ComboBoxMonthlyInstance = 0;
    int ComboBoxMonthlyWeekMask = 0;
    int SpinEditMonthlyMonth2 = 1;
    // "Yearly": "Every" MonthNum1 DayNum, or "The" WeekNum WeekMask "of" MonthNum2.
    bool YearlyNth = false;
    int ComboBoxYearlyMonthNum1 = 0;
    int SpinEditYearlyDayNum = 1;
    int ComboBoxYearlyWeekNum = 0;
    int ComboBoxYearlyWeekMask = 0;
    int ComboBoxYearlyMonthNum2 = 0;
    // "Once".
    TDateTime DateTimePickerOnce = 0;
    // " Range of the recurrence ": "&Start", and "N&o end date" or "End &by" (EndBy true).
    TDateTime DateTimePickerPatternStartDate = 0;
    TDateTime DateTimePickerPatternEndDate = 0;
    bool EndBy = false;
};

// The page as the editor creates it: every control at its first value, the daily pattern every
// 1 day, no end date, and the start, end and once dates Today.
TRecurrencePageState NewRecurrencePageState(TDateTime Today);

// The date-dependent defaults, set each time the editor is shown, before an event is loaded:
// only Today's weekday box checked, the monthly and yearly day Today's day of the month, the
// yearly month Today's month.
void SetRecurrenceDateDefaults(TRecurrencePageState& State, TDateTime Today);

// --- Week-day masks ------------------------------------------------------------------------------
// Clears the seven weekday boxes, then checks those of the days in Mask.
void SetWeekBoxes(TRecurrencePageState& State, int Mask);
// Clears the seven weekday boxes, then checks the box of Date's weekday.
void CheckTodayBox(TRecurrencePageState& State, TDateTime Date);
// The week-day mask of the checked boxes.
int WeekBoxesMask(const TRecurrencePageState& State);
// The index of WeekMaskTable whose mask equals Mask; when none does, the item of Date's weekday
// (3 Sunday .. 9 Saturday).
int WeekMaskToIndex(int Mask, TDateTime Date);
// WeekMaskTable at Index; 0, a mask no day is in, for an index that has no item.
int WeekMaskOfIndex(int Index);

// --- What the controls do ------------------------------------------------------------------------
// Selects the line radio button of a stored pattern type: 0 also shows "Daily" and selects
// "&Daily"; 1 "Re&cur every" (the weekly page's only line); 2 "D&ay"; 3 "Th&e"; 5 "Every";
// 6 "The". Other types change nothing.
void SelectPatternOption(TRecurrencePageState& State, int Type);
// The pattern type whose line a spin edit or choice box of this tag belongs to, -1 for a tag
// that selects no line (the radio buttons, the weekday boxes, controls off the pattern pages).
int PatternOptionOfTag(int Tag);
// A spin edit gained the focus, or the user picked another item of a choice box: the line the
// control belongs to is selected.
void PatternLineControlUsed(TRecurrencePageState& State, int Tag);
// A radio button of Tag was clicked: it becomes the selected one of its group (the five patterns,
// a page's two lines, or the range's two ends). False when it was selected already, or for a tag
// of no such button: a click on a selected radio button raises no click event.
bool SelectRadioButton(TRecurrencePageState& State, int Tag);
// A radio button was clicked, and is selected. When the program selected it (UserClick false)
// nothing happens. Otherwise the range group shows, and by tag: "&Daily" shows "Daily" and sets the
// daily interval to 1, "&Every Weekday" sets the daily interval to 1, "&Weekly", "&Monthly" and
// "&Yearly" show their pages, "&Once" shows "Once" and hides the range group.
void PatternRadioClick(TRecurrencePageState& State, int Tag, bool UserClick);

// --- The event section ---------------------------------------------------------------------------
// Reads the recurrence keys of Section into the controls: the range, then the pattern of
// "RPRecurrenceType". Missing keys read as the page's defaults (now for dates, 1 for numbers);
// values are clamped into spin ranges, and an index a list has no item for selects none. An
// unknown type leaves the pattern as it was. Radio buttons selected here raise no click, so the
// range group keeps its visibility.
void LoadRecurrence(TRecurrencePageState& State, const TIniFile& Ini, const std::string& Section);
// Writes the range keys ("RPStartDate", "RPEndDate", "RPEndType"), then only the keys of the
// selected pattern and line; keys another pattern wrote earlier stay as they are.
void SaveRecurrence(const TRecurrencePageState& State, TIniFile& Ini, const std::string& Section);

// What the editor's input check says of the page: "At least one day should be checked." when the
// weekly page shows, "&Weekly" is selected and no weekday box is checked; else empty.
std::string RecurrenceInputError(const TRecurrencePageState& State);
