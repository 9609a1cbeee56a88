// The main window's, the tray icon's and the countdown's decisions, without a window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "desktop/CountdownForm.h"
#include "desktop/TrayIconUnit.h"
#include "desktop/VesperonCenterForm.h"
#include "tests/support/FakeOs.h"

namespace {

// Parses the text into a fresh in-memory TIniFile for each case.
TIniFile Events(const std::string& text) {
    TIniFile ini;
    ini.SetText(text);
    return ini;
}

// Rows are the ActionN sections plus ActionList. The expected names are the highest free ActionN
// from 1 to the row count plus one. For example, Action1 and Action3 make 2 rows; 3 is taken, so
// Action2 follows.
TEST(EventGrid, RowsFollowTheFileAndTheNextNameIsTheHighestFree) {
    struct Case {
        const char* file;
        std::size_t rows;
        const char* next;
    } cases[] = {
        {"", 0, "Action1"},
        {"[Action2]\n[Action5]\n", 2, "Action3"},
        {"[Action1]\n[Action2]\n", 2, "Action3"},
        {"[Action1]\n[Action3]\n", 2, "Action2"},
        // ActionList is an event row that takes no number; Settings is no event at all.
        {"[Settings]\n[ActionList]\n[Action1]\n", 2, "Action3"},
        {"[action1]\n", 0, "Action1"},
    };
    for (const Case& c : cases) {
        std::string next;
        auto rows = LoadEventRows(Events(c.file), next);
        EXPECT_EQ(rows.size(), c.rows) << c.file;
        EXPECT_EQ(next, c.next) << c.file;
    }
}

// Cells are name, Title, behaviour name, StartTime and recurrence name, and EnableThisEvent=0
// clears Enabled.
TEST(EventGrid, CellsShowStoredTextsAndNamesWithDefaults) {
    std::string next;
    auto rows = LoadEventRows(Events("[Action7]\nTitle=Night\nBehavior=6\nStartTime=23:30:00\n"
                                     "RPRecurrenceType=1\nEnableThisEvent=0\n"
                                     "[Action8]\n"),
                              next);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Cells[0], "Action7");
    EXPECT_EQ(rows[0].Cells[1], "Night");
    EXPECT_EQ(rows[0].Cells[2], GetBehaviorName(6));
    EXPECT_EQ(rows[0].Cells[3], "23:30:00");
    EXPECT_EQ(rows[0].Cells[4], GetRecurrenceTypeName(1));
    EXPECT_FALSE(rows[0].Enabled);
    // A section with no keys: behaviour 1, daily, enabled, empty title and time.
    EXPECT_EQ(rows[1].Cells[2], GetBehaviorName(1));
    EXPECT_EQ(rows[1].Cells[4], GetRecurrenceTypeName(0));
    EXPECT_TRUE(rows[1].Enabled);
    EXPECT_EQ(rows[1].Cells[1], "");
}

TEST(EventGrid, SortingAndClipboardText) {
    std::string next;
    auto rows = LoadEventRows(Events("[Action1]\nTitle=b\n[Action2]\nTitle=a\n"), next);
    // Column 1 ascending puts title "a", Action2, first. Column 0 with false then keeps Action2
    // first, the reverse of name order.
    SortEventRows(rows, 1, true);
    EXPECT_EQ(rows[0].Cells[0], "Action2");
    SortEventRows(rows, 0, false);
    EXPECT_EQ(rows[0].Cells[0], "Action2");
    // Even with no rows the header line with its CRLF is produced; each row then follows on its
    // own CRLF-ended line.
    EXPECT_EQ(GridClipboardText({}),
              "No\tTitle\tShutdown Event\tActivation Time\tFrequence\tNext run\r\n");
    std::string text = GridClipboardText(rows);
    EXPECT_NE(text.find("\r\nAction2\ta\t"), std::string::npos);
}

TEST(TrayIcon, TipAndBalloonTextsAreCut) {
    std::string s64(64, 'x'), s65(65, 'y');
    EXPECT_EQ(CutTipText(s64), s64);
    // 64 characters pass whole; 65 become 61 plus "..." so the tip stays at 64.
    EXPECT_EQ(CutTipText(s65), std::string(61, 'y') + "...");
    // CutText keeps at most the given count and leaves shorter text as it is.
    EXPECT_EQ(CutText(std::string(300, 'z'), 255).size(), 255u);
    EXPECT_EQ(CutText("short", 63), "short");
}

TEST(TrayIcon, TipAndBalloonOfTheNextEvent) {
    TRecNextActionToActivate next;
    std::string text, title;
    // Without a next action there is no balloon. The tip opens with a fixed greeting and CR and
    // names the given day after a comma.
    EXPECT_FALSE(NextActionBalloon(next, "Vesperon", text, title));
    EXPECT_EQ(TrayTipText(next, EncodeDate(2026, 12, 12), "Saturday")
                  .rfind("Vesperon, my work partner.\r", 0),
              0u);
    EXPECT_NE(TrayTipText(next, EncodeDate(2026, 12, 12), "Saturday").find(", Saturday"),
              std::string::npos);
    next.bHasAction = true;
    next.strFLDBehavior = "Power Off Safely";
    next.strFLDStartTime = "22:00:00";
    next.strFLDTitle = "Night";
    // With an action the tip is two CR-separated lines. The balloon's title is the program name, a
    // space and the event title.
    EXPECT_EQ(TrayTipText(next, 0, ""), "Computer will Power Off Safely\rAt 22:00:00");
    ASSERT_TRUE(NextActionBalloon(next, "Vesperon", text, title));
    EXPECT_EQ(title, "Vesperon Night");
    EXPECT_EQ(text, "Computer will Power Off Safely at 22:00:00");
}

// Modifier sets 9 and 10 with L, P, R, S give behaviours 1 to 4 and 5 to 8. Set 8 or 11, or any
// other key, gives 0.
TEST(HotKeys, ModifiersAndKeyGiveThePowerAction) {
    struct Case {
        unsigned mods, key;
        int behavior;
    } cases[] = {{9, 'L', 1},  {9, 'P', 2},  {9, 'R', 3},  {9, 'S', 4}, {10, 'L', 5}, {10, 'P', 6},
                 {10, 'R', 7}, {10, 'S', 8}, {11, 'P', 0}, {8, 'P', 0}, {9, 'H', 0},  {10, 'X', 0}};
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyBehavior(c.mods, c.key), c.behavior) << c.mods << " " << c.key;
}

TEST(CopyData, TextStopsAtTheZeroOrTheBufferEnd) {
    const char withZero[] = {'A', 'c', 't', '1', 0, 'x'};
    const char noZero[] = {'A', 'c', 't', 'i', 'o', 'n', '2'};
    // The text ends at the first zero or after the given length, whichever comes first; null data
    // gives an empty string.
    EXPECT_EQ(CopyDataText(withZero, sizeof(withZero)), "Act1");
    EXPECT_EQ(CopyDataText(noZero, sizeof(noZero)), "Action2");
    EXPECT_EQ(CopyDataText(noZero, 3), "Act");
    EXPECT_EQ(CopyDataText(nullptr, 5), "");
}

// Without kDesktopCommandParam any text, even "Run:…", is a plain section request. The command
// words are case-sensitive. Only an accepted Run fills the section, with everything after the
// colon that follows the stamp, colons included. A Run with no name, a Cancel with one, or a
// malformed stamp is Unknown.
TEST(CopyData, ACommandOfVesperonCmdIsToldFromADueEventsSection) {
    struct Case {
        std::uintptr_t param;
        const char* text;
        TCopyDataRequest request;
        const char* section;
    } cases[] = {
        {0, "Action1", TCopyDataRequest::Section, ""},
        {0, "Run:Action1", TCopyDataRequest::Section, ""},  // a section may be named so
        {kDesktopCommandParam, "Reload", TCopyDataRequest::Reload, ""},
        {kDesktopCommandParam, "Cancel", TCopyDataRequest::Cancel, ""},
        {kDesktopCommandParam, "Run:My Action 2", TCopyDataRequest::Run, "My Action 2"},
        {kDesktopCommandParam, "Run:", TCopyDataRequest::Unknown, ""},
        {kDesktopCommandParam, "run:Action1", TCopyDataRequest::Unknown, ""},
        // With the moment the sender stops waiting (the whole milliseconds of the day count).
        {kDesktopCommandParam, "Run@100:Act:ion 3", TCopyDataRequest::Run, "Act:ion 3"},
        {kDesktopCommandParam, "Run@99:Action3", TCopyDataRequest::Stale, ""},
        {kDesktopCommandParam, "Cancel@100", TCopyDataRequest::Cancel, ""},
        {kDesktopCommandParam, "Cancel@99", TCopyDataRequest::Stale, ""},
        {kDesktopCommandParam, "Run@100:", TCopyDataRequest::Unknown, ""},
        {kDesktopCommandParam, "Run@1x0:Action3", TCopyDataRequest::Unknown, ""},
        {kDesktopCommandParam, "Cancel@100:Action3", TCopyDataRequest::Unknown, ""},
        // With the moment on the machine's tick, which the local time does not judge.
        {kDesktopCommandParam, "Run#5000:Action3", TCopyDataRequest::Run, "Action3"},
        {kDesktopCommandParam, "Run#4999:Action3", TCopyDataRequest::Stale, ""},
        {kDesktopCommandParam, "Cancel#5000", TCopyDataRequest::Cancel, ""},
        {kDesktopCommandParam, "Cancel#4999", TCopyDataRequest::Stale, ""},
        {kDesktopCommandParam, "Run#5000:", TCopyDataRequest::Unknown, ""},
        {kDesktopCommandParam, "Cancel#5000:Action3", TCopyDataRequest::Unknown, ""},
        {kDesktopCommandParam, "Run#:Action3", TCopyDataRequest::Unknown, ""},
    };
    // 100 ms after midnight, in days: "@100" is exactly now and accepted, "@99" is already past
    // and Stale; "#" stamps are judged against the tick 5000 in the same way.
    const TDateTime now = 100 / 86400000.0;
    const std::uint64_t tick = 5000;
    for (const Case& c : cases) {
        std::string section;
        EXPECT_EQ(CopyDataRequest(c.param, c.text, &section, now, tick), c.request) << c.text;
        EXPECT_EQ(section, c.section) << c.text;
    }
}

// Ten minutes before a 10:30 start the count covers the 600 s until then. Asked to run now, or 10
// s before the start, or after it, the record's 30 s are used.
TEST(Countdown, ARunAskedForNowIsNotStretchedToTheStartTime) {
    TRecNextActionToActivate record;
    record.iCountDownTime = 30;
    record.dtStartTime = EncodeTime(10, 30, 0, 0);
    const TDateTime day = EncodeDate(2026, 12, 11);
    struct Case {
        TDateTime startedAt;
        bool runNow;
        int seconds;
    } cases[] = {
        {day + EncodeTime(10, 20, 0, 0), false, 600},  // the action not before the start time
        {day + EncodeTime(10, 20, 0, 0), true, 30},
        {day + EncodeTime(9, 0, 0, 0), false, 30},  // an hour and more ahead: an earlier day's
        {day + EncodeTime(10, 29, 50, 0), false, 30},
        {day + EncodeTime(11, 0, 0, 0), false, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountdownSecondsFor(record, c.startedAt, c.runNow), c.seconds)
            << TimeToStr(c.startedAt) << " " << c.runNow;
}

// The caption shows the count minus the whole seconds elapsed: 10 at 0.5 s, 9 at 1.0 s. Act turns
// true when that reaches 0. A count of 0 or below acts at once and shows the count as given.
TEST(Countdown, TickCaptionAndWhenToAct) {
    const TDateTime start = EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0);
    const TDateTime second = EncodeTime(0, 0, 1, 0);
    struct Case {
        int count;
        double after;  // seconds
        const char* caption;
        bool act;
    } cases[] = {
        {10, 0.5, "Countdown Time Left: 10 s", false}, {10, 1.0, "Countdown Time Left: 9 s", false},
        {10, 9.5, "Countdown Time Left: 1 s", false},  {10, 10.0, "Countdown Time Left: 0 s", true},
        {0, 0.5, "Countdown Time Left: 0 s", true},    {-3, 0.5, "Countdown Time Left: -3 s", true},
    };
    for (const Case& c : cases) {
        TCountdownTick tick = CountdownTick(c.count, start, start + c.after * second);
        EXPECT_EQ(tick.Caption, c.caption) << c.count << " " << c.after;
        EXPECT_EQ(tick.Act, c.act) << c.count << " " << c.after;
    }
    // A clock set back during the count: the absolute difference counts.
    EXPECT_EQ(CountdownTick(10, start, start - 3 * second).Caption, "Countdown Time Left: 7 s");
}

// Blank or whitespace-only text gives no line. Otherwise the date-time string, a space and the
// text follow, hence two spaces before "has".
TEST(Countdown, HistoryLinesAndTheirLogEntry) {
    EXPECT_EQ(HistoryLine(" \t\r\n", 0), "");
    EXPECT_EQ(HistoryLine("", 0), "");
    std::string line = HistoryLine(" has aborted", EncodeDate(2026, 12, 12));
    EXPECT_EQ(line, DateTimeToStr(EncodeDate(2026, 12, 12)) + "  has aborted");
    EXPECT_EQ(CountdownPlanText("Reboot Safely", 3), "Computer will Reboot Safely after 3 s");
    // JoinHistory drops the given number of leading lines and joins the rest with CRLF; nothing
    // left gives "".
    EXPECT_EQ(JoinHistory({"a", "b", "c"}, 1), "b\r\nc");
    EXPECT_EQ(JoinHistory({"a"}, 1), "");
}

// Add is true when the event starts counting at once and false when it joins the waiting list.
// Each EndCount moves the next waiting name to Current and returns it, in arrival order,
// duplicates kept.
TEST(Countdown, EventsDueDuringACountWaitTheirTurnInOrder) {
    TCountdownQueue queue;
    EXPECT_FALSE(queue.Counting());
    EXPECT_EQ(queue.EndCount(), "") << "ending with nothing counted changes nothing";
    EXPECT_TRUE(queue.Add("Action1"));
    // Due during the count, the same event of another day included: each waits, none is lost.
    EXPECT_FALSE(queue.Add("Action2"));
    EXPECT_FALSE(queue.Add("Action3"));
    EXPECT_FALSE(queue.Add("Action2"));
    EXPECT_EQ(queue.Current(), "Action1");
    EXPECT_EQ(queue.Waiting(), 3u);
    EXPECT_EQ(queue.EndCount(), "Action2");
    EXPECT_EQ(queue.EndCount(), "Action3");
    EXPECT_EQ(queue.EndCount(), "Action2");
    EXPECT_EQ(queue.EndCount(), "");
    EXPECT_FALSE(queue.Counting());
    EXPECT_TRUE(queue.Add("Action4")) << "the next event after the last count counts at once";
    // A run asked for now keeps its kind while it waits.
    EXPECT_FALSE(queue.CurrentRunsNow());
    // The second argument marks a run asked for now; CurrentRunsNow reports it only once that
    // entry becomes current.
    EXPECT_FALSE(queue.Add("Action4", true));
    EXPECT_EQ(queue.EndCount(), "Action4");
    EXPECT_TRUE(queue.CurrentRunsNow());
    EXPECT_EQ(queue.EndCount(), "");
    EXPECT_FALSE(queue.CurrentRunsNow());
}

}  // namespace

// The desktop program carries the events out only while its account may read them and record
// what was done; each change of the answer is reported once.
TEST(ScheduleAccess, StandsAsideWhileTheEventsCantBeReadOrRecorded) {
    test::FakeOs fake;
    os::ScopedOs scoped(fake);
    const std::string events = "C:\\V\\Config\\Config.INI";
    // The record's path comes from GetDoneRecordPath, so marking it unreplaceable in the fake
    // makes the record unwritable.
    const std::string record = GetDoneRecordPath(events);
    // readable and recordable set the fake's rights; changed and carries are the expected Check
    // and Carries; log and tip the expected texts.
    struct Step {
        bool readable, recordable;
        bool changed, carries;
        std::string log, tip;
        bool serviceRuns = true;
    };
    const std::string aside = ": the Vesperon service carries them out.";
    const std::string mayNotChangeTip =
        "This account may not change the events: the service runs them.";
    const Step steps[] = {
        {true, true, false, true, "", ""},  // the usual case says nothing
        {true, false, true, false,
         "This account may not change the shutdown events in " + events +
             " or record what was done of them" + aside,
         mayNotChangeTip},
        {true, false, false, false, "", mayNotChangeTip},  // said once
        {false, false, true, false,
         "This account can't read the shutdown events in " + events + aside,
         "This account can't read the events: the service runs them."},
        // Without the service nobody else would carry them out.
        {true, false, true, true,
         "This account may not record what is done of the shutdown events in " + events +
             " and the Vesperon service is not running: Vesperon carries them out without that "
             "record.",
         "", false},
        {true, false, false, true, "", "", false},
        {true, false, true, false,
         "This account may not change the shutdown events in " + events +
             " or record what was done of them" + aside,
         mayNotChangeTip},
        {true, true, true, true,
         "This account reads the shutdown events in " + events +
             " and records what is done of them: Vesperon carries them out.",
         ""},
    };
    // One object through all steps: Check reports a change against the previous step's answer. So
    // a repeated state returns false and keeps its tip.
    TScheduleAccess access;
    for (const Step& step : steps) {
        fake.unreadableFiles.clear();
        fake.unreplaceableFiles.clear();
        if (!step.readable) fake.unreadableFiles.insert(events);
        // Only being able to replace the record decides "recordable"; the rights to the event file
        // itself are not touched here.
        if (!step.recordable) fake.unreplaceableFiles.insert(record);
        fake.serviceRunning = step.serviceRuns;
        SCOPED_TRACE(std::to_string(step.readable) + std::to_string(step.recordable) +
                     std::to_string(step.serviceRuns));
        EXPECT_EQ(access.Check(events), step.changed);
        EXPECT_EQ(access.Carries(), step.carries);
        if (step.changed) {
            EXPECT_EQ(access.LogText(events), step.log);
        }
        EXPECT_EQ(access.TrayTip(), step.tip);
        // Every tip, including the long refusals, must fit 64 characters.
        EXPECT_LE(access.TrayTip().size(), 64u) << "the tray tip's room";
    }
}

// The rights are asked when due, not at every tick: when the event file or the record was written,
// made or removed, when the clock went back, and every ten seconds otherwise.
TEST(ScheduleAccess, AsksAgainWhenAFileChangesOrTenSecondsHavePassed) {
    // Only Read checks are counted, one for each time the rights are asked.
    struct CountingOs : test::FakeOs {
        int asked = 0;
        bool MayAccessFile(const std::string& path, os::FileAccess access) override {
            if (access == os::FileAccess::Read) ++asked;
            return FakeOs::MayAccessFile(path, access);
        }
    } fake;
    os::ScopedOs scoped(fake);
    // A folder named after the process id keeps parallel runs apart; it is removed at the end.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vesperon-access-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string events = (folder / "Config.INI").string();
    const auto write = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    write(events, "[Action1]\n");
    const TDateTime start = fake.now;
    const auto at = [&](double seconds) { fake.now = start + seconds / 86400; };
    TScheduleAccess access;
    struct Step {
        double seconds;
        std::function<void()> change;
        int asked;
        const char* what;
    } steps[] = {
        {0, nullptr, 1, "the first time"},
        {1, nullptr, 1, "a second later"},
        {9.9, nullptr, 1, "nearly ten seconds later"},
        {10, nullptr, 2, "ten seconds later"},
        {11, [&] { write(events, "[Action1]\n[Action2]\n"); }, 3, "the event file written"},
        {12, [&] { write(GetDoneRecordPath(events), "x"); }, 4, "the record made"},
        {13, nullptr, 4, "nothing changed"},
        {14, [&] { std::filesystem::remove(GetDoneRecordPath(events)); }, 5, "the record removed"},
        {5, nullptr, 6, "the clock set back"},
        {6, nullptr, 6, "nothing changed"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        at(step.seconds);
        if (step.change) step.change();
        access.CheckWhenDue(events);
        EXPECT_EQ(fake.asked, step.asked);
    }
    // An answer that changed while nobody asked is reported when it is asked.
    fake.unreadableFiles.insert(events);
    // Only 5 s after the last asking at 5 s: the new refusal is not seen, Check returns false and
    // Carries stays true.
    at(10);
    EXPECT_FALSE(access.CheckWhenDue(events));
    EXPECT_TRUE(access.Carries());
    // 11 s on, the rights are asked and the change is reported.
    at(16);
    EXPECT_TRUE(access.CheckWhenDue(events));
    EXPECT_FALSE(access.Carries());
    // The service is asked at every call while the account may not record: one that stops is
    // taken over at once, not when the rights are asked again.
    fake.unreadableFiles.clear();
    fake.unreplaceableFiles.insert(GetDoneRecordPath(events));
    // Ten seconds after 16 s the rights are asked. Recording is refused while the service runs, so
    // the desktop program stands aside.
    at(26);
    EXPECT_TRUE(access.CheckWhenDue(events));
    EXPECT_FALSE(access.Carries()) << "the service carries the events out";
    fake.serviceRunning = false;
    at(27);
    EXPECT_TRUE(access.CheckWhenDue(events));
    EXPECT_TRUE(access.Carries());
    fake.serviceRunning = true;
    at(28);
    EXPECT_TRUE(access.CheckWhenDue(events));
    EXPECT_FALSE(access.Carries());
    // Six askings from the steps plus those at 16 and 26 s; at 27 and 28 s only the service's
    // state changed.
    EXPECT_EQ(fake.asked, 8) << "the rights themselves were not asked meanwhile";
    std::filesystem::remove_all(folder);
}
