// Recurrence rules of event sections and the week-day mask helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "engine/IniRecurrenceUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "tests/support/FakeOs.h"

namespace {

// A fake OS with a trace viewer: every trace message sent is kept.
class TraceOs : public test::FakeOs {
  public:
    // False by default, so nothing is traced unless a test turns the viewer on.
    bool viewer = false;
    // Each kept message is the sent bytes without the final counted byte.
    std::vector<std::string> traces;

    // Only a window named "Debug Server" is found, and only while viewer is true; 0 means no
    // window was found.
    os::WindowHandle FindTopLevelWindow(const char*, const char* windowName) override {
        return viewer && windowName && std::string(windowName) == "Debug Server" ? 77 : 0;
    }
    // Accepts only the handle FindTopLevelWindow returns and non-empty data; other sends report
    // failure and keep nothing.
    bool SendCopyData(os::WindowHandle target, std::uintptr_t, const void* data,
                      std::uint32_t cbData) override {
        if (target != 77 || cbData == 0) return false;
        // cbData counts a final byte that is left out, so the stored text compares equal to the
        // expected strings in NthDayTraceLine.
        traces.emplace_back(static_cast<const char*>(data), cbData - 1);
        return true;
    }
};

TDateTime Day(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// A date as the editor writes it under United States settings.
std::string Us(TDateTime date) {
    // Under these settings the date reads month/day/year, for example 6/15/2023.
    return DateToStr(date, TFormatSettings::UnitedStates());
}
std::string Us(int y, int m, int d) {
    return Us(Day(y, m, d));
}

class Recurrence : public ::testing::Test {
  protected:
    // The dates written into the ini are in US form, so the same settings must be in force when
    // they are read back.
    void SetUp() override { SetFormatSettings(TFormatSettings::UnitedStates()); }
    // Restores the settings so later tests do not run under US formats.
    void TearDown() override { ResetFormatSettings(); }

    // The event section [Action1] holding the given key lines.
    static bool Matches(const std::string& keys, TDateTime d) {
        TIniFile ini;
        // [Options] carries its own RPRecurrenceType=4, a type that never matches, so results that
        // do match come from the [Action1] keys; the keys text must end in CRLF.
        ini.SetText("[Options]\r\nRPRecurrenceType=4\r\n[Action1]\r\n" + keys);
        return IsDateInRecurrence(ini, "Action1", d);
    }

    // Declared before scoped, so the fake is built before ScopedOs takes it and destroyed only
    // after ScopedOs is gone.
    TraceOs fake;
    os::ScopedOs scoped{fake};
};

TEST_F(Recurrence, EdgeCases) {
    struct Check {
        TDateTime d;
        bool expected;
    };
    struct Case {
        std::string what;
        std::string keys;
        std::vector<Check> checks;
    };
    // Every case below that appends this string starts on Wednesday 1 February 2023, so its weekly
    // counts and start checks are measured from that day.
    const std::string from1Feb23 = "RPStartDate=" + Us(2023, 2, 1) + "\r\n";
    // Key values as these cases use them: RPRecurrenceType 0 daily, 1 weekly, 2 monthly on a day,
    // 3 monthly on an nth week day, 5 yearly on a day, 6 yearly on an nth week day, 7 once.
    // RPInstance 0 to 3 picks the first to fourth match and 4 the last. RPMonthOfYear counts from
    // 0, so 1 is February. Mask bit weekDay-1 stands for a day, Sunday being 1, so 62 is Monday to
    // Friday and 34 is Monday plus Friday. A day past the month's end is clamped: day 31 matches
    // 29 February 2024.
    std::vector<Case> cases = {
        {"daily every 3 days from 1 March",
         "RPRecurrenceType=0\r\nRPInterval=3\r\nRPStartDate=" + Us(2023, 3, 1) + "\r\n",
         {{Day(2023, 3, 1), true},
          {Day(2023, 3, 2), false},
          {Day(2023, 3, 3), false},
          {Day(2023, 3, 4), true},
          {Day(2023, 3, 7), true},
          {Day(2023, 3, 31), true},
          {Day(2023, 2, 26), false}}},
        {"every weekday (interval 0, mask 62)",
         "RPRecurrenceType=1\r\nRPInterval=0\r\nRPDayOfWeekMask=62\r\n" + from1Feb23,
         {{Day(2023, 1, 31), false},  // Tuesday before the start
          {Day(2023, 2, 1), true},
          {Day(2023, 2, 3), true},
          {Day(2023, 2, 4), false},
          {Day(2023, 2, 5), false},
          {Day(2023, 2, 6), true},
          {Day(2023, 2, 13), true},
          {Day(2023, 12, 29), true}}},
        {"every 2 weeks on Monday and Friday from Wednesday 1 February 2023",
         "RPRecurrenceType=1\r\nRPInterval=2\r\nRPDayOfWeekMask=34\r\n" + from1Feb23,
         {{Day(2023, 2, 1), false},
          {Day(2023, 2, 3), true},
          {Day(2023, 2, 6), true},
          {Day(2023, 2, 7), false},
          {Day(2023, 2, 10), false},
          {Day(2023, 2, 13), false},
          {Day(2023, 2, 17), true},
          {Day(2023, 2, 20), true},
          {Day(2023, 3, 3), true},
          {Day(2023, 3, 6), true}}},
        {"weekly with a negative interval is the mask alone",
         "RPRecurrenceType=1\r\nRPInterval=-3\r\nRPDayOfWeekMask=2\r\n" + from1Feb23,
         {{Day(2023, 2, 6), true}, {Day(2023, 2, 13), true}, {Day(2023, 2, 14), false}}},
        // Months are calendar months from the start date's month.
        {"day 15 every 2 months from 15 January 2023",
         "RPRecurrenceType=2\r\nRPInterval=2\r\nRPDayOfMonth=15\r\nRPStartDate=" + Us(2023, 1, 15) +
             "\r\n",
         {{Day(2023, 1, 15), true},
          {Day(2023, 2, 15), false},
          {Day(2023, 3, 15), true},
          {Day(2023, 4, 15), false},
          {Day(2023, 3, 16), false},
          {Day(2023, 5, 15), true},
          {Day(2023, 6, 15), false},
          {Day(2023, 11, 15), true},
          {Day(2023, 12, 15), false},
          {Day(2024, 1, 15), true}}},
        {"the first Monday of every 2 months from 1 January 2027",
         "RPRecurrenceType=3\r\nRPInterval=2\r\nRPInstance=0\r\nRPDayOfWeekMask=2\r\n"
         "RPStartDate=" +
             Us(2027, 1, 1) + "\r\n",
         {{Day(2027, 1, 4), true},
          {Day(2027, 2, 1), false},
          {Day(2027, 3, 1), true},
          {Day(2027, 5, 3), true},
          {Day(2027, 7, 5), true},
          {Day(2027, 8, 2), false},
          {Day(2027, 9, 6), true},
          {Day(2027, 10, 4), false}}},
        {"day 31 every month is the last day of every month",
         "RPRecurrenceType=2\r\nRPInterval=1\r\nRPDayOfMonth=31\r\nRPStartDate=" + Us(2023, 1, 1) +
             "\r\n",
         {{Day(2023, 1, 31), true},
          {Day(2023, 1, 30), false},
          {Day(2023, 2, 28), true},
          {Day(2023, 4, 30), true},
          {Day(2024, 2, 28), false},
          {Day(2024, 2, 29), true}}},
        {"day 31 every 2 months from 31 January 2027 never falls in February",
         "RPRecurrenceType=2\r\nRPInterval=2\r\nRPDayOfMonth=31\r\nRPStartDate=" + Us(2027, 1, 31) +
             "\r\n",
         {{Day(2027, 1, 31), true},
          {Day(2027, 2, 28), false},
          {Day(2027, 3, 31), true},
          {Day(2027, 5, 31), true},
          {Day(2027, 6, 30), false},
          {Day(2027, 7, 31), true},
          {Day(2027, 9, 30), true},  // the last day of a shorter month in the pattern
          {Day(2028, 1, 31), true}}},
        {"yearly on 29 February",
         "RPRecurrenceType=5\r\nRPMonthOfYear=1\r\nRPDayOfMonth=29\r\nRPStartDate=" +
             Us(2020, 1, 1) + "\r\n",
         {{Day(2023, 2, 28), true},
          {Day(2023, 3, 1), false},
          {Day(2024, 2, 28), false},
          {Day(2024, 2, 29), true},
          {Day(2024, 1, 29), false}}},
        {"last weekday of April 2023 is Friday 28 April",
         "RPRecurrenceType=6\r\nRPInstance=4\r\nRPDayOfWeekMask=62\r\nRPMonthOfYear=3\r\n" +
             from1Feb23,
         {{Day(2023, 4, 28), true},
          {Day(2023, 4, 27), false},
          {Day(2023, 4, 30), false},
          {Day(2024, 4, 30), true},  // a Tuesday
          {Day(2023, 3, 31), false}}},
        {"first weekend day of February 2023 is Saturday 4 February",
         "RPRecurrenceType=3\r\nRPInterval=1\r\nRPInstance=0\r\nRPDayOfWeekMask=65\r\n" +
             from1Feb23,
         {{Day(2023, 2, 1), false}, {Day(2023, 2, 4), true}, {Day(2023, 2, 5), false}}},
        {"second Monday of February 2023 is 13 February",
         "RPRecurrenceType=6\r\nRPInstance=1\r\nRPDayOfWeekMask=2\r\nRPMonthOfYear=1\r\n" +
             from1Feb23,
         {{Day(2023, 2, 6), false}, {Day(2023, 2, 13), true}, {Day(2023, 2, 20), false}}},
        {"last with mask 127 is the month's last day",
         "RPRecurrenceType=3\r\nRPInterval=1\r\nRPInstance=4\r\nRPDayOfWeekMask=127\r\n" +
             from1Feb23,
         {{Day(2023, 2, 28), true}, {Day(2023, 2, 27), false}, {Day(2024, 2, 29), true}}},
        {"instance 4 with mask 127 is the 4th",
         "RPRecurrenceType=3\r\nRPInterval=1\r\nRPInstance=3\r\nRPDayOfWeekMask=127\r\n" +
             from1Feb23,
         {{Day(2023, 3, 4), true}, {Day(2023, 3, 5), false}, {Day(2023, 3, 28), false}}},
        {"once on its date only",
         "RPRecurrenceType=7\r\nRPOnceDate=" + Us(2023, 6, 10) + "\r\n" + from1Feb23,
         {{Day(2023, 6, 10), true},
          {Day(2023, 6, 10) + 0.75, true},
          {Day(2023, 6, 9), false},
          {Day(2023, 6, 11), false},
          {Day(2024, 6, 10), false}}},
        {"end type 2 ends after the end date",
         "RPRecurrenceType=0\r\nRPEndType=2\r\nRPEndDate=" + Us(2023, 6, 10) + "\r\n" + from1Feb23,
         {{Day(2023, 6, 10), true}, {Day(2023, 6, 10) + 1.0 / 86400, false}}},
        {"end types other than 2 have no end",
         "RPRecurrenceType=0\r\nRPEndType=1\r\nRPEndDate=" + Us(2023, 2, 2) + "\r\n" + from1Feb23,
         {{Day(2023, 6, 10), true}}},
        {"a section without recurrence keys starts now, after today's midnight",
         "Title=Bare\r\n",
         {{Date(), false}, {Now(), true}}},
        {"a date outside the calendar matches nothing",
         "RPRecurrenceType=0\r\n" + from1Feb23,
         {{3.0e6, false}, {1.0e300, false}}},
    };
    // A mask of 0 never matches, for any instance.
    for (int instance = 0; instance <= 4; ++instance) {
        // RPInstance runs through 0 to 4, the last included, so the empty mask is checked for
        // every instance, the last-day case among them.
        cases.push_back({"mask 0, instance " + std::to_string(instance),
                         "RPRecurrenceType=3\r\nRPInterval=1\r\nRPDayOfWeekMask=0\r\nRPInstance=" +
                             std::to_string(instance) + "\r\n" + from1Feb23,
                         {{Day(2023, 4, 1), false},
                          {Day(2023, 4, 7), false},
                          {Day(2023, 4, 28), false},
                          {Day(2023, 4, 30), false}}});
    }
    // Unknown types and non-positive intervals of the daily and monthly rules never match.
    for (const char* keys :
         {"RPRecurrenceType=4\r\n", "RPRecurrenceType=8\r\n", "RPRecurrenceType=-1\r\n",
          "RPRecurrenceType=0\r\nRPInterval=0\r\n", "RPRecurrenceType=0\r\nRPInterval=-2\r\n",
          "RPRecurrenceType=2\r\nRPInterval=0\r\nRPDayOfMonth=15\r\n",
          "RPRecurrenceType=3\r\nRPInterval=0\r\nRPDayOfWeekMask=127\r\n"}) {
        // Type 4 is the value the fixture also writes under [Options], so its failing to match
        // here is what makes the [Options] line harmless in Matches.
        cases.push_back({std::string("never: ") + keys,
                         keys + from1Feb23,
                         {{Day(2023, 2, 1), false}, {Day(2023, 6, 15), false}}});
    }
    // Each type matches Thursday 15 June 2023 from a start on 1 June, and nothing from 16 June.
    for (const char* keys :
         {"RPRecurrenceType=0\r\n", "RPRecurrenceType=1\r\nRPInterval=0\r\nRPDayOfWeekMask=16\r\n",
          "RPRecurrenceType=2\r\nRPDayOfMonth=15\r\n",
          "RPRecurrenceType=3\r\nRPInstance=2\r\nRPDayOfWeekMask=16\r\n",
          "RPRecurrenceType=5\r\nRPMonthOfYear=5\r\nRPDayOfMonth=15\r\n",
          "RPRecurrenceType=6\r\nRPMonthOfYear=5\r\nRPInstance=2\r\nRPDayOfWeekMask=16\r\n",
          "RPRecurrenceType=7\r\nRPOnceDate=6/15/2023\r\n"}) {
        // Every key set picks Thursday 15 June 2023, for example the third (RPInstance=2) Thursday
        // (mask 16) or month 5 counted from 0, so only the start date differs between this case
        // and the next.
        cases.push_back({std::string("start 1 June: ") + keys,
                         keys + ("RPStartDate=" + Us(2023, 6, 1) + "\r\n"),
                         {{Day(2023, 6, 15), true}}});
        // A start one day after the only candidate date must exclude it, whatever the rule would
        // otherwise pick.
        cases.push_back({std::string("start 16 June: ") + keys,
                         keys + ("RPStartDate=" + Us(2023, 6, 16) + "\r\n"),
                         {{Day(2023, 6, 15), false}}});
    }

    // Each check builds a fresh ini from the case's keys, so no state carries over between checks
    // or cases.
    for (const Case& c : cases) {
        for (const Check& check : c.checks) {
            // The trace names the case and the date, so a failure inside this double loop can be
            // told apart from the others.
            SCOPED_TRACE(c.what + " on " + DateTimeToStr(check.d));
            EXPECT_EQ(Matches(c.keys, check.d), check.expected);
        }
    }
}

// The scan passes today at midnight, a refresh the current date and time.
TEST_F(Recurrence, ScanAndRefreshDifferAtTheEndDateAndInTheMonthCount) {
    // The end date is read as 10 June at midnight, and the EdgeCases check one second later shows
    // that a later moment is past the end.
    const std::string endsOn10June = "RPRecurrenceType=0\r\nRPStartDate=" + Us(2023, 6, 1) +
                                     "\r\nRPEndType=2\r\nRPEndDate=" + Us(2023, 6, 10) + "\r\n";
    // Date() and Now() below are driven by fake.now, so the test sets the clock before each pair
    // of calls.
    fake.now = Day(2023, 6, 10) + EncodeTime(10, 33, 5, 0);
    // Date() drops the time, giving 10 June 00:00, which is not after the end date, so the day
    // still matches.
    EXPECT_TRUE(Matches(endsOn10June, Date()));
    // Now() is 10:33:05 on 10 June, later than the end moment, so the same day no longer matches.
    EXPECT_FALSE(Matches(endsOn10June, Now()));
    // One second before midnight on 9 June is still before the end, so a refresh at that moment
    // matches.
    fake.now = Day(2023, 6, 9) + EncodeTime(23, 59, 59, 0);
    EXPECT_TRUE(Matches(endsOn10June, Now()));

    // The month count is of calendar months: the time of day does not change it.
    const std::string day2Every2Months =
        "RPRecurrenceType=2\r\nRPInterval=2\r\nRPDayOfMonth=2\r\nRPStartDate=" + Us(2023, 1, 1) +
        "\r\n";
    // 2 March is two calendar months after the January start, so the day is in the pattern whether
    // or not the 22:00 time is added.
    fake.now = Day(2023, 3, 2) + EncodeTime(22, 0, 0, 0);
    EXPECT_TRUE(Matches(day2Every2Months, Date()));
    EXPECT_TRUE(Matches(day2Every2Months, Now()));
}

// --- Sweeps against a naive enumeration -----------------------------------------------------

// One calendar day, worked out by walking the calendar one day at a time.
struct WalkDay {
    // Equals the offset passed to Serial, so Serial(index) is the TDateTime of this day.
    int index;  // days since the walk's first day
    int y, m, d, weekDay, monthLength;
    // Keeps counting across years, so the difference of two such numbers is a count of calendar
    // months; January 2023 is 12.
    int month;  // the month's number in the walk: 0 for January 2022
};

// Every day from 1 January 2022 (a Saturday) to 31 December 2027.
std::vector<WalkDay> WalkCalendar() {
    // The walk covers 2191 days, index 0 to 2190, as 2024 is the only leap year in the range.
    std::vector<WalkDay> days;
    // weekDay uses 1 for Sunday to 7 for Saturday, and 1 January 2022 is a Saturday.
    int y = 2022, m = 1, d = 1, weekDay = 7, month = 0;
    // The loop ends when the rollover moves y to 2028, so the last day kept is 31 December 2027.
    for (int index = 0; y <= 2027; ++index) {
        // Gregorian leap rule: 2024 has 29 February, and 2100 would not.
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        const int lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // The day is stored before any counter moves, so index, date, week day and month number
        // all describe the same day.
        days.push_back({index, y, m, d, weekDay, lengths[m - 1], month});
        // Cycles 7 back to 1: Saturday is followed by Sunday.
        weekDay = weekDay % 7 + 1;
        // Past the month's length the day wraps to the 1st and the walk's month count goes up;
        // past December the year goes up as well.
        if (++d > lengths[m - 1]) {
            d = 1;
            ++month;
            if (++m > 12) m = 1, ++y;
        }
    }
    return days;
}

// Bit weekDay-1 of the mask is tested; for mask 34, Monday (2) gives 34>>1=17, odd, so true, and
// Friday (6) gives 34>>5=1, so true.
bool InMask(int mask, int weekDay) {
    return (mask >> (weekDay - 1)) % 2 == 1;
}

// The day of the month that the instance (0 first .. 3 fourth, 4 last) picks among the days of
// the mask, found by listing the days of the month; 0 when there is none.
int NthDay(const std::vector<WalkDay>& days, const WalkDay& of, int instance, int mask) {
    // The month's days, in order, whose week day is in the mask.
    std::vector<int> matching;
    // of.index-(of.d-1) is the index of the 1st of the day's month; since the walk holds whole
    // months, all monthLength days from there are present.
    for (int i = of.index - (of.d - 1); i < of.index - (of.d - 1) + of.monthLength; ++i)
        if (InMask(mask, days[i].weekDay)) matching.push_back(days[i].d);
    if (matching.empty()) return 0;
    // Instance 4 takes the month's last matching day, even if it is also the fourth.
    if (instance == 4) return matching.back();
    // A month with fewer matches than the instance asks for yields 0, which equals no day, so the
    // sweep expects nothing that month.
    return static_cast<int>(matching.size()) > instance ? matching[instance] : 0;
}

// Reuses the base fixture, so the US format settings and the fake OS are in place for every sweep.
class RecurrenceSweep : public Recurrence {
  protected:
    void SetUp() override {
        // The base set-up runs first, so the format settings are in place before any date text is
        // made.
        Recurrence::SetUp();
        days = WalkCalendar();
        // Serial adds an index to this date, so index 0 is the walk's first day.
        first = Day(2022, 1, 1);
    }

    TDateTime Serial(int index) const { return first + index; }
    // The day's date as text, in the form RPStartDate and the other date keys are written in these
    // tests.
    std::string Text(int index) const { return Us(Serial(index)); }

    // Checks every day of the walk against the expectation; stops at the first mismatch.
    template <typename Expected>
    void Sweep(const std::string& keys, Expected expected) {
        // There is no [Options] section here, so only the keys under [Action1] are in the ini.
        TIniFile ini;
        ini.SetText("[Action1]\r\n" + keys);
        int matches = 0;
        for (const WalkDay& w : days) {
            const bool want = expected(w);
            // Counts the days the naive rule expects, so a rule and an expectation that both never
            // match cannot pass unnoticed.
            matches += want;
            if (IsDateInRecurrence(ini, "Action1", Serial(w.index)) != want) {
                ADD_FAILURE() << keys << "on " << w.y << "-" << w.m << "-" << w.d << ": expected "
                              << want;
                // Stopping at the first mismatch keeps one wrong rule from reporting up to 2191
                // failures.
                return;
            }
        }
        EXPECT_GT(matches, 0) << keys;  // a sweep that never matches proves little
    }

    std::vector<WalkDay> days;
    TDateTime first = 0;
};

TEST_F(RecurrenceSweep, Daily) {
    for (int interval : {1, 2, 3, 7, 30, 366}) {
        // 31 January days plus 28 February days plus 14 gives index 73.
        const int start = 73;  // 15 March 2022
        Sweep("RPRecurrenceType=0\r\nRPInterval=" + std::to_string(interval) +
                  "\r\nRPStartDate=" + Text(start) + "\r\n",
              [&](const WalkDay& w) {
                  // The expected days are every interval-th day from the start, the start itself
                  // included; interval 366 leaves only a few days in the six-year walk.
                  return w.index >= start && (w.index - start) % interval == 0;
              });
    }
    // The end index is inclusive: index 2000 itself must match when it falls on the 5-day pattern.
    const int start = 10, end = 2000;
    Sweep("RPRecurrenceType=0\r\nRPInterval=5\r\nRPStartDate=" + Text(start) +
              "\r\nRPEndType=2\r\nRPEndDate=" + Text(end) + "\r\n",
          [&](const WalkDay& w) {
              return w.index >= start && w.index <= end && (w.index - start) % 5 == 0;
          });
}

TEST_F(RecurrenceSweep, Weekly) {
    // 31 plus 1 gives index 32.
    const int start = 32;  // Wednesday 2 February 2022
    // Interval 0 expects every week, 55 a match only every 55th week, and the masks are weekdays,
    // Monday plus Friday, Sunday alone and Saturday alone.
    for (int interval : {0, 1, 2, 3, 55}) {
        for (int mask : {62, 34, 1, 64}) {
            Sweep("RPRecurrenceType=1\r\nRPInterval=" + std::to_string(interval) +
                      "\r\nRPDayOfWeekMask=" + std::to_string(mask) +
                      "\r\nRPStartDate=" + Text(start) + "\r\n",
                  [&](const WalkDay& w) {
                      // Days before the start are never expected, whatever the mask says.
                      if (w.index < start || !InMask(mask, w.weekDay)) return false;
                      int week = 0;  // whole blocks of seven days since the start
                      // Counts whole blocks of seven days from the start; index 46 (16 February)
                      // passes 39 and 46, so it is week 2.
                      for (int i = start + 7; i <= w.index; i += 7) ++week;
                      // Interval 0 means every week; otherwise only weeks that are a multiple of
                      // the interval count, week 0 included.
                      return interval == 0 || week % interval == 0;
                  });
        }
    }
}

// Calendar months from the start's month to the day's, as the walk numbered them.
int NaiveMonths(const std::vector<WalkDay>& days, int start, int index) {
    // For a start on 31 January 2022 (month 0) and 1 March 2022 (month 2) this gives 2, however
    // many days lie between.
    return days[index].month - days[start].month;
}

TEST_F(RecurrenceSweep, MonthlyOnADay) {
    // A start on the 31st of a month checks that the month count does not depend on the start's
    // day of the month.
    for (int start : {30, 59, 74}) {  // 31 January, 1 March, 16 March 2022
        for (int interval : {1, 2, 3, 12}) {
            for (int dayOfMonth : {1, 15, 29, 30, 31}) {
                Sweep("RPRecurrenceType=2\r\nRPInterval=" + std::to_string(interval) +
                          "\r\nRPDayOfMonth=" + std::to_string(dayOfMonth) +
                          "\r\nRPStartDate=" + Text(start) + "\r\n",
                      [&](const WalkDay& w) {
                          // A day before the start never matches, even if it lies in the start's
                          // own month.
                          return w.index >= start &&
                                 NaiveMonths(days, start, w.index) % interval == 0 &&
                                 std::min(dayOfMonth, w.monthLength) == w.d;
                      });
            }
        }
    }
}

TEST_F(RecurrenceSweep, MonthlyOnTheNthWeekDay) {
    // 31 plus 14 gives 45, and 31 plus 28 plus 31 gives 90.
    for (int start : {45, 90}) {  // 15 February, 1 April 2022
        for (int interval : {1, 2, 5}) {
            for (int instance = 0; instance <= 4; ++instance) {
                // Weekdays, the weekend (Sunday 1 plus Saturday 64) and Monday alone.
                for (int mask : {62, 65, 2}) {
                    Sweep("RPRecurrenceType=3\r\nRPInterval=" + std::to_string(interval) +
                              "\r\nRPInstance=" + std::to_string(instance) +
                              "\r\nRPDayOfWeekMask=" + std::to_string(mask) +
                              "\r\nRPStartDate=" + Text(start) + "\r\n",
                          [&](const WalkDay& w) {
                              return w.index >= start &&
                                     NaiveMonths(days, start, w.index) % interval == 0 &&
                                     NthDay(days, w, instance, mask) == w.d;
                          });
                }
            }
        }
    }
}

TEST_F(RecurrenceSweep, YearlyOnADay) {
    struct Case {
        int month0, dayOfMonth;
    };
    std::vector<Case> cases;
    // Day 31 of every month, month numbers from 0, so the clamp to each month's length is checked
    // for each of them.
    for (int month0 = 0; month0 < 12; ++month0) cases.push_back({month0, 31});
    // February is month 1, and day 29 must fall on the 28th in the years 2022, 2023 and the rest
    // of the walk except 2024.
    for (int dayOfMonth : {1, 28, 29, 30}) cases.push_back({1, dayOfMonth});
    cases.push_back({3, 30});
    for (const Case& c : cases) {
        // Starting on the walk's first day, so every year of the walk is expected to match.
        Sweep("RPRecurrenceType=5\r\nRPMonthOfYear=" + std::to_string(c.month0) +
                  "\r\nRPDayOfMonth=" + std::to_string(c.dayOfMonth) +
                  "\r\nRPStartDate=" + Text(0) + "\r\n",
              [&](const WalkDay& w) {
                  // month0 counts from 0 and w.m from 1, hence the +1.
                  return w.m == c.month0 + 1 && std::min(c.dayOfMonth, w.monthLength) == w.d;
              });
    }
}

TEST_F(RecurrenceSweep, YearlyOnTheNthWeekDay) {
    // February, April and December, so a 28-, a 29-, a 30- and a 31-day month are all covered.
    for (int month0 : {1, 3, 11}) {
        for (int instance = 0; instance <= 4; ++instance) {
            for (int mask : {62, 65, 16}) {
                Sweep("RPRecurrenceType=6\r\nRPMonthOfYear=" + std::to_string(month0) +
                          "\r\nRPInstance=" + std::to_string(instance) + "\r\nRPDayOfWeekMask=" +
                          std::to_string(mask) + "\r\nRPStartDate=" + Text(0) + "\r\n",
                      [&](const WalkDay& w) {
                          // The start is the walk's first day, so only the month and the nth match
                          // decide.
                          return w.m == month0 + 1 && NthDay(days, w, instance, mask) == w.d;
                      });
            }
        }
    }
}

TEST_F(RecurrenceSweep, Once) {
    // 365+365 days bring index 730 to 1 January 2024, and 31+27 more give 788.
    for (int once : {0, 788, 2190}) {  // the walk's first day, 28 February 2024, its last day
        Sweep("RPRecurrenceType=7\r\nRPOnceDate=" + Text(once) + "\r\nRPStartDate=" + Text(0) +
                  "\r\n",
              [&](const WalkDay& w) { return w.index == once; });
    }
}

// --- Week-day masks --------------------------------------------------------------------------

TEST_F(Recurrence, WeekMasks) {
    // The seven arguments set bits 0 to 6 in order, the first for Sunday as in GetTodayWeekMask
    // below, so all seven give 127.
    EXPECT_EQ(MakeWeekMask(true, true, true, true, true, true, true), 127);
    EXPECT_EQ(MakeWeekMask(false, true, true, true, true, true, false), 62);
    // Only the first and last arguments set gives 1 plus 64.
    EXPECT_EQ(MakeWeekMask(true, false, false, false, false, false, true), 65);
    EXPECT_EQ(MakeWeekMask(false, false, false, false, false, false, false), 0);
    // Only the fourth argument sets bit 3, which is 8.
    EXPECT_EQ(MakeWeekMask(false, false, false, true, false, false, false), 8);
    // Reading every bit of each mask from 0 to 127 and rebuilding it must give the same mask back.
    for (int mask = 0; mask < 128; ++mask) {
        // Index 0 is left unused, so in[day] lines up with days 1 to 7.
        bool in[8];
        for (int day = 1; day <= 7; ++day) in[day] = IsDayInWeekMask(mask, day);
        EXPECT_EQ(MakeWeekMask(in[1], in[2], in[3], in[4], in[5], in[6], in[7]), mask);
    }
    // A mask of -1 has every bit set, yet days outside 1 to 7 still read as absent.
    for (int day : {0, -1, 33, 1000}) EXPECT_FALSE(IsDayInWeekMask(-1, day)) << day;

    struct Case {
        TDateTime now;
        int mask;
    } today[] = {{Day(2024, 12, 8) + 0.99, 1},  // Sunday
                 {Day(2024, 12, 9), 2},
                 {Day(2024, 12, 14) + 0.5, 64}};
    // The fraction of the day in each case does not change the week day.
    for (const Case& c : today) {
        fake.now = c.now;
        EXPECT_EQ(GetTodayWeekMask(), c.mask) << DateTimeToStr(c.now);
    }
}

TEST_F(Recurrence, NthDayTraceLine) {
    // With the viewer on, FindTopLevelWindow finds the window and every trace message is kept in
    // fake.traces.
    fake.viewer = true;
    // This call takes the instance first and 5 picks the last match, so the last weekday of April
    // 2023 is Friday 28 April.
    EXPECT_TRUE(IsNthDayOfMonthByWeekMask(5, 62, Day(2023, 4, 28)));
    // Exactly one message is traced for one call, whatever the result.
    ASSERT_EQ(fake.traces.size(), 1u);
    // April 2023 begins on a Saturday; the 31st entry is Monday 1 May.
    const std::string flags = "0011111001111100111110011111001";
    std::string lines;
    // Each entry is traced as its number, a colon, its flag and a CRLF.
    for (int k = 1; k <= 31; ++k) lines += std::to_string(k) + ": " + flags[k - 1] + "\r\n";
    EXPECT_EQ(fake.traces[0],
              "OFFICE7\toperator\tCommUnit\tIsNthDayOfMonthByWeekMask: Result: True \r\n"
              "iDay: 28 \r\niInstance: 5 \r\niWeekMask: 62 \r\ndtDate: 4/28/2023 \r\n"
              "arriWeekMask: " +
                  lines + " \r\n");

    // A miss names the day that would have matched.
    EXPECT_FALSE(IsNthDayOfMonthByWeekMask(2, 2, Day(2023, 2, 6)));
    // Each call adds one message, so the second call's message is at index 1.
    ASSERT_EQ(fake.traces.size(), 2u);
    // Only part of the message is compared; iDay 13 is the second Monday of February 2023, not the
    // date asked about.
    EXPECT_NE(fake.traces[1].find("Result: False \r\niDay: 13 \r\niInstance: 2 \r\n"
                                  "iWeekMask: 2 \r\ndtDate: 2/6/2023 \r\n"),
              std::string::npos)
        << fake.traces[1];

    // A value outside the calendar is no day of any month, and is still traced.
    EXPECT_FALSE(IsNthDayOfMonthByWeekMask(1, 127, 1.0e300));
    // A value outside the calendar still adds one more trace message.
    EXPECT_EQ(fake.traces.size(), 3u);
}

}  // namespace
