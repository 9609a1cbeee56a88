// The recurrence page's record: what its controls do to one another, and the recurrence keys of
// an event section.
#include "desktop/RecurrencePage.h"

#include "common/CommUnit.h"
#include "desktop/VesperonEntryForm.h"

namespace {

// The only error text of RecurrenceInputError.
constexpr const char* kNoDayChecked = "At least one day should be checked.";
constexpr int kEveryWeekdayMask = 62;  // Monday to Friday

// Pulls a value read from the file into a spin box's range, so an out-of-range key loads as the
// nearest allowed value.
int Clamped(int Value, TSpinRange Range) {
    return ClampToRange(Value, Range.Min, Range.Max);
}

// An item index of a list of Count items, or -1 (no selection) when the list has no such item.
int ItemIndexOrNone(int Index, std::size_t Count) {
    return ListIndex(Index, static_cast<int>(Count));
}

int DayOfMonthOf(TDateTime Date) {
    int year, month, day;
    DecodeDate(Date, year, month, day);
    return day;
}

int MonthOf(TDateTime Date) {
    int year, month, day;
    DecodeDate(Date, year, month, day);
    return month;
}

// Selects a pattern's radio button and shows its page in one step, so after loading the two agree;
// a user's click sets them separately (SelectRadioButton, PatternRadioClick).
void ShowPattern(TRecurrencePageState& State, TPatternPage Page) {
    State.Pattern = Page;
    State.PageShowing = Page;
}

}  // namespace

// A new event's page: the once date, start date and end date are all today; every other field
// keeps the default of TRecurrencePageState.
TRecurrencePageState NewRecurrencePageState(TDateTime Today) {
    TRecurrencePageState state;
    state.DateTimePickerOnce = Today;
    state.DateTimePickerPatternStartDate = Today;
    state.DateTimePickerPatternEndDate = Today;
    return state;
}

// Checks only today's weekday box and takes today's day and month for the monthly and yearly
// lines; the month becomes a 0-based combo index, so March gives item 2.
void SetRecurrenceDateDefaults(TRecurrencePageState& State, TDateTime Today) {
    CheckTodayBox(State, Today);
    State.SpinEditMonthlyDayNum1 = DayOfMonthOf(Today);
    State.ComboBoxYearlyMonthNum1 = MonthOf(Today) - 1;
    State.SpinEditYearlyDayNum = DayOfMonthOf(Today);
}

void SetWeekBoxes(TRecurrencePageState& State, int Mask) {
    // Box day-1 shows whether the mask holds day, for day 1 to 7, in the day numbering of
    // IsDayInWeekMask.
    for (int day = 1; day <= 7; ++day) State.CheckBoxWeekly[day - 1] = IsDayInWeekMask(Mask, day);
}

void CheckTodayBox(TRecurrencePageState& State, TDateTime Date) {
    // All seven boxes are cleared first so only the date's weekday stays checked; DayOfWeek gives
    // 1 to 7, hence the minus one.
    State.CheckBoxWeekly = {};
    State.CheckBoxWeekly[DayOfWeek(Date) - 1] = true;
}

int WeekBoxesMask(const TRecurrencePageState& State) {
    const auto& box = State.CheckBoxWeekly;
    // The boxes go in order 0 to 6, the inverse of SetWeekBoxes.
    return MakeWeekMask(box[0], box[1], box[2], box[3], box[4], box[5], box[6]);
}

int WeekMaskToIndex(int Mask, TDateTime Date) {
    // A mask listed in WeekMaskTable gives its index; any other mask falls back to the date's
    // weekday.
    for (std::size_t i = 0; i < WeekMaskTable.size(); ++i)
        if (WeekMaskTable[i] == Mask) return static_cast<int>(i);
    // The weekday items follow in order after item 2, so a DayOfWeek of 4 gives item 6.
    return 2 + DayOfWeek(Date);  // "Sunday" is item 3
}

int WeekMaskOfIndex(int Index) {
    // An index outside the table, including -1 for no selection, gives mask 0.
    return ItemIndexOrNone(Index, WeekMaskTable.size()) < 0 ? 0 : WeekMaskTable[Index];
}

// Using a control on a pattern line selects that line's radio button; for Daily it also shows and
// selects the Daily page and picks "every N days" over "every weekday".
void SelectPatternOption(TRecurrencePageState& State, int Type) {
    switch (Type) {
        case rtDaily:
            State.PageShowing = TPatternPage::Daily;
            State.Pattern = TPatternPage::Daily;
            State.DailyEveryWeekday = false;
            break;
        case rtWeekly:  // "Re&cur every" is the weekly page's only line, always selected
            break;
        case rtMonthly:
            State.MonthlyNth = false;
            break;
        case rtMonthNth:
            State.MonthlyNth = true;
            break;
        case rtYearly:
            State.YearlyNth = false;
            break;
        case rtYearNth:
            State.YearlyNth = true;
            break;
        // Unknown types change nothing.
        default:
            break;
    }
}

// The pattern line that owns a control's tag; -1 for a tag on no pattern line, which
// PatternLineControlUsed then ignores.
int PatternOptionOfTag(int Tag) {
    switch (Tag) {
        case tagSpinEditDailyDay:
            return rtDaily;
        case tagSpinEditWeeklyTaskInterval:
            return rtWeekly;
        case tagSpinEditMonthlyDayNum1:
        case tagSpinEditMonthlyMonth1:
            return rtMonthly;
        case tagSpinEditMonthlyMonth2:
        case tagComboBoxMonthlyInstance:
        case tagComboBoxMonthlyWeekMask:
            return rtMonthNth;
        case tagSpinEditYearlyDayNum:
        case tagComboBoxYearlyMonthNum1:
            return rtYearly;
        case tagComboBoxYearlyMonthNum2:
        case tagComboBoxYearlyWeekNum:
        case tagComboBoxYearlyWeekMask:
            return rtYearNth;
        default:
            return -1;
    }
}

void PatternLineControlUsed(TRecurrencePageState& State, int Tag) {
    const int type = PatternOptionOfTag(Tag);
    if (type >= 0) SelectPatternOption(State, type);
}

bool SelectRadioButton(TRecurrencePageState& State, int Tag) {
    // A copy from before the click, so the result tells whether any of the five choices changed;
    // clicking a button that is already selected returns false.
    const TRecurrencePageState before = State;
    switch (Tag) {
        case tagRadioButtonDaily:
        case tagRadioButtonWeekly:
        case tagRadioButtonMonthly:
        case tagRadioButtonYearly:
        case tagRadioButtonOnce:
            // Integer division maps a main pattern tag to a page: a tag from h*100 to h*100+99
            // selects the TPatternPage of value h-1, so the tags and the enum order must stay in
            // step.
            State.Pattern = static_cast<TPatternPage>(Tag / 100 - 1);
            break;
        case tagRadioButtonDailyEveryDays:
        case tagRadioButtonDailyEveryWeekday:
            State.DailyEveryWeekday = Tag == tagRadioButtonDailyEveryWeekday;
            break;
        case tagRadioButtonMonthlyDay:
        case tagRadioButtonMonthlyNth:
            State.MonthlyNth = Tag == tagRadioButtonMonthlyNth;
            break;
        case tagRadioButtonYearlyEvery:
        case tagRadioButtonYearlyNth:
            State.YearlyNth = Tag == tagRadioButtonYearlyNth;
            break;
        case tagRadioButtonNoEndDate:
        case tagRadioButtonEndDate:
            State.EndBy = Tag == tagRadioButtonEndDate;
            break;
        // Any other tag changes nothing and returns false.
        default:
            break;
    }
    return State.Pattern != before.Pattern || State.DailyEveryWeekday != before.DailyEveryWeekday ||
           State.MonthlyNth != before.MonthlyNth || State.YearlyNth != before.YearlyNth ||
           State.EndBy != before.EndBy;
}

void PatternRadioClick(TRecurrencePageState& State, int Tag, bool UserClick) {
    // Loading and SelectPatternOption select radio buttons too; only the user's choice counts.
    if (!UserClick) return;
    // Any user click on a pattern button shows the range section; only Once hides it again below.
    State.RangeVisible = true;
    switch (Tag) {
        case tagRadioButtonDaily:
            State.PageShowing = TPatternPage::Daily;
            // Choosing Daily, or Every Weekday below, resets the day interval to 1.
            State.SpinEditDailyDay = 1;
            break;
        case tagRadioButtonDailyEveryWeekday:
            State.SpinEditDailyDay = 1;
            break;
        case tagRadioButtonWeekly:
            State.PageShowing = TPatternPage::Weekly;
            break;
        case tagRadioButtonMonthly:
            State.PageShowing = TPatternPage::Monthly;
            break;
        case tagRadioButtonYearly:
            State.PageShowing = TPatternPage::Yearly;
            break;
        case tagRadioButtonOnce:
            State.PageShowing = TPatternPage::Once;
            State.RangeVisible = false;
            break;
        default:
            break;
    }
}

// Reads only the keys of the stored type; the fields of the other patterns keep what State held
// before, so a state from NewRecurrencePageState keeps its defaults there.
void LoadRecurrence(TRecurrencePageState& State, const TIniFile& Ini, const std::string& Section) {
    // Every missing pattern key reads as 1; the type, the end type and the dates have their own
    // defaults.
    auto readInt = [&](const char* key) { return Ini.ReadInteger(Section, key, 1); };
    const int type = Ini.ReadInteger(Section, "RPRecurrenceType", rtDaily);
    // Missing dates default to the current moment.
    State.DateTimePickerPatternStartDate = Ini.ReadDate(Section, "RPStartDate", Now());
    State.DateTimePickerPatternEndDate = Ini.ReadDate(Section, "RPEndDate", Now());
    const int endType = Ini.ReadInteger(Section, "RPEndType", etNoEnd);
    // Any other end type selects neither button: the one selected before stays.
    if (endType == etNoEnd) State.EndBy = false;
    if (endType == etEndByDate) State.EndBy = true;

    // The start date gives the fallback weekday when a stored week mask isn't in WeekMaskTable.
    const TDateTime start = State.DateTimePickerPatternStartDate;
    switch (type) {
        case rtDaily:
            ShowPattern(State, TPatternPage::Daily);
            State.SpinEditDailyDay = Clamped(readInt("RPInterval"), kDailyDayRange);
            break;
        case rtWeekly: {
            ShowPattern(State, TPatternPage::Weekly);
            const int mask = readInt("RPDayOfWeekMask");
            const int interval = readInt("RPInterval");
            SetWeekBoxes(State, mask);
            State.SpinEditWeeklyTaskInterval = Clamped(interval, kWeeklyIntervalRange);
            // Interval 0 with Monday to Friday is how "&Every Weekday" is stored.
            if (mask == kEveryWeekdayMask && interval == 0) {
                State.DailyEveryWeekday = true;
                // Switches to Daily after SetWeekBoxes, so the weekly boxes still hold Monday to
                // Friday if the user turns to Weekly.
                ShowPattern(State, TPatternPage::Daily);
                State.SpinEditDailyDay = 1;
            }
            break;
        }
        case rtMonthly:
            ShowPattern(State, TPatternPage::Monthly);
            State.MonthlyNth = false;
            State.SpinEditMonthlyDayNum1 = Clamped(readInt("RPDayOfMonth"), kMonthDayRange);
            State.SpinEditMonthlyMonth1 = Clamped(readInt("RPInterval"), kMonthIntervalRange);
            break;
        case rtMonthNth:
            ShowPattern(State, TPatternPage::Monthly);
            State.MonthlyNth = true;
            // The instance and the month are stored as combo item indexes; an index the list lacks
            // loads as -1, no selection.
            State.ComboBoxMonthlyInstance =
                ItemIndexOrNone(readInt("RPInstance"), kInstanceList.size());
            State.ComboBoxMonthlyWeekMask = WeekMaskToIndex(readInt("RPDayOfWeekMask"), start);
            State.SpinEditMonthlyMonth2 = Clamped(readInt("RPInterval"), kMonthIntervalRange);
            break;
        case rtYearly:
            ShowPattern(State, TPatternPage::Yearly);
            State.YearlyNth = false;
            // RPMonthOfYear holds the 0-based combo index, as SaveRecurrence writes it, not a
            // month from 1 to 12.
            State.ComboBoxYearlyMonthNum1 =
                ItemIndexOrNone(readInt("RPMonthOfYear"), kMonthList.size());
            State.SpinEditYearlyDayNum = Clamped(readInt("RPDayOfMonth"), kMonthDayRange);
            break;
        case rtYearNth:
            ShowPattern(State, TPatternPage::Yearly);
            State.YearlyNth = true;
            State.ComboBoxYearlyWeekNum =
                ItemIndexOrNone(readInt("RPInstance"), kInstanceList.size());
            State.ComboBoxYearlyWeekMask = WeekMaskToIndex(readInt("RPDayOfWeekMask"), start);
            State.ComboBoxYearlyMonthNum2 =
                ItemIndexOrNone(readInt("RPMonthOfYear"), kMonthList.size());
            break;
        case rtOnce:
            ShowPattern(State, TPatternPage::Once);
            State.DateTimePickerOnce = Ini.ReadDate(Section, "RPOnceDate", Now());
            break;
        default:  // 4 and unknown types: the pattern stays as a new event has it
            break;
    }
}

// Writes the dates and the end type for every pattern, then only the keys of the selected pattern;
// keys left by an earlier pattern stay in the section, and LoadRecurrence skips them because it
// reads by type.
void SaveRecurrence(const TRecurrencePageState& State, TIniFile& Ini, const std::string& Section) {
    Ini.WriteDate(Section, "RPStartDate", State.DateTimePickerPatternStartDate);
    Ini.WriteDate(Section, "RPEndDate", State.DateTimePickerPatternEndDate);
    Ini.WriteInteger(Section, "RPEndType", State.EndBy ? etEndByDate : etNoEnd);

    auto write = [&](const char* key, int value) { Ini.WriteInteger(Section, key, value); };
    // Keyed on Pattern, the selected radio button, not on the page showing.
    switch (State.Pattern) {
        case TPatternPage::Once:
            write("RPRecurrenceType", rtOnce);
            Ini.WriteDate(Section, "RPOnceDate", State.DateTimePickerOnce);
            break;
        case TPatternPage::Daily:
            if (!State.DailyEveryWeekday) {
                write("RPRecurrenceType", rtDaily);
                write("RPInterval", State.SpinEditDailyDay);
                write("RPDayOfWeekMask", GetTodayWeekMask());
            } else {
                // Every weekday is stored as a weekly pattern with interval 0 and mask
                // kEveryWeekdayMask, the form LoadRecurrence turns back into Daily.
                write("RPRecurrenceType", rtWeekly);
                write("RPInterval", 0);
                write("RPDayOfWeekMask", kEveryWeekdayMask);
            }
            break;
        case TPatternPage::Weekly:
            write("RPRecurrenceType", rtWeekly);
            write("RPInterval", State.SpinEditWeeklyTaskInterval);
            write("RPDayOfWeekMask", WeekBoxesMask(State));
            break;
        case TPatternPage::Monthly:
            if (!State.MonthlyNth) {
                write("RPRecurrenceType", rtMonthly);
                write("RPInterval", State.SpinEditMonthlyMonth1);
                write("RPDayOfMonth", State.SpinEditMonthlyDayNum1);
            } else {
                write("RPRecurrenceType", rtMonthNth);
                write("RPInterval", State.SpinEditMonthlyMonth2);
                // Combo indexes are written as they stand, the form in which LoadRecurrence reads
                // them back.
                write("RPInstance", State.ComboBoxMonthlyInstance);
                write("RPDayOfWeekMask", WeekMaskOfIndex(State.ComboBoxMonthlyWeekMask));
            }
            break;
        case TPatternPage::Yearly:
            if (!State.YearlyNth) {
                write("RPRecurrenceType", rtYearly);
                write("RPMonthOfYear", State.ComboBoxYearlyMonthNum1);
                write("RPDayOfMonth", State.SpinEditYearlyDayNum);
            } else {
                write("RPRecurrenceType", rtYearNth);
                write("RPInstance", State.ComboBoxYearlyWeekNum);
                write("RPDayOfWeekMask", WeekMaskOfIndex(State.ComboBoxYearlyWeekMask));
                write("RPMonthOfYear", State.ComboBoxYearlyMonthNum2);
            }
            break;
    }
}

std::string RecurrenceInputError(const TRecurrencePageState& State) {
    // The one check: a weekly pattern, both shown and selected, with no day checked; an empty
    // result means the input is accepted.
    if (State.PageShowing == TPatternPage::Weekly && State.Pattern == TPatternPage::Weekly &&
        WeekBoxesMask(State) == 0)
        return kNoDayChecked;
    return std::string();
}
