// When an event runs next: its pattern, range, start time, effective duration and the record of
// what was done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "engine/IniRecurrenceUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FakeOs.h"

namespace {

TDateTime At(int y, int m, int d, int hour = 0, int minute = 0) {
    return EncodeDate(y, m, d) + EncodeTime(hour, minute, 0, 0);
}

class NextRun : public ::testing::Test {
  protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::UnitedStates()); }
    void TearDown() override { ResetFormatSettings(); }
    test::FakeOs fake;
    os::ScopedOs scoped{fake};
};

// 1 January 2027 is a Friday. Each case: the section's keys, From, and the next run (0: none).
TEST_F(NextRun, FollowsThePatternRangeAndStartTime) {
    struct Case {
        const char* what;
        std::string keys;
        TDateTime from, next;
    };
    const std::string from1Jan = "RPStartDate=1/1/2027\r\n";
    const std::string at20 = "StartTime=20:00:00\r\n";
    const Case cases[] = {
        {"later today", at20 + from1Jan, At(2027, 1, 1, 10), At(2027, 1, 1, 20)},
        {"at its start moment exactly", at20 + from1Jan, At(2027, 1, 1, 20), At(2027, 1, 1, 20)},
        {"every 3 days", at20 + from1Jan + "RPInterval=3\r\n", At(2027, 1, 2, 10),
         At(2027, 1, 4, 20)},
        {"before the start date", at20 + "RPStartDate=3/5/2027\r\n", At(2027, 1, 1, 10),
         At(2027, 3, 5, 20)},
        {"every 2 weeks on Monday and Friday, past Friday's start",
         at20 + from1Jan +
             "RPRecurrenceType=1\r\nRPInterval=2\r\nRPDayOfWeekMask=34\r\n"
             "CondEffectiveDuration=0\r\n",
         At(2027, 1, 1, 21), At(2027, 1, 4, 20)},
        {"every weekday, from a Saturday",
         at20 + from1Jan + "RPRecurrenceType=1\r\nRPInterval=0\r\nRPDayOfWeekMask=62\r\n",
         At(2027, 1, 2, 10), At(2027, 1, 4, 20)},
        {"the first Monday of every 2 months skips February",
         at20 + from1Jan +
             "RPRecurrenceType=3\r\nRPInterval=2\r\nRPInstance=0\r\nRPDayOfWeekMask=2\r\n",
         At(2027, 1, 5, 10), At(2027, 3, 1, 20)},
        {"day 31 of every 2 months never in February",
         at20 + "RPStartDate=1/31/2027\r\nRPRecurrenceType=2\r\nRPInterval=2\r\n"
                "RPDayOfMonth=31\r\n",
         At(2027, 2, 1, 10), At(2027, 3, 31, 20)},
        {"29 February in a common year is the 28th",
         at20 + from1Jan + "RPRecurrenceType=5\r\nRPMonthOfYear=1\r\nRPDayOfMonth=29\r\n",
         At(2027, 1, 5, 10), At(2027, 2, 28, 20)},
        {"29 February, the year after",
         at20 + from1Jan +
             "RPRecurrenceType=5\r\nRPMonthOfYear=1\r\n"
             "RPDayOfMonth=29\r\n",
         At(2027, 3, 1, 10), At(2028, 2, 29, 20)},
        {"the last Friday of November",
         at20 + from1Jan +
             "RPRecurrenceType=6\r\nRPMonthOfYear=10\r\nRPInstance=4\r\nRPDayOfWeekMask=32\r\n",
         At(2027, 1, 5, 10), At(2027, 11, 26, 20)},
        {"once", at20 + from1Jan + "RPRecurrenceType=7\r\nRPOnceDate=6/15/2027\r\n",
         At(2027, 1, 5, 10), At(2027, 6, 15, 20)},
        {"once, nine years ahead",
         at20 + from1Jan + "RPRecurrenceType=7\r\nRPOnceDate=6/15/2036\r\n", At(2027, 1, 5, 10),
         At(2036, 6, 15, 20)},
        {"the last day of its end date", at20 + from1Jan + "RPEndType=2\r\nRPEndDate=1/3/2027\r\n",
         At(2027, 1, 3, 10), At(2027, 1, 3, 20)},
        // Never: each of these is saved without a word today.
        {"after its end date", at20 + from1Jan + "RPEndType=2\r\nRPEndDate=1/3/2027\r\n",
         At(2027, 1, 4, 10), 0},
        {"an end date before the start",
         at20 + "RPStartDate=3/1/2027\r\nRPEndType=2\r\n"
                "RPEndDate=2/1/2027\r\n",
         At(2027, 1, 1, 10), 0},
        {"once before the range start",
         at20 + "RPStartDate=3/1/2027\r\nRPRecurrenceType=7\r\n"
                "RPOnceDate=2/1/2027\r\n",
         At(2027, 1, 1, 10), 0},
        {"a pattern that never meets its range",
         at20 + "RPStartDate=1/5/2027\r\nRPEndType=2\r\nRPEndDate=1/31/2027\r\n"
                "RPRecurrenceType=3\r\nRPInstance=0\r\nRPDayOfWeekMask=2\r\n",
         At(2027, 1, 1, 10), 0},
        {"once, eleven years ahead",
         at20 + from1Jan + "RPRecurrenceType=7\r\nRPOnceDate=6/15/2038\r\n", At(2027, 1, 5, 10), 0},
        {"disabled", at20 + from1Jan + "EnableThisEvent=0\r\n", At(2027, 1, 1, 10), 0},
        {"a start at midnight, past", "StartTime=00:00:00\r\n" + from1Jan, At(2027, 1, 1, 10),
         At(2027, 1, 2, 0)},
        {"a week-day mask of 0", at20 + from1Jan + "RPRecurrenceType=1\r\nRPDayOfWeekMask=0\r\n",
         At(2027, 1, 1, 10), 0},
        {"an unknown type", at20 + from1Jan + "RPRecurrenceType=4\r\n", At(2027, 1, 1, 10), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIniFile ini;
        ini.SetText("[Action1]\r\n" + c.keys);
        TDateTime next = -1;
        const bool runs = GetNextRun(ini, "Action1", c.from, TNextRunMode::AfterSaving, next);
        EXPECT_EQ(runs, c.next != 0);
        if (runs && c.next != 0) {
            EXPECT_EQ(DateTimeToStr(next), DateTimeToStr(c.next));
            // Each day's occurrence is tested as the daily scan tests it.
            EXPECT_TRUE(IsDateInRecurrence(ini, "Action1", DateOf(next)));
        }
    }
}

// Today's occurrence past its start runs at once while its effective duration lasts: its thread
// (armed by a save, or by the scan for a conditioned event) carries it out.
TEST_F(NextRun, APassedStartRunsAtOnceWithinTheEffectiveDuration) {
    struct Case {
        const char* effective;
        TDateTime from, next;
    } cases[] = {
        {"10", At(2027, 1, 1, 10), At(2027, 1, 1, 10)},
        {"10", At(2027, 1, 1, 18, 59), At(2027, 1, 1, 18, 59)},
        {"10", At(2027, 1, 1, 19), At(2027, 1, 2, 9)},  // 10 h after the start: over
        {"1", At(2027, 1, 1, 10), At(2027, 1, 2, 9)},
        {"0", At(2027, 1, 1, 9, 1), At(2027, 1, 2, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effective) + " h, from " + DateTimeToStr(c.from));
        TIniFile ini;
        ini.SetText(std::string("[Action1]\r\nStartTime=09:00:00\r\nRPStartDate=1/1/2027\r\n") +
                    "CondEffectiveDuration=" + c.effective + "\r\n");
        TDateTime next = 0;
        ASSERT_TRUE(GetNextRun(ini, "Action1", c.from, TNextRunMode::AfterSaving, next));
        EXPECT_EQ(DateTimeToStr(next), DateTimeToStr(c.next));
    }
}

// The record of done occurrences beside the event file passes today's over; a reader without a
// file (the editor's unsaved settings, which saving makes new again) has nothing done.
class NextRunDone : public test::EngineFixture {};

TEST_F(NextRunDone, PassesOverADoneOccurrence) {
    WriteEventFile(Event("Action1", "20:00:00") + Event("Action2", "20:00:00"));
    ASSERT_TRUE(MarkOccurrenceDone("Action1", Today(0, 0, 0)));
    TIniFile file(GetEventFilePath());
    TIniFile unsaved;
    unsaved.SetText(file.GetText());

    TDateTime next = 0;
    ASSERT_TRUE(GetNextRun(file, "Action1", Now(), TNextRunMode::AsScheduled, next));
    EXPECT_EQ(next, Today(20, 0, 0) + 1);
    ASSERT_TRUE(GetNextRun(file, "Action2", Now(), TNextRunMode::AsScheduled, next));
    EXPECT_EQ(next, Today(20, 0, 0));
    ASSERT_TRUE(GetNextRun(unsaved, "Action1", Now(), TNextRunMode::AfterSaving, next));
    EXPECT_EQ(next, Today(20, 0, 0));
}

// As the running schedule acts: today's occurrence past its start runs only when the engine arms
// it. Each case is checked against the engine itself: the service's scan (or a save's refresh)
// arms the event at 10:00 and its threads run for a few seconds; the occurrence is carried out
// then exactly when GetNextRun says it runs today, and otherwise the next run is tomorrow's.
struct ScheduledCase {
    const char* what;
    std::string startTime, keys;
    enum { Nothing, Done, CutShort } record;
    bool saved;           // armed by a save's refresh instead of the scan
    bool runsToday;       // at 10:00, or at its start when that is still ahead
    bool ticked = false;  // the program looked at its schedule 3 s before the scan
    // A caller that can't see the program's threads (VesperonCmd) can't tell that the program
    // did not run across the start, and says it runs now.
    bool unseenSaysNow = false;
};

std::ostream& operator<<(std::ostream& out, const ScheduledCase& c) {
    return out << c.what;
}

class NextRunAsScheduled : public test::EngineFixture,
                           public ::testing::WithParamInterface<ScheduledCase> {};

TEST_P(NextRunAsScheduled, AgreesWithWhatTheEngineCarriesOut) {
    const ScheduledCase& c = GetParam();
    SetEngineHost(TEngineHost::Service);
    fake.processNames = [](TDateTime) { return std::vector<std::string>{"explorer.exe"}; };
    WriteEventFile(Event("Action1", c.startTime, c.keys));
    if (c.record == ScheduledCase::Done) {
        ASSERT_TRUE(MarkOccurrenceDone("Action1", Now()));
    }
    if (c.record == ScheduledCase::CutShort) {
        ASSERT_TRUE(BeginOccurrenceCount("Action1", Now()));
        EndOccurrenceCount("Action1", false);
    }
    TIniFile file(GetEventFilePath());
    const TDateTime from = Now();
    if (c.ticked) NoteScheduleTick(from - 3.0 / 86400);
    // The answer is taken as the threads are armed, before one of them begins its occurrence.
    fake.HoldThreads();
    if (c.saved) {
        ClearEventDoneRecord("Action1");
        RefreshTimerThread(0, "Action1", rmNewEvent);
    } else {
        ASSERT_TRUE(StartTimerThreads(0, true));
    }
    TScheduleState state = ReadScheduleState(file);
    state.Armed = TimerThreadSections();
    TDateTime next = 0;
    ASSERT_TRUE(GetNextRun(file, "Action1", from, state, next));
    TDateTime reread = 0;
    if (!c.saved) {  // the overload that reads the record itself answers the same
        ASSERT_TRUE(GetNextRun(file, "Action1", from, TNextRunMode::AsScheduled, reread));
        EXPECT_EQ(reread, c.unseenSaysNow ? from : next);
    }

    fake.RunUntil(from + 5.0 / 86400);
    const bool ran = CountLog("Thread of task [Action1] has finished the job") == 1;
    EXPECT_EQ(ran, c.runsToday) << "what the engine did";
    EXPECT_EQ(DateOf(next) == Today(0, 0, 0), c.runsToday) << DateTimeToStr(next);
    const TDateTime start = Today(0, 0, 0) + file.ReadTime("Action1", "StartTime", 0);
    if (!c.runsToday)
        EXPECT_EQ(next, start + 1);
    else
        EXPECT_EQ(next, start > from ? start : from);
}

const std::string kIdle = "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=5\nCondCPUIdleDuration=1\n";
const std::string kOneHour = "CondEffectiveDuration=1\n";
const ScheduledCase kScheduledCases[] = {
    {"passed, no condition", "9:00:00 AM", "", ScheduledCase::Nothing, false, false},
    {"passed, CPU idle", "9:00:00 AM", kIdle, ScheduledCase::Nothing, false, true},
    {"passed, a program ended", "9:00:00 AM", "CondEnableCheckProcess=1\nCondProcessName=x\n",
     ScheduledCase::Nothing, false, true},
    {"passed, CPU idle, effective duration over", "8:00:00 AM", kIdle + kOneHour,
     ScheduledCase::Nothing, false, false},
    {"passed, CPU idle, done", "9:00:00 AM", kIdle, ScheduledCase::Done, false, false},
    {"passed, count cut short", "9:00:00 AM", "", ScheduledCase::CutShort, false, true},
    {"passed, count cut short, effective duration over", "8:00:00 AM", kOneHour,
     ScheduledCase::CutShort, false, false},
    {"passed, no condition, saved", "9:00:00 AM", "", ScheduledCase::Done, true, true},
    {"passed, saved, effective duration over", "8:00:00 AM", kOneHour, ScheduledCase::Nothing, true,
     false},
    {"passed in the scan's latency", "9:59:58 AM", "", ScheduledCase::Nothing, false, true, true},
    {"passed 2 s ago, no tick", "9:59:58 AM", "", ScheduledCase::Nothing, false, false, false,
     true},
    {"ahead", "10:00:03 AM", "", ScheduledCase::Nothing, false, true},
    {"ahead, done", "10:00:03 AM", "", ScheduledCase::Done, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, NextRunAsScheduled, ::testing::ValuesIn(kScheduledCases));

// A start time means midnight only when it is written so; one that is missing, empty or can't be
// read (text in another locale's format) never opens, as in older files: neither the scan nor a
// save arms the event, the log says so once, and it has no next run. Each event has a condition
// met at once, so an occurrence that opens runs when the scan arms it at 10:00.
struct StartTimeCase {
    const char* what;
    const char* line;  // nullptr: no "StartTime" key
    bool opens;
};

std::ostream& operator<<(std::ostream& out, const StartTimeCase& c) {
    return out << c.what;
}

class StartTimeRead : public test::EngineFixture,
                      public ::testing::WithParamInterface<StartTimeCase> {};

TEST_P(StartTimeRead, OnlyAWrittenMidnightOpens) {
    const StartTimeCase& c = GetParam();
    SetEngineHost(TEngineHost::Service);
    std::string event = Event("Action1", "10:30:00 PM", kIdle + "CondEffectiveDuration=12\n");
    event.erase(event.find("StartTime="), std::string("StartTime=10:30:00 PM\n").size());
    WriteEventFile(event + (c.line ? std::string(c.line) + "\n" : ""));
    TIniFile file(GetEventFilePath());
    const TDateTime from = Now();
    for (TNextRunMode mode : {TNextRunMode::AsScheduled, TNextRunMode::AfterSaving}) {
        TDateTime next = 0;
        EXPECT_EQ(GetNextRun(file, "Action1", from, mode, next), c.opens);
        if (c.opens) {
            EXPECT_EQ(next, from);
        }
    }

    ASSERT_TRUE(StartTimerThreads(0, true));
    ASSERT_TRUE(StartTimerThreads(0, true));
    EXPECT_EQ(RefreshTimerThread(0, "Action1", rmEditedEvent), c.opens);
    fake.RunUntil(from + 5.0 / 86400);
    EXPECT_EQ(CountLog("Thread of task [Action1] has finished the job"), c.opens ? 1 : 0);
    EXPECT_EQ(CountLog("Task [Action1] is not armed, its start time can't be read."),
              c.opens ? 0 : 1);
}

const StartTimeCase kStartTimeCases[] = {
    {"missing", nullptr, false},
    {"empty", "StartTime=", false},
    {"not a time", "StartTime=soon", false},
    {"another locale's markers", "StartTime=9:00:00 nachm.", false},
    {"0:00:00", "StartTime=0:00:00", true},
    {"12:00:00 AM", "StartTime=12:00:00 AM", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, StartTimeRead, ::testing::ValuesIn(kStartTimeCases));

}  // namespace
