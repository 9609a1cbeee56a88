// Where the user sees when events run: the editor's next-run list and its questions at OK, the
// grid's "Next run" column and the tray tip.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/VesperonCmdActions.h"
#include "cli/VesperonCmdParse.h"
#include "desktop/VesperonCenterForm.h"
#include "desktop/VesperonEntryForm.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FakeOs.h"

namespace {

// Whole days count from the date part and the hour and minute add a fraction of a day, so At(2027,
// 1, 1, 10) is 1 January 2027 plus 10/24.
TDateTime At(int y, int m, int d, int hour = 0, int minute = 0) {
    return EncodeDate(y, m, d) + EncodeTime(hour, minute, 0, 0);
}

// United States settings make the expected texts read as month/day/year with a 12-hour clock;
// TearDown restores the defaults so later tests are unaffected.
class NextRunViews : public ::testing::Test {
  protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::UnitedStates()); }
    void TearDown() override { ResetFormatSettings(); }

    // Parses the text into an in-memory file, so each test builds its events without touching
    // disk.
    static TIniFile Events(const std::string& text) {
        TIniFile ini;
        ini.SetText(text);
        return ini;
    }
    // Declared before scoped, so the fake is built first and outlives the scope that installs it.
    test::FakeOs fake;
    os::ScopedOs scoped{fake};
};

// The editor's list: five runs as the engine makes them, today's passed start "at once", or the
// sentence for an event that will not run.
TEST_F(NextRunViews, TheEditorListsTheNextFiveRuns) {
    // From Friday 1 January 2027, 10:00.
    const TDateTime from = At(2027, 1, 1, 10);
    // Action2 repeats every 3 days from today at 9:00, already passed at 10:00; Action3 is
    // disabled.
    const TIniFile ini = Events(
        "[Action1]\nStartTime=20:00:00\nRPStartDate=1/1/2027\nRPRecurrenceType=3\n"
        "RPInterval=2\nRPInstance=0\nRPDayOfWeekMask=2\n"
        "[Action2]\nStartTime=09:00:00\nRPStartDate=1/1/2027\nRPInterval=3\n"
        "[Action3]\nStartTime=09:00:00\nRPStartDate=1/1/2027\nEnableThisEvent=0\n");
    // The expected Monday runs are two months apart, and each later date is shown as the moment
    // itself.
    EXPECT_EQ(NextRunsText(NextRuns(ini, "Action1", from, kNextRunsShown), from),
              "Monday, 1/4/2027 8:00:00 PM\r\nMonday, 3/1/2027 8:00:00 PM\r\n"
              "Monday, 5/3/2027 8:00:00 PM\r\nMonday, 7/5/2027 8:00:00 PM\r\n"
              "Monday, 9/6/2027 8:00:00 PM");
    // Today's 9:00 is past at 10:00, so the first line says "at once" for today's date; the next
    // runs follow 3 days apart: 1/4 and 1/7.
    EXPECT_EQ(NextRunsText(NextRuns(ini, "Action2", from, 3), from),
              "Friday, 1/1/2027, at once\r\nMonday, 1/4/2027 9:00:00 AM\r\n"
              "Thursday, 1/7/2027 9:00:00 AM");
    // A disabled event gets the single sentence instead of a list.
    EXPECT_EQ(NextRunsText(NextRuns(ini, "Action3", from, kNextRunsShown), from),
              "This event will not run.");
}

// Each question at OK comes for its case only; the settings are the editor's values written as
// saving writes them.
TEST_F(NextRunViews, TheQuestionsAtOkComeForTheirCasesOnly) {
    const TDateTime now = At(2027, 1, 1, 10);
    struct Case {
        const char* what;
        std::function<void(TVesperonEntryValues&)> change;
        std::string recurrence;  // extra recurrence keys
        TPowerAbilities power;
        std::vector<std::string> asked;  // a distinctive part of each question, in order
    };
    // A default TPowerAbilities lets hibernation and sleep pass without a question; cannot sets
    // both of its flags to false.
    const TPowerAbilities able, cannot{false, false};
    // Every case starts from a 20:00 Power Off Safely event dated from 12/1/2026, which asks
    // nothing, so only the listed change can raise a question.
    const std::vector<Case> cases = {
        {"a plain event", [](TVesperonEntryValues&) {}, "", cannot, {}},
        {"will not run",
         [](TVesperonEntryValues&) {},
         "RPEndType=2\nRPEndDate=12/31/2026\n",
         able,
         {"will not run"}},
        {"disabled: meant not to run",
         [](TVesperonEntryValues& v) { v.bEnableThisEvent = false; },
         "RPEndType=2\nRPEndDate=12/31/2026\n",
         able,
         {}},
        {"passed today",
         [](TVesperonEntryValues& v) { v.dtStartTime = EncodeTime(9, 0, 0, 0); },
         "",
         able,
         {"at once: Power Off Safely."}},
        {"passed today, with a condition",
         [](TVesperonEntryValues& v) {
             v.dtStartTime = EncodeTime(9, 0, 0, 0);
             v.bCondEnableCheckCPUIdle = true;
         },
         "",
         able,
         {"as soon as its conditions hold"}},
        {"passed today, Do Nothing",
         [](TVesperonEntryValues& v) {
             v.dtStartTime = EncodeTime(9, 0, 0, 0);
             v.iBehavior = sbDoNothing;
         },
         "",
         able,
         {}},
        {"passed today, its effective duration over",
         [](TVesperonEntryValues& v) {
             v.dtStartTime = EncodeTime(9, 0, 0, 0);
             // One hour from 9:00 ends at 10:00, the case's now, so the window is over and no
             // at-once question is asked.
             v.iCondEffectiveDuration = 1;
         },
         "",
         able,
         {}},
        {"hibernation off",
         [](TVesperonEntryValues& v) { v.iBehavior = sbHibernate; },
         "",
         cannot,
         {"Hibernation is off"}},
        {"hibernation on",
         [](TVesperonEntryValues& v) { v.iBehavior = sbHibernate; },
         "",
         able,
         {}},
        {"cannot sleep",
         [](TVesperonEntryValues& v) { v.iBehavior = sbSuspend; },
         "",
         cannot,
         {"can't sleep"}},
        {"by force without Abort",
         [](TVesperonEntryValues& v) {
             v.iBehavior = sbRebootByForce;
             v.bEnableAbort = false;
         },
         "",
         able,
         {"Reboot By Force closes programs"}},
        {"by force without a countdown",
         [](TVesperonEntryValues& v) {
             v.iBehavior = sbRebootByForce;
             // A zero countdown raises the same question as a missing Abort.
             v.iCountDownTime = 0;
         },
         "",
         able,
         {"Reboot By Force closes programs"}},
        {"by force with a countdown and Abort",
         [](TVesperonEntryValues& v) { v.iBehavior = sbRebootByForce; },
         "",
         able,
         {}},
        {"two at once",
         [](TVesperonEntryValues& v) {
             // Both problems at once: 9:30 is past at 10:00 and the forced action has no Abort, so
             // two questions come in the order listed.
             v.iBehavior = sbPowerOffByForce;
             v.bEnableAbort = false;
             v.dtStartTime = EncodeTime(9, 30, 0, 0);
         },
         "",
         able,
         {"at once: Power Off By Force.", "Power Off By Force closes programs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVesperonEntryValues values = NewEventValues("Action1", now);
        values.iBehavior = sbPowerOffSafely;
        values.dtStartTime = EncodeTime(20, 0, 0, 0);
        c.change(values);
        // The callback adds the recurrence keys to the unsaved file the same way saving writes
        // them.
        const TIniFile unsaved =
            UnsavedEvent("Action1", values, [&](TIniFile& ini, const std::string& section) {
                // The case's extra keys are parsed as a section, then copied key by key; each line
                // has an '=', so the split at the first one gives the name and the value.
                TIniFile keys = Events("[" + section + "]\n" + c.recurrence +
                                       "RPStartDate=12/1/2026\nRPRecurrenceType=0\n");
                for (const std::string& line : keys.ReadSectionValues(section)) {
                    const std::size_t eq = line.find('=');
                    ini.WriteString(section, line.substr(0, eq), line.substr(eq + 1));
                }
            });
        // The questions are returned in the order they are asked at OK.
        const std::vector<std::string> asked = SaveWarnings(unsaved, "Action1", now, c.power);
        // The counts must match first; only then is indexing both vectors safe.
        ASSERT_EQ(asked.size(), c.asked.size());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_NE(asked[i].find(c.asked[i]), std::string::npos) << asked[i];
            // Every question ends with the same closing line, after two carriage returns.
            EXPECT_NE(asked[i].find("\r\rSave it anyway?"), std::string::npos) << asked[i];
        }
    }
    // A stored event whose hand-made name holds a tab is looked at as any other.
    TVesperonEntryValues values = NewEventValues("Action\t9", now);
    values.iBehavior = sbSuspend;
    values.dtStartTime = EncodeTime(20, 0, 0, 0);
    const TIniFile tabbed =
        UnsavedEvent("Action\t9", values, [](TIniFile& ini, const std::string& section) {
            ini.WriteString(section, "RPStartDate", "12/1/2026");
            ini.WriteString(section, "RPRecurrenceType", "0");
        });
    const std::vector<std::string> asked = SaveWarnings(tabbed, "Action\t9", now, cannot);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("can't sleep"), std::string::npos) << asked[0];
}

// The grid's column and the tray tip come from the same computation; the column sorts by the
// moment, the events that will not run last.
TEST_F(NextRunViews, TheGridColumnAndTheTrayTip) {
    const TDateTime now = At(2027, 1, 1, 10);
    const TIniFile ini = Events(
        "[Action1]\nBehavior=3\nStartTime=21:00:00\nRPStartDate=1/1/2027\n"
        "[Action2]\nBehavior=2\nStartTime=09:00:00\nRPStartDate=1/1/2027\n"
        "CondEffectiveDuration=0\n"
        "[Action3]\nBehavior=4\nStartTime=20:00:00\nRPStartDate=1/1/2027\nEnableThisEvent=0\n"
        "[Action4]\nBehavior=6\nStartTime=20:00:00\nRPStartDate=1/1/2027\n");
    std::string nextName;
    // Rows come back in file order, one per section; nextName is filled as well but not checked
    // here.
    std::vector<TEventGridRow> rows = LoadEventRows(ini, nextName, now);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Cells[kNextRunColumn], "Friday, 1/1/2027 9:00:00 PM");
    // Action2's 9:00 is past and its effective duration is 0, so its next run is tomorrow.
    EXPECT_EQ(rows[1].Cells[kNextRunColumn], "Saturday, 1/2/2027 9:00:00 AM");
    EXPECT_EQ(rows[2].Cells[kNextRunColumn], "This event will not run.");
    // Ascending by moment: Action4 at 20:00, Action1 at 21:00, Action2 tomorrow, and the event
    // that won't run after all of them.
    SortEventRows(rows, kNextRunColumn, true);
    std::vector<std::string> order;
    for (const TEventGridRow& row : rows) order.push_back(row.Cells[0]);
    EXPECT_EQ(order, (std::vector<std::string>{"Action4", "Action1", "Action2", "Action3"}));
    // Descending puts the event that won't run first, so it sorts as later than any moment.
    SortEventRows(rows, kNextRunColumn, false);
    EXPECT_EQ(rows[0].Cells[0], "Action3");

    // The earliest run across all events is Action4 at 20:00, so the tip names its action and
    // moment.
    EXPECT_EQ(TrayTipText(ini, now, "Friday", TScheduleState()),
              "Computer will Power Off By Force\rAt Friday, 1/1/2027 8:00:00 PM");
    // An rfind at position 0 checks that the text starts with the greeting line; with no run
    // ahead, only that start is fixed.
    EXPECT_EQ(TrayTipText(Events("[Action1]\nEnableThisEvent=0\n"), now, "Friday", TScheduleState())
                  .rfind("Vesperon, my work partner.\r", 0),
              0u);

    // A first run at once is said at the moment the tip shows, not at the one computed.
    const TTrayTipRun atOnce =
        FirstTrayTipRun(Events("[Action1]\nBehavior=6\nStartTime=09:00:00\nRPStartDate=1/1/2027\n"
                               "CondEnableCheckCPUIdle=1\n"),
                        now, TScheduleState());
    // 45.0 / 86400 is 45 seconds as a fraction of a day, so the at-once run is stated at 10:00:45,
    // the moment the tip shows.
    EXPECT_EQ(TrayTipText(atOnce, now + 45.0 / 86400, "Friday"),
              "Computer will Power Off By Force\rAt Friday, 1/1/2027 10:00:45 AM");
    // A run that is not at once keeps its computed 8:00 PM whatever the moment of display.
    EXPECT_EQ(
        TrayTipText(FirstTrayTipRun(ini, now, TScheduleState()), now + 45.0 / 86400, "Friday"),
        "Computer will Power Off By Force\rAt Friday, 1/1/2027 8:00:00 PM");
}

// The engine fixture adds an event file and the record of done tasks on the fake disk.
class NextRunViewsRecord : public test::EngineFixture {};

// The views read the record once per pass: while another program holds it, the grid, the tray
// tip and VesperonCmd's list each wait for it once, not once per event.
TEST_F(NextRunViewsRecord, ABusyRecordIsWaitedForOncePerPass) {
    fake.debugServer = 77;
    std::string file;
    for (const char* section : {"Action1", "Action2", "Action3", "Action4"})
        file += Event(section, "20:00:00");
    WriteEventFile(file);
    // The done mark is written before the lock is taken, so it succeeds.
    ASSERT_TRUE(MarkOccurrenceDone("Action1", Now()));
    // Holding the lock beside the record makes every reader trace kWait each time it waits.
    const os::FileLockHandle held = os::System().HoldFileLock(GetDoneRecordPath() + ".lock", 1000);
    ASSERT_NE(held, 0u);
    const char* const kWait = "The record of done tasks can't be locked";

    const TIniFile ini(GetEventFilePath());
    std::string nextName;
    // The counts are cumulative: each view adds exactly one wait, though the file holds four
    // events.
    EXPECT_EQ(LoadEventRows(ini, nextName, Now()).size(), 4u);
    EXPECT_EQ(fake.CountTraces(kWait), 1) << "the grid";
    TrayTipText(ini, Now(), "Friday", ReadScheduleState(ini));
    EXPECT_EQ(fake.CountTraces(kWait), 2) << "the tray tip";
    std::ostringstream out, err;
    TCmdRequest request;
    std::string error;
    ASSERT_TRUE(ParseCmdLine({"/list"}, request, error)) << error;
    // A host with no desktop window and no running service, so /list works from the file alone.
    struct : TCmdHost {
        os::WindowHandle DesktopWindow() override { return 0; }
        bool ServiceRunning() override { return false; }
    } host;
    EXPECT_EQ(RunCmdRequest(request, host, out, err, GetEventFilePath()), 0);
    EXPECT_EQ(fake.CountTraces(kWait), 3) << "VesperonCmd /list";
    os::System().ReleaseFileLock(held);
}

// A count of this program whose begun mark could not be recorded (the record was busy) is still
// this program's: its views show the occurrence as running now, not tomorrow.
TEST_F(NextRunViewsRecord, ACountTheRecordMissesIsStillSeen) {
    // The expected tomorrow run below shows that the fixture's Now() is past 9:00.
    WriteEventFile(Event("Action1", "9:00:00 AM"));
    const os::FileLockHandle held = os::System().HoldFileLock(GetDoneRecordPath() + ".lock", 1000);
    ASSERT_NE(held, 0u);
    // The count begins even though the record is locked; only its begun mark goes unrecorded.
    ASSERT_TRUE(BeginOccurrenceCount("Action1", Now()));
    os::System().ReleaseFileLock(held);

    const TIniFile ini(GetEventFilePath());
    TDateTime next = 0;
    // The state read from the record alone has no trace of the count, so it gives tomorrow's 9:00.
    ASSERT_TRUE(GetNextRun(ini, "Action1", Now(), ReadScheduleState(ini), next));
    EXPECT_EQ(next, Today(9, 0, 0) + 1) << "the record alone knows nothing of it";
    // The program's own state knows its running count, so the occurrence is placed now.
    ASSERT_TRUE(GetNextRun(ini, "Action1", Now(), ReadProgramScheduleState(ini), next));
    EXPECT_EQ(next, Now());
    EXPECT_EQ(TrayTipText(ini, Now(), "Friday", ReadProgramScheduleState(ini)),
              "Computer will " + GetBehaviorName(6) + "\rAt " + NextRunText(Now()));
}

}  // namespace
