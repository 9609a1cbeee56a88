// The event editor's recurrence page: its controls as a record, what they do to one another, the
// keys it reads and writes, and whether the engine runs what the page shows.
#include "desktop/RecurrencePage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "engine/IniRecurrenceUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "tests/support/FakeOs.h"

namespace {

// Describe indexes these by the TPatternPage value, so the order has to follow that enum; the
// expected strings show Daily first and Once last.
const char* const kPatternCaptions[] = {"&Daily", "&Weekly", "&Monthly", "&Yearly", "&Once"};
// Index i is box i of CheckBoxWeekly and bit i of a week mask, Sunday first: SetWeekBoxes(s, 2 +
// 32) ticks Monday and Friday, so Describe lists checked days in this Sunday-to-Saturday order and
// the expected strings do not depend on click order.
const char* const kDayCaptions[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

// Looks up a list item by a combo box index. Any index outside the list, such as -1 or one past
// the end, gives "(none)" instead of reading out of bounds; the "indexes no list has" case relies
// on this.
template <typename List>
std::string Item(const List& list, int index) {
    // The index is compared as an int after the size cast, so a negative index fails the first
    // test rather than wrapping to a huge unsigned value.
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : "(none)";
}

// Dates are always formatted with the United States settings, so expected text such as 12/16/2026
// is month/day/year whatever the process settings are.
std::string Us(TDateTime date) {
    return DateToStr(date, TFormatSettings::UnitedStates());
}

// The page as the user reads it: the selected pattern and its selected line with that line's
// controls, then the range. A notebook page other than the pattern's, and a hidden range group,
// are named too.
std::string Describe(const TRecurrencePageState& s) {
    // The caption comes from Pattern, the selected radio button, and not from PageShowing, the
    // notebook page. The page is named only in the bracket added below.
    std::string text = kPatternCaptions[static_cast<int>(s.Pattern)];
    text += ": ";
    switch (s.Pattern) {
        case TPatternPage::Daily:
            // The two radio lines of the daily page are told apart by DailyEveryWeekday alone; the
            // interval spin edit is shown only when that flag is false.
            text += s.DailyEveryWeekday
                        ? "&Every Weekday"
                        : "E&very " + std::to_string(s.SpinEditDailyDay) + " day(s)";
            break;
        case TPatternPage::Weekly:
            // The interval is printed even when no day box is ticked, so an empty weekly pattern
            // still describes itself with nothing after "on:".
            text += "Re&cur every " + std::to_string(s.SpinEditWeeklyTaskInterval) + " week(s) on:";
            for (int i = 0; i < 7; ++i)
                if (s.CheckBoxWeekly[i]) text += std::string(" ") + kDayCaptions[i];
            break;
        case TPatternPage::Monthly:
            // MonthlyNth picks the line. False gives "day N of every M months", and true gives the
            // instance and weekday combo items with the second interval spin edit. Each line reads
            // only its own controls.
            if (!s.MonthlyNth)
                text += "D&ay " + std::to_string(s.SpinEditMonthlyDayNum1) + " of every " +
                        std::to_string(s.SpinEditMonthlyMonth1) + " month(s)";
            else
                text += "Th&e " + Item(kInstanceList, s.ComboBoxMonthlyInstance) + " " +
                        Item(kWeekdayList, s.ComboBoxMonthlyWeekMask) + " of every " +
                        std::to_string(s.SpinEditMonthlyMonth2) + " month(s)";
            break;
        case TPatternPage::Yearly:
            // Same split as monthly. The day line reads the first month combo and the day spin
            // edit, and the nth line reads the week number, weekday and second month combos.
            if (!s.YearlyNth)
                text += "Every " + Item(kMonthList, s.ComboBoxYearlyMonthNum1) + " " +
                        std::to_string(s.SpinEditYearlyDayNum);
            else
                text += "The " + Item(kInstanceList, s.ComboBoxYearlyWeekNum) + " " +
                        Item(kWeekdayList, s.ComboBoxYearlyWeekMask) + " of " +
                        Item(kMonthList, s.ComboBoxYearlyMonthNum2);
            break;
        case TPatternPage::Once:
            // Once shows only its picker date. The range part after it normally disappears because
            // the Once click hides the range group.
            text += Us(s.DateTimePickerOnce);
            break;
    }
    // Any notebook page that differs from the selected pattern is appended, for example " [page
    // &Monthly]" after a program-made selection in ChoosingAPattern.
    if (s.PageShowing != s.Pattern)
        text += std::string(" [page ") + kPatternCaptions[static_cast<int>(s.PageShowing)] + "]";
    // A hidden range returns early, so neither start nor end date appears.
    if (!s.RangeVisible) return text + "; range hidden";
    text += "; from " + Us(s.DateTimePickerPatternStartDate);
    // The end date is shown only when the end-by radio is chosen; otherwise only the start date
    // is.
    if (s.EndBy) text += " to " + Us(s.DateTimePickerPatternEndDate);
    return text;
}

// A user's click on a radio button: it becomes the selected one of its group, then the page's
// click handler runs.
void Click(TRecurrencePageState& s, int tag) {
    // The page's click handler runs only when SelectRadioButton returns true. The true argument
    // marks the click as the user's, in contrast with the false passed for program-made selections
    // in ChoosingAPattern.
    if (SelectRadioButton(s, tag)) PatternRadioClick(s, tag, true);
}

// The user sets a spin edit or picks a list item: its line gets selected.
void Set(TRecurrencePageState& s, int& control, int tag, int value) {
    // The line is selected first and the value is written last, so whatever the selection does to
    // the page's controls cannot overwrite the value under test.
    PatternLineControlUsed(s, tag);
    control = value;
}

// Each test runs with United States date settings and a fake clock. The ScopedOs member routes the
// platform calls to that fake for the test's lifetime.
class RecurrencePage : public ::testing::Test {
  protected:
    void SetUp() override {
        // Dates written into RP*Date keys and parsed back follow these settings; TearDown restores
        // them so later tests see the defaults.
        SetFormatSettings(TFormatSettings::UnitedStates());
        // Today's date drives every default: day 16, month index 11 (December) and week mask 8,
        // the Wednesday bit, where Sunday is 1 and each later day doubles.
        fake.now = EncodeDate(2026, 12, 16) + EncodeTime(10, 33, 5, 0);  // a Wednesday
    }
    void TearDown() override { ResetFormatSettings(); }

    // The page as the editor shows it for a new event today.
    static TRecurrencePageState Shown() {
        // A new event's page comes from the fresh state and then the date defaults for today, in
        // that order, as DefaultsOfTheDay also calls them.
        TRecurrencePageState s = NewRecurrencePageState(Date());
        SetRecurrenceDateDefaults(s, Date());
        return s;
    }

    // The event section's lines, as "key=value" separated by blanks.
    static std::string Lines(const TIniFile& ini) {
        // Joining the lines with single blanks keeps key order visible, so a test can check both
        // which keys are written and where they land in the section.
        std::string text;
        for (const std::string& line : ini.ReadSectionValues("Action1"))
            text += (text.empty() ? "" : " ") + line;
        return text;
    }
    // Saving on top of the "before" text keeps existing keys in place and appends new ones at the
    // end. KeysOfAnotherPattern shows Title and RPRecurrenceType staying first.
    static std::string Saved(const TRecurrencePageState& s, const std::string& before = "") {
        TIniFile ini;
        ini.SetText(before);
        SaveRecurrence(s, ini, "Action1");
        return Lines(ini);
    }
    // The keys are loaded over today's shown page, so any key that is missing keeps today's
    // default. The "no keys at all" case therefore still shows 12/16/2026.
    static TRecurrencePageState Loaded(const std::string& keys) {
        TIniFile ini;
        ini.SetText("[Action1]\r\n" + keys);
        TRecurrencePageState s = Shown();
        LoadRecurrence(s, ini, "Action1");
        return s;
    }

    // Declared before scoped, the fake is built first and destroyed last, so the ScopedOs never
    // points at a destroyed fake.
    test::FakeOs fake;
    os::ScopedOs scoped{fake};
};

// The untouched page saves daily every 1 day with start and end both today, end type 0, and mask
// 8, which is today's Wednesday bit.
TEST_F(RecurrencePage, NewEventSavedAtOnceIsDailyFromToday) {
    const TRecurrencePageState s = Shown();
    EXPECT_EQ(Describe(s), "&Daily: E&very 1 day(s); from 12/16/2026");
    EXPECT_EQ(Saved(s),
              "RPStartDate=12/16/2026 RPEndDate=12/16/2026 RPEndType=0 RPRecurrenceType=0 "
              "RPInterval=1 RPDayOfWeekMask=8");
}

// Defaults are checked on a Tuesday and on a Sunday that is also the last day of a month. weekDay
// runs 1 (Sunday) to 7, and monthIndex counts from 0 for January.
TEST_F(RecurrencePage, DefaultsOfTheDay) {
    struct Case {
        TDateTime today;
        int weekDay;
        int dayOfMonth;
        int monthIndex;
    };
    for (const Case& c : {Case{EncodeDate(2026, 12, 15), 3, 15, 11},   // a Tuesday
                          Case{EncodeDate(2027, 1, 31), 1, 31, 0}}) {  // a Sunday
        SCOPED_TRACE(Us(c.today));
        TRecurrencePageState s = NewRecurrencePageState(c.today);
        // Ticking all seven boxes first proves that the date defaults clear the other days: a
        // Tuesday ends with mask 1 << 2 = 4 and a Sunday with 1.
        SetWeekBoxes(s, 127);
        SetRecurrenceDateDefaults(s, c.today);
        EXPECT_EQ(WeekBoxesMask(s), 1 << (c.weekDay - 1));
        EXPECT_EQ(s.SpinEditMonthlyDayNum1, c.dayOfMonth);
        EXPECT_EQ(s.SpinEditYearlyDayNum, c.dayOfMonth);
        EXPECT_EQ(s.ComboBoxYearlyMonthNum1, c.monthIndex);
    }
}

// Each pattern and line, set up as a user does it, writes the range keys and its own keys only;
// read back, it shows and saves the same.
TEST_F(RecurrencePage, SavesEachPatternsKeysAndReadsThemBack) {
    struct Case {
        std::function<void(TRecurrencePageState&)> user;
        std::string shows;
        std::string saves;  // after the start and end dates
    };
    // Worked keys from the cases below. Every weekday saves type 1 with interval 0 and mask 62
    // (Monday to Friday), the same type that weekly uses. The monthly last-weekend line saves
    // instance 4 and mask 65 (Sunday plus Saturday), and month combo index 7 saves
    // RPMonthOfYear=7. The yearly cases never click the Nth radio; Set selects the line through
    // its control.
    const std::vector<Case> cases = {
        {[](TRecurrencePageState& s) { Set(s, s.SpinEditDailyDay, tagSpinEditDailyDay, 3); },
         "&Daily: E&very 3 day(s); from 12/16/2026",
         "RPEndType=0 RPRecurrenceType=0 RPInterval=3 RPDayOfWeekMask=8"},
        {[](TRecurrencePageState& s) { Click(s, tagRadioButtonDailyEveryWeekday); },
         "&Daily: &Every Weekday; from 12/16/2026",
         "RPEndType=0 RPRecurrenceType=1 RPInterval=0 RPDayOfWeekMask=62"},
        {[](TRecurrencePageState& s) {
             Click(s, tagRadioButtonWeekly);
             Set(s, s.SpinEditWeeklyTaskInterval, tagSpinEditWeeklyTaskInterval, 2);
             SetWeekBoxes(s, 2 + 32);
         },
         "&Weekly: Re&cur every 2 week(s) on: Monday Friday; from 12/16/2026",
         "RPEndType=0 RPRecurrenceType=1 RPInterval=2 RPDayOfWeekMask=34"},
        {[](TRecurrencePageState& s) {
             Click(s, tagRadioButtonMonthly);
             Set(s, s.SpinEditMonthlyMonth1, tagSpinEditMonthlyMonth1, 2);
             Set(s, s.SpinEditMonthlyDayNum1, tagSpinEditMonthlyDayNum1, 31);
         },
         "&Monthly: D&ay 31 of every 2 month(s); from 12/16/2026",
         "RPEndType=0 RPRecurrenceType=2 RPInterval=2 RPDayOfMonth=31"},
        {[](TRecurrencePageState& s) {
             Click(s, tagRadioButtonMonthly);
             Set(s, s.ComboBoxMonthlyInstance, tagComboBoxMonthlyInstance, 4);
             Set(s, s.ComboBoxMonthlyWeekMask, tagComboBoxMonthlyWeekMask, 2);
             Set(s, s.SpinEditMonthlyMonth2, tagSpinEditMonthlyMonth2, 2);
         },
         "&Monthly: Th&e last Weekend day of every 2 month(s); from 12/16/2026",
         "RPEndType=0 RPRecurrenceType=3 RPInterval=2 RPInstance=4 RPDayOfWeekMask=65"},
        {[](TRecurrencePageState& s) {
             Click(s, tagRadioButtonYearly);
             Set(s, s.ComboBoxYearlyMonthNum1, tagComboBoxYearlyMonthNum1, 7);
             Set(s, s.SpinEditYearlyDayNum, tagSpinEditYearlyDayNum, 31);
         },
         "&Yearly: Every Auguest 31; from 12/16/2026",
         "RPEndType=0 RPRecurrenceType=5 RPMonthOfYear=7 RPDayOfMonth=31"},
        {[](TRecurrencePageState& s) {
             Click(s, tagRadioButtonYearly);
             Set(s, s.ComboBoxYearlyWeekNum, tagComboBoxYearlyWeekNum, 1);
             Set(s, s.ComboBoxYearlyWeekMask, tagComboBoxYearlyWeekMask, 4);
             Set(s, s.ComboBoxYearlyMonthNum2, tagComboBoxYearlyMonthNum2, 1);
         },
         "&Yearly: The second Monday of February; from 12/16/2026",
         "RPEndType=0 RPRecurrenceType=6 RPInstance=1 RPDayOfWeekMask=2 RPMonthOfYear=1"},
        {[](TRecurrencePageState& s) {
             Click(s, tagRadioButtonOnce);
             s.DateTimePickerOnce = EncodeDate(2027, 3, 10);
         },
         "&Once: 3/10/2027; range hidden", "RPEndType=0 RPRecurrenceType=7 RPOnceDate=3/10/2027"},
        {[](TRecurrencePageState& s) {
             Click(s, tagRadioButtonEndDate);
             s.DateTimePickerPatternEndDate = EncodeDate(2027, 6, 30);
         },
         "&Daily: E&very 1 day(s); from 12/16/2026 to 6/30/2027",
         "RPEndType=2 RPRecurrenceType=0 RPInterval=1 RPDayOfWeekMask=8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        TRecurrencePageState s = Shown();
        c.user(s);
        EXPECT_EQ(Describe(s), c.shows);
        const std::string saved = Saved(s);
        // Only the end-date case switches EndBy on. Every other pattern still writes RPEndDate,
        // using today's default end date.
        const std::string end = s.EndBy ? "6/30/2027" : "12/16/2026";
        EXPECT_EQ(saved, "RPStartDate=12/16/2026 RPEndDate=" + end + " " + c.saves);

        // Reopened, it shows the same (the range group shows for every loaded pattern) and
        // saves the same.
        TIniFile ini;
        // A section holding only its header gives the load nothing left over from an earlier save.
        ini.SetText("[Action1]\r\n");
        SaveRecurrence(s, ini, "Action1");
        TRecurrencePageState reopened = Shown();
        LoadRecurrence(reopened, ini, "Action1");
        // Loading shows the range group for every pattern, including Once, so the original is made
        // to match before the descriptions are compared.
        s.RangeVisible = true;
        EXPECT_EQ(Describe(reopened), Describe(s));
        EXPECT_EQ(Saved(reopened), saved);
    }
}

// Saving daily over a stored yearly-nth section overwrites RPRecurrenceType and RPDayOfWeekMask
// (65 becomes 8), because daily writes a mask too. RPInstance, RPMonthOfYear and RPOnceDate stay
// as they were, and the range and interval keys are appended after them.
TEST_F(RecurrencePage, KeysOfAnotherPatternStayInTheSection) {
    TRecurrencePageState s = Shown();
    Set(s, s.SpinEditDailyDay, tagSpinEditDailyDay, 2);
    EXPECT_EQ(Saved(s,
                    "[Action1]\r\nTitle=Backup\r\nRPRecurrenceType=6\r\nRPInstance=4\r\n"
                    "RPDayOfWeekMask=65\r\nRPMonthOfYear=11\r\nRPOnceDate=1/1/2027\r\n"),
              "Title=Backup RPRecurrenceType=0 RPInstance=4 RPDayOfWeekMask=8 RPMonthOfYear=11 "
              "RPOnceDate=1/1/2027 RPStartDate=12/16/2026 RPEndDate=12/16/2026 RPEndType=0 "
              "RPInterval=2");
}

TEST_F(RecurrencePage, LoadsStoredEvents) {
    // The start date is a Wednesday, so any mask with no list item reloads as mask 8.
    const std::string range = "RPStartDate=1/6/2027\r\nRPEndDate=2/26/2027\r\n";  // a Wednesday
    const std::string rangeSaved = "RPStartDate=1/6/2027 RPEndDate=2/26/2027 ";
    struct Case {
        std::string what, keys, shows, saves;
    };
    // What loading corrects, read from the expected saves below. Interval 0 with mask 62 means
    // every weekday, while interval 1 means weekly. Types 4 and 9 fall back to daily every 1 day
    // and drop RPInterval=5. End type 1 saves as 0. Interval 400 becomes 366, day 32 becomes 31,
    // and interval 0 becomes 1. A missing instance becomes 1 (the second). RPInstance=5 saves back
    // as -1, and RPMonthOfYear=-1 stays -1.
    const std::vector<Case> cases = {
        {"every weekday", range + "RPRecurrenceType=1\r\nRPInterval=0\r\nRPDayOfWeekMask=62\r\n",
         "&Daily: &Every Weekday; from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=1 RPInterval=0 RPDayOfWeekMask=62"},
        {"Monday to Friday every week",
         range + "RPRecurrenceType=1\r\nRPInterval=1\r\nRPDayOfWeekMask=62\r\n",
         "&Weekly: Re&cur every 1 week(s) on: Monday Tuesday Wednesday Thursday Friday; from "
         "1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=1 RPInterval=1 RPDayOfWeekMask=62"},
        {"type 4", range + "RPRecurrenceType=4\r\nRPInterval=5\r\n",
         "&Daily: E&very 1 day(s); from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=0 RPInterval=1 RPDayOfWeekMask=8"},
        {"type 9", range + "RPRecurrenceType=9\r\n", "&Daily: E&very 1 day(s); from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=0 RPInterval=1 RPDayOfWeekMask=8"},
        {"nth weekday of a mask not in the list",
         range + "RPRecurrenceType=3\r\nRPInterval=2\r\nRPInstance=2\r\nRPDayOfWeekMask=3\r\n",
         "&Monthly: Th&e third Wednesday  of every 2 month(s); from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=3 RPInterval=2 RPInstance=2 RPDayOfWeekMask=8"},
        {"monthly nth without instance", range + "RPRecurrenceType=3\r\nRPDayOfWeekMask=127\r\n",
         "&Monthly: Th&e second Day of every 1 month(s); from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=3 RPInterval=1 RPInstance=1 "
                      "RPDayOfWeekMask=127"},
        {"yearly without instance and month", range + "RPRecurrenceType=6\r\nRPDayOfWeekMask=2\r\n",
         "&Yearly: The second Monday of February; from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=6 RPInstance=1 RPDayOfWeekMask=2 "
                      "RPMonthOfYear=1"},
        {"yearly without month and day", range + "RPRecurrenceType=5\r\n",
         "&Yearly: Every February 1; from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=5 RPMonthOfYear=1 RPDayOfMonth=1"},
        {"end type 1", range + "RPEndType=1\r\nRPRecurrenceType=0\r\nRPInterval=2\r\n",
         "&Daily: E&very 2 day(s); from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=0 RPInterval=2 RPDayOfWeekMask=8"},
        {"end by", range + "RPEndType=2\r\nRPRecurrenceType=0\r\n",
         "&Daily: E&very 1 day(s); from 1/6/2027 to 2/26/2027",
         rangeSaved + "RPEndType=2 RPRecurrenceType=0 RPInterval=1 RPDayOfWeekMask=8"},
        {"once", range + "RPRecurrenceType=7\r\nRPOnceDate=3/10/2027\r\n",
         "&Once: 3/10/2027; from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=7 RPOnceDate=3/10/2027"},
        {"values beyond the spin ranges", range + "RPRecurrenceType=0\r\nRPInterval=400\r\n",
         "&Daily: E&very 366 day(s); from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=0 RPInterval=366 RPDayOfWeekMask=8"},
        {"values beyond the spin ranges",
         range + "RPRecurrenceType=2\r\nRPInterval=0\r\nRPDayOfMonth=32\r\n",
         "&Monthly: D&ay 31 of every 1 month(s); from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=2 RPInterval=1 RPDayOfMonth=31"},
        {"indexes no list has",
         range + "RPRecurrenceType=6\r\nRPInstance=5\r\nRPDayOfWeekMask=2\r\nRPMonthOfYear=-1\r\n",
         "&Yearly: The (none) Monday of (none); from 1/6/2027",
         rangeSaved + "RPEndType=0 RPRecurrenceType=6 RPInstance=-1 RPDayOfWeekMask=2 "
                      "RPMonthOfYear=-1"},
        {"no keys at all", "", "&Daily: E&very 1 day(s); from 12/16/2026",
         "RPStartDate=12/16/2026 RPEndDate=12/16/2026 RPEndType=0 RPRecurrenceType=0 "
         "RPInterval=1 RPDayOfWeekMask=8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each stored section is loaded over today's page and then saved fresh, so the saves show
        // the keys the page would write after a round trip.
        const TRecurrencePageState s = Loaded(c.keys);
        EXPECT_EQ(Describe(s), c.shows);
        EXPECT_EQ(Saved(s), c.saves);
    }
}

// Pattern switches as a user makes them, and one program-made selection, all on a single page
// state so that each step starts from the previous one.
TEST_F(RecurrencePage, ChoosingAPattern) {
    TRecurrencePageState s = Shown();
    Click(s, tagRadioButtonWeekly);
    // 2 + 8 ticks Monday and Wednesday.
    SetWeekBoxes(s, 2 + 8);
    EXPECT_EQ(Describe(s), "&Weekly: Re&cur every 1 week(s) on: Monday Wednesday; from 12/16/2026");

    // Back to daily: the interval starts again at 1; the weekday boxes stay as they were. A click
    // on the pattern already chosen changes nothing.
    s.SpinEditDailyDay = 9;
    Click(s, tagRadioButtonDaily);
    EXPECT_EQ(Describe(s), "&Daily: E&very 1 day(s); from 12/16/2026");
    EXPECT_EQ(WeekBoxesMask(s), 2 + 8);
    s.SpinEditDailyDay = 9;
    Click(s, tagRadioButtonDaily);
    EXPECT_EQ(s.SpinEditDailyDay, 9);
    s.SpinEditDailyDay = 9;
    // Choosing the other daily radio resets the daily interval to 1 even though Daily stays the
    // pattern.
    Click(s, tagRadioButtonDailyEveryWeekday);
    EXPECT_EQ(s.SpinEditDailyDay, 1);

    // "&Once" hides the range; any other pattern shows it again.
    Click(s, tagRadioButtonOnce);
    EXPECT_EQ(Describe(s), "&Once: 12/16/2026; range hidden");
    // The monthly day line shows 16, today's date default, and the range group is visible again
    // after Once hid it.
    Click(s, tagRadioButtonMonthly);
    EXPECT_EQ(Describe(s), "&Monthly: D&ay 16 of every 1 month(s); from 12/16/2026");

    // Selected by the program (loading, a line's control), a radio button does nothing.
    s.Pattern = TPatternPage::Once;
    PatternRadioClick(s, tagRadioButtonOnce, false);
    s.Pattern = TPatternPage::Daily;
    s.SpinEditDailyDay = 9;
    PatternRadioClick(s, tagRadioButtonDaily, false);
    // Every Weekday is still selected from the radio click above, and the page bracket appears
    // because PageShowing was left on Monthly.
    EXPECT_EQ(Describe(s), "&Daily: &Every Weekday [page &Monthly]; from 12/16/2026");
    EXPECT_EQ(s.SpinEditDailyDay, 9);
}

// The line numbers returned here are the RPRecurrenceType values the lines save: 0 daily interval,
// 1 weekly, 2 and 3 monthly, 5 and 6 yearly. Check boxes, radio buttons, tag 0 and unknown tags
// give -1.
TEST_F(RecurrencePage, ALinesControlsSelectItsLine) {
    struct Case {
        int tag;
        int type;  // the line selected, -1 none
    };
    const Case cases[] = {
        {tagSpinEditDailyDay, 0},
        {tagSpinEditWeeklyTaskInterval, 1},
        {tagSpinEditMonthlyDayNum1, 2},
        {tagSpinEditMonthlyMonth1, 2},
        {tagSpinEditMonthlyMonth2, 3},
        {tagComboBoxMonthlyInstance, 3},
        {tagComboBoxMonthlyWeekMask, 3},
        {tagSpinEditYearlyDayNum, 5},
        {tagComboBoxYearlyMonthNum1, 5},
        {tagComboBoxYearlyMonthNum2, 6},
        {tagComboBoxYearlyWeekNum, 6},
        {tagComboBoxYearlyWeekMask, 6},
        {0, -1},
        {tagCheckBoxWeeklySunday, -1},
        {tagRadioButtonDaily, -1},
        {tagRadioButtonMonthlyNth, -1},
        {tagRadioButtonEndDate, -1},
        {999, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(PatternOptionOfTag(c.tag), c.type);
    }

    // Each line from the other line of its page.
    struct Select {
        TPatternPage page;
        int type;
        std::string shows;
    };
    // Each case starts with the page's other line selected (every weekday, monthly nth, yearly
    // nth). Types 4 and 7 belong to no line, so the monthly and yearly nth lines stay selected for
    // them. No case shows a page bracket, so selecting a line also brings its pattern's page
    // forward.
    const Select selects[] = {
        {TPatternPage::Weekly, 0, "&Daily: E&very 1 day(s)"},
        {TPatternPage::Weekly, 1, "&Weekly: Re&cur every 1 week(s) on: Wednesday"},
        {TPatternPage::Monthly, 2, "&Monthly: D&ay 16 of every 1 month(s)"},
        {TPatternPage::Monthly, 3, "&Monthly: Th&e first Day of every 1 month(s)"},
        {TPatternPage::Yearly, 5, "&Yearly: Every December 16"},
        {TPatternPage::Yearly, 6, "&Yearly: The first Day of January"},
        {TPatternPage::Monthly, 4, "&Monthly: Th&e first Day of every 1 month(s)"},
        {TPatternPage::Yearly, 7, "&Yearly: The first Day of January"},
    };
    for (const Select& c : selects) {
        SCOPED_TRACE(c.type);
        TRecurrencePageState s = Shown();
        s.Pattern = s.PageShowing = c.page;
        s.DailyEveryWeekday = true;
        // Monthly and yearly use the Nth flags; daily uses DailyEveryWeekday, set above.
        s.MonthlyNth = c.type != 3;
        s.YearlyNth = c.type != 6;
        SelectPatternOption(s, c.type);
        EXPECT_EQ(Describe(s), c.shows + "; from 12/16/2026");
    }
}

// List indexes: 0 is all days (127), 1 is weekdays (62), 2 is weekend (65), and 3 to 9 are Sunday
// (1) to Saturday (64). A mask with no item, including 0, -1 or one with a bit above Saturday,
// maps to the date's own weekday. For example, 3 on a Wednesday gives index 6, which saves as 8.
TEST_F(RecurrencePage, WeekMaskToIndex) {
    const TDateTime wednesday = EncodeDate(2027, 1, 6), saturday = EncodeDate(2027, 1, 9);
    struct Case {
        int mask;
        TDateTime date;
        int index;
        int saved;  // the mask the index stands for
    };
    const Case cases[] = {
        {127, saturday, 0, 127},
        {62, saturday, 1, 62},
        {65, saturday, 2, 65},
        {1, saturday, 3, 1},
        {2, saturday, 4, 2},
        {8, saturday, 6, 8},
        {64, wednesday, 9, 64},
        // Masks the list has no item for: the date's weekday.
        {3, wednesday, 6, 8},
        {0, saturday, 9, 64},
        {128 + 2, saturday, 9, 64},
        {-1, wednesday, 6, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(WeekMaskToIndex(c.mask, c.date), c.index);
        EXPECT_EQ(WeekMaskOfIndex(c.index), c.saved);
    }
    // Indexes outside 0..9 stand for no day and save as mask 0.
    EXPECT_EQ(WeekMaskOfIndex(-1), 0);
    EXPECT_EQ(WeekMaskOfIndex(10), 0);
}

// Empty week boxes are an error only while the weekly pattern is selected. Both the daily page
// before and the monthly page after accept the same empty boxes.
TEST_F(RecurrencePage, AWeeklyPatternNeedsADay) {
    TRecurrencePageState s = Shown();
    SetWeekBoxes(s, 0);
    EXPECT_EQ(RecurrenceInputError(s), "") << "the daily page shows";
    Click(s, tagRadioButtonWeekly);
    EXPECT_EQ(RecurrenceInputError(s), "At least one day should be checked.");
    SetWeekBoxes(s, 64);
    EXPECT_EQ(RecurrenceInputError(s), "");
    SetWeekBoxes(s, 0);
    Click(s, tagRadioButtonMonthly);
    EXPECT_EQ(RecurrenceInputError(s), "");
}

// --- What the engine makes of a saved event --------------------------------------------------

struct CalendarDay {
    // Value keeps the date itself, so whole-day differences can be taken by subtracting values.
    TDateTime value;
    int y, m, d;
    int weekDay;      // 1 Sunday .. 7 Saturday
    int monthLength;  // days in the month
};

// Brace order fills weekDay from DayOfWeek. The year, month, day and month length are filled after
// DecodeDate has run.
CalendarDay DayAt(TDateTime value) {
    CalendarDay day{value, 0, 0, 0, DayOfWeek(value), 0};
    DecodeDate(value, day.y, day.m, day.d);
    day.monthLength = DaysInAMonth(day.y, day.m);
    return day;
}

// The day of the month that the instance (0 first .. 3 fourth, 4 last) picks among the days of
// the mask in the day's month, found by listing them; 0 when there is none.
int NthDayOf(const CalendarDay& of, int instance, int mask) {
    // The mask test below shifts by weekDay - 1, so a Saturday (7) reads bit 6 (64). Mask 65
    // therefore collects every Sunday and Saturday of the month.
    std::vector<int> days;
    for (int d = 1; d <= of.monthLength; ++d)
        if (mask >> (DayOfWeek(EncodeDate(of.y, of.m, d)) - 1) & 1) days.push_back(d);
    if (days.empty()) return 0;
    // For instance 4 the last listed day is taken, whatever the count; for example, the last
    // Friday of November 2027.
    if (instance == 4) return days.back();
    // An instance past the list end returns 0, which matches no day, so no day of that month
    // falls.
    return instance < static_cast<int>(days.size()) ? days[instance] : 0;
}

// For every pattern and line, set up on the page as a user does it and saved by the page, the
// engine's answer for each day of two years is the day the page's words name.
TEST_F(RecurrencePage, TheEngineRunsWhatThePageShows) {
    const TDateTime jan1 = EncodeDate(2027, 1, 1);
    struct Case {
        std::function<void(TRecurrencePageState&)> user;
        std::string shows;
        std::function<bool(const CalendarDay& day, const CalendarDay& start)> falls;
    };
    // Returns a setter, so a case can put the start date first and then act as the user would.
    auto start = [](int y, int m, int d) {
        return [=](TRecurrencePageState& s) {
            s.DateTimePickerPatternStartDate = EncodeDate(y, m, d);
        };
    };
    // Counts calendar months, not days: any March day is 2 months from any January start, so every
    // 2 months from 1/15 means January, March, May and so on.
    auto months = [](const CalendarDay& day, const CalendarDay& from) {
        return (day.y - from.y) * 12 + day.m - from.m;
    };
    // Whole days and weeks from the start date.
    auto days = [](const CalendarDay& day, const CalendarDay& from) {
        return static_cast<int>(day.value - from.value);
    };
    // Day d, or the month's last day when the month is shorter: day 31 falls on 2/28/2027, on
    // 2/29/2028 and on 4/30.
    auto dayOrLast = [](const CalendarDay& day, int d) {
        return day.d == (d < day.monthLength ? d : day.monthLength);
    };
    const std::vector<Case> cases = {
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 5)(s);
             Set(s, s.SpinEditDailyDay, tagSpinEditDailyDay, 3);
         },
         "&Daily: E&very 3 day(s); from 1/5/2027",
         [&](const CalendarDay& d, const CalendarDay& from) { return days(d, from) % 3 == 0; }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 5)(s);
             Click(s, tagRadioButtonEndDate);
             s.DateTimePickerPatternEndDate = EncodeDate(2027, 6, 30);
         },
         "&Daily: E&very 1 day(s); from 1/5/2027 to 6/30/2027",
         [](const CalendarDay& d, const CalendarDay&) {
             return d.value <= EncodeDate(2027, 6, 30);
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonDailyEveryWeekday);
         },
         "&Daily: &Every Weekday; from 1/1/2027",
         [](const CalendarDay& d, const CalendarDay&) { return d.weekDay >= 2 && d.weekDay <= 6; }},
        // Weeks are blocks of seven days from the start date.
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 6)(s);
             Click(s, tagRadioButtonWeekly);
             Set(s, s.SpinEditWeeklyTaskInterval, tagSpinEditWeeklyTaskInterval, 2);
             SetWeekBoxes(s, 2 + 32);
         },
         "&Weekly: Re&cur every 2 week(s) on: Monday Friday; from 1/6/2027",
         [&](const CalendarDay& d, const CalendarDay& from) {
             // Weeks are counted in 7-day blocks from the Wednesday start. Monday 1/11 is 5 days
             // in (block 0) and falls; Monday 1/18 is 12 days in (block 1) and does not.
             return (d.weekDay == 2 || d.weekDay == 6) && days(d, from) / 7 % 2 == 0;
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 6)(s);
             Click(s, tagRadioButtonWeekly);
             SetWeekBoxes(s, 1 + 64);
             Click(s, tagRadioButtonEndDate);
             s.DateTimePickerPatternEndDate = EncodeDate(2028, 3, 4);
         },
         "&Weekly: Re&cur every 1 week(s) on: Sunday Saturday; from 1/6/2027 to 3/4/2028",
         [](const CalendarDay& d, const CalendarDay&) {
             return (d.weekDay == 1 || d.weekDay == 7) && d.value <= EncodeDate(2028, 3, 4);
         }},
        // Months are calendar months from the start date's month, whatever day it starts on.
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 15)(s);
             Click(s, tagRadioButtonMonthly);
             Set(s, s.SpinEditMonthlyDayNum1, tagSpinEditMonthlyDayNum1, 15);
             Set(s, s.SpinEditMonthlyMonth1, tagSpinEditMonthlyMonth1, 2);
         },
         "&Monthly: D&ay 15 of every 2 month(s); from 1/15/2027",
         [&](const CalendarDay& d, const CalendarDay& from) {
             return d.d == 15 && months(d, from) % 2 == 0;
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 31)(s);
             Click(s, tagRadioButtonMonthly);
             Set(s, s.SpinEditMonthlyDayNum1, tagSpinEditMonthlyDayNum1, 31);
             Set(s, s.SpinEditMonthlyMonth1, tagSpinEditMonthlyMonth1, 2);
         },
         "&Monthly: D&ay 31 of every 2 month(s); from 1/31/2027",
         [&](const CalendarDay& d, const CalendarDay& from) {
             return dayOrLast(d, 31) && months(d, from) % 2 == 0;
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 20)(s);
             Click(s, tagRadioButtonMonthly);
             Set(s, s.ComboBoxMonthlyInstance, tagComboBoxMonthlyInstance, 0);
             Set(s, s.ComboBoxMonthlyWeekMask, tagComboBoxMonthlyWeekMask, 4);
             Set(s, s.SpinEditMonthlyMonth2, tagSpinEditMonthlyMonth2, 2);
         },
         "&Monthly: Th&e first Monday of every 2 month(s); from 1/20/2027",
         [&](const CalendarDay& d, const CalendarDay& from) {
             // The first Monday of January 2027, 1/4, is before the 1/20 start, so the line at
             // 1028 excludes it and the first expected day is the first Monday of March.
             return months(d, from) % 2 == 0 && d.d == NthDayOf(d, 0, 2);
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonMonthly);
             Set(s, s.SpinEditMonthlyDayNum1, tagSpinEditMonthlyDayNum1, 31);
         },
         "&Monthly: D&ay 31 of every 1 month(s); from 1/1/2027",
         [&](const CalendarDay& d, const CalendarDay&) { return dayOrLast(d, 31); }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonMonthly);
             Set(s, s.SpinEditMonthlyDayNum1, tagSpinEditMonthlyDayNum1, 20);
             Set(s, s.SpinEditMonthlyMonth1, tagSpinEditMonthlyMonth1, 3);
         },
         "&Monthly: D&ay 20 of every 3 month(s); from 1/1/2027",
         [&](const CalendarDay& d, const CalendarDay& from) {
             return d.d == 20 && months(d, from) % 3 == 0;
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 11)(s);
             Click(s, tagRadioButtonMonthly);
             Set(s, s.ComboBoxMonthlyInstance, tagComboBoxMonthlyInstance, 4);
             Set(s, s.ComboBoxMonthlyWeekMask, tagComboBoxMonthlyWeekMask, 2);
             Set(s, s.SpinEditMonthlyMonth2, tagSpinEditMonthlyMonth2, 2);
         },
         "&Monthly: Th&e last Weekend day of every 2 month(s); from 1/11/2027",
         [&](const CalendarDay& d, const CalendarDay& from) {
             // Combo index 2 saves mask 65, so the last weekend day is the later of the month's
             // last Saturday and last Sunday.
             return months(d, from) % 2 == 0 && d.d == NthDayOf(d, 4, 65);
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonMonthly);
             Set(s, s.ComboBoxMonthlyInstance, tagComboBoxMonthlyInstance, 2);
             Set(s, s.ComboBoxMonthlyWeekMask, tagComboBoxMonthlyWeekMask, 1);
         },
         "&Monthly: Th&e third Weekday of every 1 month(s); from 1/1/2027",
         [&](const CalendarDay& d, const CalendarDay&) { return d.d == NthDayOf(d, 2, 62); }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonMonthly);
             Set(s, s.ComboBoxMonthlyInstance, tagComboBoxMonthlyInstance, 3);
             Set(s, s.ComboBoxMonthlyWeekMask, tagComboBoxMonthlyWeekMask, 8);
             Set(s, s.SpinEditMonthlyMonth2, tagSpinEditMonthlyMonth2, 4);
         },
         "&Monthly: Th&e fourth Friday  of every 4 month(s); from 1/1/2027",
         [&](const CalendarDay& d, const CalendarDay& from) {
             // Week combo index 8 is Friday (mask 32), and instance 3 is the fourth.
             return months(d, from) % 4 == 0 && d.d == NthDayOf(d, 3, 32);
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonYearly);
             Set(s, s.ComboBoxYearlyMonthNum1, tagComboBoxYearlyMonthNum1, 1);
             Set(s, s.SpinEditYearlyDayNum, tagSpinEditYearlyDayNum, 29);
         },
         "&Yearly: Every February 29; from 1/1/2027",
         [&](const CalendarDay& d, const CalendarDay&) { return d.m == 2 && dayOrLast(d, 29); }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonYearly);
             Set(s, s.ComboBoxYearlyMonthNum1, tagComboBoxYearlyMonthNum1, 7);
             Set(s, s.SpinEditYearlyDayNum, tagSpinEditYearlyDayNum, 15);
         },
         "&Yearly: Every Auguest 15; from 1/1/2027",
         [](const CalendarDay& d, const CalendarDay&) { return d.m == 8 && d.d == 15; }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonYearly);
             Click(s, tagRadioButtonYearlyNth);
             Set(s, s.ComboBoxYearlyWeekNum, tagComboBoxYearlyWeekNum, 4);
             Set(s, s.ComboBoxYearlyWeekMask, tagComboBoxYearlyWeekMask, 8);
             Set(s, s.ComboBoxYearlyMonthNum2, tagComboBoxYearlyMonthNum2, 10);
         },
         "&Yearly: The last Friday  of November; from 1/1/2027",
         [](const CalendarDay& d, const CalendarDay&) {
             // Instance 4 is last, mask index 8 is Friday, and month index 10 is November.
             return d.m == 11 && d.d == NthDayOf(d, 4, 32);
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonYearly);
             // The week number combo keeps its default, index 0 (first). Setting the mask and
             // month selects the nth line without the Nth radio being clicked.
             Set(s, s.ComboBoxYearlyWeekMask, tagComboBoxYearlyWeekMask, 2);
             Set(s, s.ComboBoxYearlyMonthNum2, tagComboBoxYearlyMonthNum2, 1);
         },
         "&Yearly: The first Weekend day of February; from 1/1/2027",
         [](const CalendarDay& d, const CalendarDay&) {
             return d.m == 2 && d.d == NthDayOf(d, 0, 65);
         }},
        {[&](TRecurrencePageState& s) {
             start(2027, 1, 1)(s);
             Click(s, tagRadioButtonOnce);
             s.DateTimePickerOnce = EncodeDate(2027, 3, 10);
         },
         "&Once: 3/10/2027; range hidden",
         [](const CalendarDay& d, const CalendarDay&) {
             return d.value == EncodeDate(2027, 3, 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        TRecurrencePageState s = Shown();
        c.user(s);
        ASSERT_EQ(Describe(s), c.shows);
        // An input error here would mean the case never reaches the engine as a valid pattern, so
        // the test stops rather than compare days.
        ASSERT_EQ(RecurrenceInputError(s), "");
        // A fresh file holds nothing but this case's keys.
        TIniFile ini;
        SaveRecurrence(s, ini, "Action1");
        const CalendarDay from = DayAt(s.DateTimePickerPatternStartDate);
        int matches = 0, mismatches = 0;
        // The scan stops after five mismatches, so one wrong rule reports a few days instead of
        // hundreds of failures.
        for (TDateTime d = jan1 - 10; d <= EncodeDate(2028, 12, 31) && mismatches < 5; d += 1) {
            const CalendarDay day = DayAt(d);
            // Days before the start date are never expected, whatever the pattern rule says, so
            // the engine must respect RPStartDate.
            const bool expected = d >= from.value && c.falls(day, from);
            const bool engine = IsDateInRecurrence(ini, "Action1", d);
            matches += engine;
            if (engine != expected) {
                ++mismatches;
                ADD_FAILURE() << Us(d) << ": engine " << engine << ", page " << expected;
            }
        }
        // At least one match is required, so a pattern that neither the engine nor the rule ever
        // fires cannot pass by agreeing on "never".
        EXPECT_GT(matches, 0);
    }
}

}  // namespace
