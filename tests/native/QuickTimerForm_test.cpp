// The quick-timer dialog's decisions: when the timer runs and what the dialog and the tray say.
#include <gtest/gtest.h>

#include "desktop/CountdownForm.h"
#include "desktop/QuickTimerForm.h"
#include "engine/ShutdownEventUnit.h"
#include "tests/support/FakeOs.h"

namespace {

// Every moment falls in December 2026; day picks the date.
TDateTime At(int day, int hour, int minute, int second = 0) {
    return EncodeDate(2026, 12, day) + EncodeTime(hour, minute, second, 0);
}

class QuickTimerForm : public ::testing::Test {
  protected:
    void SetUp() override {
        TFormatSettings fs = TFormatSettings::UnitedStates();
        // A 24-hour short time makes the summaries read "23:41" and "00:30".
        fs.ShortTimeFormat = "HH:mm";  // a 24-hour locale
        SetFormatSettings(fs);
    }
    void TearDown() override { ResetFormatSettings(); }
};

// In minutes, the count is added to now; at a time, only the time of day is used, and a time not
// strictly ahead of now moves to tomorrow: 7:00 seen at 22:00 on the 11th gives 7:00 on the 12th.
TEST_F(QuickTimerForm, MomentInMinutesOrAtATimeThatMayBeTomorrow) {
    struct Case {
        bool inMinutes;
        int minutes;
        TDateTime at, now, expected;
    } cases[] = {
        {true, 30, 0, At(11, 23, 11, 20), At(11, 23, 41, 20)},
        {true, 90, 0, At(11, 23, 0), At(12, 0, 30)},  // across midnight
        {false, 0, EncodeTime(23, 30, 0, 0), At(11, 22, 0), At(11, 23, 30)},
        {false, 0, EncodeTime(7, 0, 0, 0), At(11, 22, 0), At(12, 7, 0)},    // past today
        {false, 0, EncodeTime(22, 0, 0, 0), At(11, 22, 0), At(12, 22, 0)},  // now is not ahead
        {false, 0, At(3, 6, 15), At(11, 6, 0), At(11, 6, 15)},  // only the time of day counts
    };
    // A tolerance of 1e-8 day, under a millisecond, absorbs rounding in the summed fractions.
    for (const Case& c : cases)
        EXPECT_NEAR(QuickTimerMoment(c.inMinutes, c.minutes, c.at, c.now), c.expected, 1e-8)
            << DateTimeToStr(c.now) << " " << c.minutes << " " << TimeToStr(c.at);
}

TEST_F(QuickTimerForm, WhatWillHappenAndTheTimeLeft) {
    EXPECT_EQ(QuickTimerSummary(sbPowerOffSafely, At(11, 23, 41), At(11, 23, 11)),
              "Power Off Safely at 23:41 (in 30 min)");
    // 23:00 plus 90 minutes crosses midnight, so the summary adds "tomorrow" and splits the wait
    // into hours and minutes.
    EXPECT_EQ(QuickTimerSummary(sbHibernate, At(12, 0, 30), At(11, 23, 0)),
              "Hibernate at 00:30 tomorrow (in 1 h 30 min)");
    // From 23:11:30 to 23:41 is 29.5 minutes, shown as 30: a part minute counts as a whole one.
    EXPECT_EQ(QuickTimerTip(sbRebootSafely, At(11, 23, 41), At(11, 23, 11, 30)),
              "Reboot Safely in 30 min");
    struct Case {
        TDateTime now;
        const char* left;
    } cases[] = {
        {At(11, 23, 40, 59), "1 min"}, {At(11, 23, 41), "1 min"},  // due: never "0 min"
        {At(11, 23, 40), "1 min"},     {At(11, 23, 39, 59), "2 min"}, {At(11, 22, 41), "1 h 0 min"},
    };
    // The time left rounds up to whole minutes: 23:39:59 to 23:41 is 61 s, shown as 2 min, and 60
    // minutes shows as "1 h 0 min".
    for (const Case& c : cases) EXPECT_EQ(QuickTimerLeft(At(11, 23, 41), c.now), c.left);
}

}  // namespace

namespace {

TEST(Postpone, TheSameActionCountdownAndAbortLaterWithoutTheToDoItems) {
    // The default entry in the postpone list is 10 minutes.
    EXPECT_EQ(kPostponeMinutes[kPostponeDefaultIndex], 10);
    std::vector<std::string> toDo = {"C:\\backup.cmd"};
    TRecNextActionToActivate daily;
    daily.strFLDTitle = "Backup";
    daily.iBehavior = sbRebootSafely;
    daily.iCountDownTime = 45;
    daily.bEnableAbort = true;
    daily.slToDo = &toDo;
    // 23:58:30.4 plus 5 minutes gives 00:03:30 on the 12th, with the fraction of a second dropped.
    const TQuickTimer timer = PostponedTimer(daily, At(11, 23, 58, 30) + 0.4 / 86400, 5);
    EXPECT_EQ(timer.iBehavior, sbRebootSafely);
    EXPECT_EQ(timer.iCountDownTime, 45);
    EXPECT_TRUE(timer.bEnableAbort);
    EXPECT_NEAR(timer.dtRunAt, At(12, 0, 3, 30), 1e-9) << "to the second, across midnight";
    // A postponed daily event is titled by its action; a postponed quick timer keeps its own
    // title.
    EXPECT_EQ(QuickTimerTitle(timer), "Quick timer: Reboot Safely");
    TRecNextActionToActivate quick = daily;
    quick.bQuickTimer = true;
    quick.strFLDTitle = "Tea";
    EXPECT_EQ(QuickTimerTitle(PostponedTimer(quick, At(11, 10, 0), 60)), "Tea");
    EXPECT_EQ(PostponeHistoryText("operator", 15),
              "operator has postponed the shutdown action by 15 minutes.");
}

// The action used last is the first offered, also after the program started again; what was
// never kept, or can't be an action, offers "Power Off Safely".
TEST(QuickTimerAction, KeptAcrossRestartsUnderTheProgramsKey) {
    test::FakeOs fake;
    os::ScopedOs scoped{fake};
    // With nothing stored yet, Power Off Safely is offered.
    EXPECT_EQ(LoadQuickTimerBehavior(), sbPowerOffSafely);
    SaveQuickTimerBehavior(sbHibernate);
    EXPECT_EQ(LoadQuickTimerBehavior(), sbHibernate);
    std::uint32_t stored = 0;
    // The value sits under the current user's settings for the program, as a DWORD.
    ASSERT_TRUE(fake.RegReadDword(os::RegRoot::CurrentUser,
                                  "Software\\Travenic\\Vesperon\\2.0\\Vesperon\\QuickTimer",
                                  "Behavior", stored));
    EXPECT_EQ(stored, static_cast<std::uint32_t>(sbHibernate));
    SaveQuickTimerBehavior(sbDoNothing);
    EXPECT_EQ(LoadQuickTimerBehavior(), sbDoNothing);
    // Saving a value that is no action is ignored, so the previous choice stays.
    SaveQuickTimerBehavior(11);  // no action: not kept
    EXPECT_EQ(LoadQuickTimerBehavior(), sbDoNothing);
    // A bad value written straight to the registry makes loading fall back to Power Off Safely.
    fake.RegWriteDword(os::RegRoot::CurrentUser, kQuickTimerSettingsKey, "Behavior", 11);
    EXPECT_EQ(LoadQuickTimerBehavior(), sbPowerOffSafely);
}

}  // namespace
