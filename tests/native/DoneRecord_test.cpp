// The record of the occurrences already done: its file beside the event file, shared by the two
// programs, and what the scan, the refresh, the timer threads and the service do with it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/CommUnit.h"
#include "engine/IniRecurrenceUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/IniFile.h"
#include "service/VesperonThread.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FakeOs.h"

namespace {

constexpr os::WindowHandle kMainWindow = 9001;
const std::string kIdle = "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=5\n";

class DoneRecord : public test::EngineFixture {
  protected:
    std::string RecordText() {
        std::ifstream in(GetDoneRecordPath(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteRecord(const std::string& text) {
        std::ofstream(GetDoneRecordPath(), std::ios::binary | std::ios::trunc) << text;
    }
    // Rewrites the event file with a last-write time of its own.
    void Save(const std::string& text) {
        WriteEventFile(text);
        std::filesystem::last_write_time(
            GetEventFilePath(),
            std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++m_saves));
    }
    int Skips(const std::string& title) { return CountLog("Task [" + title + "] of "); }

    // The service program beside the desktop program, sharing its event file and record.
    void BecomeService() {
        SetEngineHost(TEngineHost::Service);
        fake.programFilePath = folder + "/Bin/VesperonServiceApplication.exe";
    }
    void StartService() {
        m_service = (new TThreadVesperon())->Link();
        m_service->Resume();
    }
    void StopService() {
        if (!m_service) return;
        m_service->Terminate();
        EXPECT_TRUE(fake.RunUntilAllEnded(10));
        m_service.reset();
    }
    void TearDown() override {
        StopService();
        EngineFixture::TearDown();
    }

    std::shared_ptr<TVesperonThreadLink> m_service;
    int m_saves = 0;
};

TEST_F(DoneRecord, ToleratesAMissingEmptyOrDamagedFileAndRewritesIt) {
    EXPECT_EQ(GetDoneRecordPath(), GetEventFilePath() + ".done");
    // Without a record, reading or clearing it leaves no file behind (nor its lock).
    EXPECT_TRUE(ReadDoneRecord().empty());
    ClearEventDoneRecord("Action1");
    EXPECT_FALSE(std::filesystem::exists(GetDoneRecordPath() + ".lock"));
    EXPECT_FALSE(std::filesystem::exists(GetDoneRecordPath()));
    struct Case {
        const char* name;
        bool exists;
        std::string text;
        std::string rewritten;  // after Action1 is marked done today
    } cases[] = {
        {"missing", false, "", "2026-12-11 Action1\r\n"},
        {"empty", true, "", "2026-12-11 Action1\r\n"},
        {"binary", true, std::string("\0\xff\x12\n\x80[x]", 8), "2026-12-11 Action1\r\n"},
        {"truncated line, bad date, no section", true,
         "2026-12-10 Action2\n2026-12-1\n2026-02-30 Action3\n2026-12-10 \n2026-12-10",
         "2026-12-11 Action1\r\n2026-12-10 Action2\r\n"},
        // A week back and a week ahead are kept; beyond, the days are forgotten.
        {"old and far days dropped", true,
         "2026-12-03 Action2\r\n2026-12-04 Action3\r\n2026-12-18 Action4\r\n"
         "2026-12-19 Action5\r\n",
         "2026-12-11 Action1\r\n2026-12-04 Action3\r\n2026-12-18 Action4\r\n"},
        {"the latest day of a section counts", true,
         "2026-12-09 Action2\n2026-12-10 Action2\n2026-12-08 Action2\n",
         "2026-12-11 Action1\r\n2026-12-10 Action2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(GetDoneRecordPath());
        if (c.exists) WriteRecord(c.text);
        EXPECT_EQ(DoneDayFor(ReadDoneRecord(), "Action1", Today(0, 0, 0)), 0);
        EXPECT_TRUE(MarkOccurrenceDone("Action1", Today(22, 0, 0)));
        EXPECT_EQ(RecordText(), c.rewritten);
        EXPECT_FALSE(MarkOccurrenceDone("Action1", Today(23, 0, 0)));
    }
}

TEST_F(DoneRecord, ADayDoneHoldsBackItselfAndEarlierDaysUntilCleared) {
    TDateTime doneDay = 0;
    EXPECT_TRUE(MarkOccurrenceDone("Action1", Today(10, 0, 0)));
    EXPECT_FALSE(MarkOccurrenceDone("Action1", Today(10, 0, 0) - 1, &doneDay));
    EXPECT_EQ(doneDay, Today(0, 0, 0)) << "the clock went back: the later day holds";
    EXPECT_TRUE(MarkOccurrenceDone("Action1", Today(10, 0, 0) + 1));
    EXPECT_TRUE(MarkOccurrenceDone("action1", Today(10, 0, 0) + 1)) << "another section";

    ClearEventDoneRecord("Action1");
    EXPECT_EQ(RecordText(), "2026-12-12 action1\r\n");
    EXPECT_TRUE(MarkOccurrenceDone("Action1", Today(10, 0, 0)));
    ClearEventDoneRecord("Action9");  // nothing recorded: nothing changes
    EXPECT_EQ(RecordText(), "2026-12-11 Action1\r\n2026-12-12 action1\r\n");
}

TEST_F(DoneRecord, WithoutTheLockTheEventGoesAheadAndOnlyItsLineIsAddedAtTheEnd) {
    WriteRecord("2026-12-10 Action1\r\n");
    const os::FileLockHandle other = os::System().HoldFileLock(GetDoneRecordPath() + ".lock", 0);
    ASSERT_NE(other, 0);
    EXPECT_TRUE(MarkOccurrenceDone("Action1", Today(10, 0, 0)));
    EXPECT_EQ(RecordText(), "2026-12-10 Action1\r\n\x01\r\n2026-12-11 Action1\r\n");
    // What the file says still holds while the other program keeps the lock.
    EXPECT_FALSE(MarkOccurrenceDone("Action1", Today(10, 0, 0) - 1));
    // This program keeps what it carried out, and writes it once the lock is let go.
    EXPECT_EQ(CountLog("Task [Action1] of 12/11/2026 is carried out, but the record of done "
                       "tasks can't be written"),
              1);
    os::System().ReleaseFileLock(other);
    EXPECT_FALSE(MarkOccurrenceDone("Action1", Today(10, 0, 0)));
    EXPECT_EQ(RecordText(), "2026-12-11 Action1\r\n");
}

// A clearing runs under the event file's lock, which others wait for only a few seconds: it
// waits a second at most for the record.
TEST_F(DoneRecord, ASaveWaitsASecondAtMostForTheOtherProgramsLockAndEachTurnHereIsBounded) {
    WriteRecord("2026-12-11 Action1\r\n2026-12-11 Action2\r\n");
    const std::string lockPath = GetDoneRecordPath() + ".lock";
    // The other program lets go of the record a moment after the editor saves Action1: waited for.
    const os::FileLockHandle other = os::System().HoldFileLock(lockPath, 0);
    ASSERT_NE(other, 0);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        os::System().ReleaseFileLock(other);
    });
    EXPECT_TRUE(ClearEventDoneRecord("Action1"));
    release.join();
    EXPECT_EQ(RecordText(), "2026-12-11 Action2\r\n");

    // Held for longer: the clearing gives up within about a second, the record as it was.
    const os::FileLockHandle held = os::System().HoldFileLock(lockPath, 0);
    ASSERT_NE(held, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ClearEventDoneRecord("Action2"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));

    // A thread of this program that can't have its turn goes ahead unrecorded rather than wait
    // for as long as the holder takes.
    std::thread holder([] { ClearEventDoneRecord("Action2"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(MarkOccurrenceDone("Action3", Today(10, 0, 0)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500))
        << "the turn was not bounded";
    holder.join();
    os::System().ReleaseFileLock(held);
    // Neither could have the record: its done is added at the record's end, after a "\x01" line.
    EXPECT_EQ(RecordText(), "2026-12-11 Action2\r\n\x01\r\n2026-12-11 Action3\r\n");
}

TEST_F(DoneRecord, AFileLockExcludesEveryOtherHolderUntilReleased) {
    const std::string path = folder + "/Config/probe.lock";
    const os::FileLockHandle first = os::System().HoldFileLock(path, 0);
    ASSERT_NE(first, 0);
    EXPECT_EQ(os::System().HoldFileLock(path, 50), 0);
    os::System().ReleaseFileLock(first);
    const os::FileLockHandle second = os::System().HoldFileLock(path, 0);
    EXPECT_NE(second, 0);
    os::System().ReleaseFileLock(second);
    EXPECT_EQ(os::System().HoldFileLock(folder + "/no such folder/x.lock", 0), 0);
}

TEST_F(DoneRecord, ACpuEventThatFiredIsNotRunAgainAfterASaveAHandBackOrARestart) {
    BecomeService();
    fake.SetNow(Today(9, 59, 0));
    const std::string file = Event("IdleAction", "10:00:00 AM", kIdle);
    Save(file);
    StartService();
    fake.RunUntil(Today(10, 1, 0));
    ASSERT_EQ(fake.SimulatedRequests(kSimulationFile).size(), 1u);

    fake.RunUntil(Today(12, 0, 0));
    Save(file);
    fake.RunFor(10);
    fake.SetWindow("Vesperon", 0x5150);  // the desktop program runs for a while
    fake.RunFor(10);
    fake.SetWindow("Vesperon", 0);
    fake.RunFor(10);
    StopService();
    StartService();
    fake.RunFor(10);

    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size(), 1u);
    EXPECT_EQ(CountLog("Start/restart timer threads"), 4);
    EXPECT_EQ(CountLog("Create Thread of task [IdleAction]"), 1);
    EXPECT_EQ(Skips("IdleAction"), 1) << "logged once a day";
    EXPECT_EQ(CountLog("Task [IdleAction] of 12/11/2026 is skipped: it is already done for "
                       "12/11/2026."),
              1);
}

TEST_F(DoneRecord, ACountBegunIsKeptBesideTheDaysDoneUntilItEnds) {
    WriteRecord("2026-12-10 Action9\r\n");
    EXPECT_TRUE(BeginOccurrenceCount("Action1", Today(10, 0, 0)));
    EXPECT_TRUE(IsOccurrenceCounting("Action1", Today(23, 0, 0)));
    EXPECT_FALSE(IsOccurrenceCounting("Action1", Today(10, 0, 0) + 1)) << "another occurrence";
    EXPECT_EQ(RecordText(), "2026-12-10 Action9\r\nbegun 2026-12-11 Action1\r\n");
    std::map<std::string, TDateTime> begun;
    EXPECT_EQ(DoneDayFor(ReadDoneRecord(GetEventFilePath(), &begun), "Action1", Today(0, 0, 0)), 0);
    EXPECT_EQ(DoneDayFor(begun, "Action1", Today(0, 0, 0)), Today(0, 0, 0));

    // Cut short: begun still, for the program that takes over; no longer counting here.
    EXPECT_FALSE(EndOccurrenceCount("Action1", false));
    EXPECT_FALSE(IsOccurrenceCounting("Action1", Today(10, 0, 0)));
    EXPECT_EQ(RecordText(), "2026-12-10 Action9\r\nbegun 2026-12-11 Action1\r\n");
    // Counted again and ended by its action or the user: done, and the begun line goes.
    EXPECT_TRUE(BeginOccurrenceCount("Action1", Today(10, 0, 0)));
    EXPECT_TRUE(EndOccurrenceCount("Action1", true));
    EXPECT_EQ(RecordText(), "2026-12-11 Action1\r\n2026-12-10 Action9\r\n");
    EXPECT_FALSE(BeginOccurrenceCount("Action1", Today(11, 0, 0))) << "done: no second count";
    EXPECT_FALSE(IsOccurrenceCounting("Action1", Today(11, 0, 0)));

    // The other program carried it out during the count: its action is not taken twice.
    TDateTime doneDay = 0;
    EXPECT_TRUE(BeginOccurrenceCount("Action2", Today(10, 0, 0)));
    EXPECT_TRUE(MarkOccurrenceDone("Action2", Today(10, 0, 0)));
    EXPECT_FALSE(EndOccurrenceCount("Action2", true, &doneDay));
    EXPECT_EQ(doneDay, Today(0, 0, 0));

    // Saved by the editor or deleted: nothing of it is left.
    EXPECT_TRUE(BeginOccurrenceCount("Action3", Today(10, 0, 0)));
    ClearEventDoneRecord("Action3");
    EXPECT_EQ(RecordText().find("Action3"), std::string::npos);

    // The day a count is of: yesterday's for one begun before midnight, today when none is known.
    EXPECT_TRUE(BeginOccurrenceCount("Action4", Today(23, 59, 50) - 1));
    EXPECT_EQ(OccurrenceCountDay("Action4"), Today(0, 0, 0) - 1);
    EXPECT_EQ(OccurrenceCountDay("Action5"), Today(0, 0, 0));
    EXPECT_FALSE(EndOccurrenceCount("Action4", false));
}

TEST_F(DoneRecord, ACountCutShortIsCarriedOutOnceByTheProgramThatTakesOver) {
    // The desktop program announces a 10:00 event without conditions; its count ends one way or
    // another, the program ends, and the service takes over some minutes after 10:00.
    struct Case {
        const char* name;
        bool cutShort;
        int takeOverMinute;
        const char* extraLines;
        std::size_t runs;
    } cases[] = {
        {"ended by its action or by the user", false, 1, "", 0},
        {"cut short", true, 1, "", 1},
        {"cut short, taken over after its effective duration", true, 61,
         "CondEffectiveDuration=1\n", 0},
    };
    int resumed = 0, lapsed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(GetDoneRecordPath());
        SetEngineHost(TEngineHost::Desktop);
        fake.programFilePath = folder + "/Bin/Vesperon.exe";
        fake.SetNow(Today(9, 59, 0));
        Save(Event("Action1", "10:00:00 AM", c.extraLines));
        const std::size_t requests = fake.SimulatedRequests(kSimulationFile).size();
        const std::size_t announced = fake.copyDataCalls.size();
        StartTimerThreads(kMainWindow, true);
        fake.RunUntil(Today(10, 0, 2));
        ASSERT_EQ(fake.copyDataCalls.size(), announced + 1);
        if (!c.cutShort) {
            EXPECT_TRUE(EndOccurrenceCount("Action1", true));
        }
        EndAllOccurrenceCounts();  // the desktop program ends
        ASSERT_TRUE(fake.RunUntilAllEnded(3));

        fake.RunUntil(Today(10, 0, 0) + c.takeOverMinute / 1440.0);
        BecomeService();
        LastScanDate = 0;
        StartService();
        fake.RunFor(30);
        StopService();
        StartService();  // and once more: once is once
        fake.RunFor(10);
        StopService();
        EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size() - requests, c.runs);
        resumed = CountLog("The countdown of task [Action1] was cut short: it is armed again.");
        lapsed = CountLog("Task Action1 does not start in the effective time");

        // Nor does the desktop program, back the same day, count it again.
        SetEngineHost(TEngineHost::Desktop);
        fake.programFilePath = folder + "/Bin/Vesperon.exe";
        StartTimerThreads(kMainWindow, true);
        fake.RunFor(5);
        EXPECT_EQ(fake.copyDataCalls.size(), announced + 1);
        StopTimerThreads();
        ASSERT_TRUE(fake.RunUntilAllEnded(3));
    }
    // In the service's log, of the cases cut short.
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(lapsed, 1);
}

TEST_F(DoneRecord, TheOtherProgramDoesNotRunWhatOneCarriedOutTheSameDay) {
    // The desktop program counts the event down to its end, then ends; the service takes over
    // the same day.
    fake.SetNow(Today(9, 59, 0));
    Save(Event("IdleAction", "10:00:00 AM", kIdle) + Event("LaterAction", "11:00:00 AM", kIdle));
    StartTimerThreads(kMainWindow, true);
    fake.RunUntil(Today(10, 1, 0));
    ASSERT_EQ(fake.copyDataCalls.size(), 1u);
    EXPECT_TRUE(EndOccurrenceCount("IdleAction", true));
    StopTimerThreads();
    ASSERT_TRUE(fake.RunUntilAllEnded(3));

    BecomeService();
    LastScanDate = 0;
    StartService();
    fake.RunUntil(Today(11, 2, 0));
    EXPECT_EQ(CountLog("Create Thread of task [IdleAction]"), 0);
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size(), 1u) << "LaterAction alone";
    StopService();

    // And the desktop program back after the service carried LaterAction out.
    SetEngineHost(TEngineHost::Desktop);
    fake.programFilePath = folder + "/Bin/Vesperon.exe";
    StartTimerThreads(kMainWindow, true);
    EXPECT_TRUE(TimerThreadSections().empty());
    fake.RunFor(60);
    EXPECT_EQ(fake.copyDataCalls.size(), 1u);
}

TEST_F(DoneRecord, AnEventEditedOrDeletedIsNewAgain) {
    fake.SetNow(Today(9, 59, 0));
    Save(Event("Action1", "10:00:00 AM"));
    StartTimerThreads(kMainWindow, true);
    fake.RunUntil(Today(10, 0, 2));
    ASSERT_EQ(fake.copyDataCalls.size(), 1u);
    // While its count runs, not even the editor's clearing arms it again.
    ClearEventDoneRecord("Action1");
    EXPECT_FALSE(RefreshTimerThread(kMainWindow, "Action1", rmEditedEvent));
    EXPECT_TRUE(EndOccurrenceCount("Action1", true));

    // Refreshed without the editor's clearing, the done occurrence is not armed again.
    fake.RunUntil(Today(11, 0, 0));
    Save(Event("Action1", "12:00:00 PM"));
    EXPECT_FALSE(RefreshTimerThread(kMainWindow, "Action1", rmEditedEvent));
    // Saved by the editor: moved later today, it fires at its new time.
    ClearEventDoneRecord("Action1");
    EXPECT_TRUE(RefreshTimerThread(kMainWindow, "Action1", rmEditedEvent));
    fake.RunUntil(Today(11, 59, 58));
    EXPECT_EQ(fake.copyDataCalls.size(), 1u);
    fake.RunUntil(Today(12, 0, 2));
    EXPECT_EQ(fake.copyDataCalls.size(), 2u);
    EXPECT_TRUE(EndOccurrenceCount("Action1", true));

    // Deleted and created again under the same name: a new event.
    ClearEventDoneRecord("Action1");
    Save(Event("Action1", "1:00:00 PM"));
    EXPECT_TRUE(RefreshTimerThread(kMainWindow, "Action1", rmNewEvent));
    fake.RunUntil(Today(13, 0, 2));
    EXPECT_EQ(fake.copyDataCalls.size(), 3u);
}

TEST_F(DoneRecord, ALapsedOccurrenceIsNotArmedAgain) {
    fake.SetNow(Today(9, 59, 0));
    Save(Event("IdleAction", "10:00:00 AM", kIdle + "CondEffectiveDuration=1\n"));
    fake.cpuSample = [](TDateTime) { return 90.5; };  // never idle
    StartTimerThreads(kMainWindow, true);
    fake.RunUntil(Today(11, 0, 2));
    EXPECT_EQ(CountLog("Task IdleAction does not start in the effective time"), 1);
    StartTimerThreads(kMainWindow, true);
    EXPECT_TRUE(TimerThreadSections().empty());
    fake.RunFor(5);
    EXPECT_EQ(CountLog("Task IdleAction does not start in the effective time"), 1);
}

TEST_F(DoneRecord, TheProgramThatTakesOverACountDoesNotOpenItsToDoItemsAgain) {
    // The desktop program's count of a 10:00 event opened its two items (or had not yet, or an
    // older program wrote the record, which says nothing of them), then was cut short; the
    // service takes over at 10:01.
    const std::string items = "ToDoNum=2\nToDo1=C:\\Tools\\backup.cmd\nToDo2=C:\\notes.txt\n";
    struct Case {
        const char* name;
        bool opened;
        std::size_t opens;
    } cases[] = {{"items opened by the count", true, 0}, {"items not opened yet", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(GetDoneRecordPath());
        fake.shellCalls.clear();
        SetEngineHost(TEngineHost::Desktop);
        fake.programFilePath = folder + "/Bin/Vesperon.exe";
        fake.SetNow(Today(9, 59, 0));
        Save(Event("Action1", "10:00:00 AM", items));
        const std::size_t requests = fake.SimulatedRequests(kSimulationFile).size();
        ASSERT_TRUE(BeginOccurrenceCount("Action1", Today(10, 0, 0)));
        EXPECT_FALSE(AreCountToDoItemsOpened("Action1"));
        if (c.opened) MarkCountToDoItemsOpened("Action1");
        EXPECT_EQ(AreCountToDoItemsOpened("Action1"), c.opened);
        EXPECT_EQ(RecordText(), std::string(c.opened ? "begun 2026-12-11 Action1\r\n"
                                                       "opened 2026-12-11 Action1\r\n"
                                                     : "begun 2026-12-11 Action1\r\n"));
        EXPECT_FALSE(AreToDoItemsOpened("Action1", Today(10, 0, 0) + 1)) << "another day's";
        EXPECT_FALSE(EndOccurrenceCount("Action1", false));
        EndAllOccurrenceCounts();

        fake.RunUntil(Today(10, 1, 0));
        BecomeService();
        LastScanDate = 0;
        StartService();
        fake.RunFor(30);
        StopService();
        EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size() - requests, 1u);
        EXPECT_EQ(fake.shellCalls.size(), c.opens);
        // Done, the record forgets the items with the count.
        EXPECT_EQ(RecordText(), "2026-12-11 Action1\r\n");
    }
    EXPECT_EQ(CountLog("The ToDo items of task [Action1] were opened by its countdown already"), 1);
}

TEST_F(DoneRecord, AnOccurrenceWhoseLeaseALiveProgramHoldsIsTakenOverOnlyWhenThatOneEnds) {
    // Another account's program counts the 10:00 event (its begun line and its lease); this
    // program, desktop or service, scans at 10:00:30 and waits. The other's count then ends by
    // its action (done), or is cut short as it ends (the lease goes with its process).
    struct Case {
        const char* name;
        TEngineHost host;
        bool otherCarriedOut;
        std::size_t runs;
    } cases[] = {
        {"desktop, the other cut short", TEngineHost::Desktop, false, 1},
        {"desktop, the other carried it out", TEngineHost::Desktop, true, 0},
        {"service, the other cut short", TEngineHost::Service, false, 1},
        {"service, the other carried it out", TEngineHost::Service, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEngineHost(c.host);
        fake.SetNow(Today(9, 59, 0));
        Save(Event("Action1", "10:00:00 AM"));
        WriteRecord("begun 2026-12-11 Action1\r\n");
        const std::string lease = OccurrenceLeaseName("Action1", Today(0, 0, 0));
        EXPECT_EQ(lease.compare(0, 7, "Global\\"), 0) << lease;
        fake.leasesHeldElsewhere.insert(lease);
        const std::size_t announced = fake.copyDataCalls.size();
        const std::size_t requests = fake.SimulatedRequests(kSimulationFile).size();
        const int waits = CountLog("Task [Action1] counts down in another program");
        fake.RunUntil(Today(10, 0, 30));
        LastScanDate = 0;
        StartTimerThreads(c.host == TEngineHost::Desktop ? kMainWindow : 0, true);
        fake.RunFor(20);
        EXPECT_EQ(fake.copyDataCalls.size(), announced);
        EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size(), requests);
        EXPECT_EQ(CountLog("Task [Action1] counts down in another program"), waits + 1);
        EXPECT_FALSE(IsOccurrenceCounting("Action1", Today(0, 0, 0)));

        if (c.otherCarriedOut) WriteRecord("2026-12-11 Action1\r\n");
        fake.leasesHeldElsewhere.clear();
        fake.RunFor(5);
        const std::size_t runs = c.host == TEngineHost::Desktop
                                     ? fake.copyDataCalls.size() - announced
                                     : fake.SimulatedRequests(kSimulationFile).size() - requests;
        EXPECT_EQ(runs, c.runs);
        EXPECT_TRUE(TimerThreadSections().empty()) << "the thread ended";
        StopTimerThreads();
        ASSERT_TRUE(fake.RunUntilAllEnded(3));
        EndAllOccurrenceCounts();
        EXPECT_TRUE(fake.leases.empty()) << "every lease let go";
    }
    // Within one program, too, an occurrence has one count.
    SetEngineHost(TEngineHost::Desktop);
    ClearEventDoneRecord("Action1");
    ASSERT_TRUE(BeginOccurrenceCount("Action1", Today(10, 0, 0)));
    bool elsewhere = false;
    EXPECT_FALSE(BeginOccurrenceCount("Action1", Today(11, 0, 0), nullptr, &elsewhere));
    EXPECT_TRUE(elsewhere);
}

TEST_F(DoneRecord, ADoneLineAddedAfterTheBegunLineKeepsTheServiceFromRunningItAgain) {
    // What a count ended by its action leaves when the record could not be replaced (below).
    fake.SetNow(Today(10, 1, 0));
    Save(Event("Action1", "10:00:00 AM"));
    WriteRecord("begun 2026-12-11 Action1\r\n\x01\r\n2026-12-11 Action1\r\n");
    const std::size_t requests = fake.SimulatedRequests(kSimulationFile).size();
    BecomeService();
    LastScanDate = 0;
    StartService();
    fake.RunFor(30);
    StopService();
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size(), requests);
    EXPECT_EQ(CountLog("The countdown of task [Action1] was cut short"), 0);
}

TEST_F(DoneRecord, ADoneDayTheRecordCantTakeIsAddedAtOnceKeptAndWrittenOnceAtTheNextScan) {
    // The other program holds the record's lock beyond this program's wait as the count ends by
    // its action.
    fake.SetNow(Today(9, 59, 0));
    Save(Event("Action1", "10:00:00 AM") + Event("Action2", "11:00:00 AM"));
    ASSERT_TRUE(BeginOccurrenceCount("Action1", Today(10, 0, 0)));
    const std::string lease = OccurrenceLeaseName("Action1", Today(0, 0, 0));
    const os::FileLockHandle other = os::System().HoldFileLock(GetDoneRecordPath() + ".lock", 0);
    ASSERT_NE(other, 0);
    EXPECT_TRUE(EndOccurrenceCount("Action1", true));
    // Added at once: should this program be ended now (a forced log-off), the service reads it
    // as done.
    EXPECT_EQ(RecordText(), "begun 2026-12-11 Action1\r\n\x01\r\n2026-12-11 Action1\r\n");
    EXPECT_TRUE(fake.LeaseTaken(lease)) << "no other live program takes it over meanwhile";
    bool elsewhere = true;
    TDateTime doneDay = 0;
    EXPECT_FALSE(IsOccurrenceCounting("Action1", Today(0, 0, 0)));
    EXPECT_FALSE(BeginOccurrenceCount("Action1", Today(10, 0, 0), &doneDay, &elsewhere));
    EXPECT_FALSE(elsewhere) << "done here, not counted by another program";
    EXPECT_EQ(doneDay, Today(0, 0, 0));

    // A look at the record (the window's refresh) only reads it; the next scan of this program
    // writes it, once, and arms only Action2.
    os::System().ReleaseFileLock(other);
    EXPECT_NE(
        DoneDayFor(ReadScheduleState(TIniFile(GetEventFilePath())).Done, "Action1", Today(0, 0, 0)),
        0);
    EXPECT_EQ(RecordText(), "begun 2026-12-11 Action1\r\n\x01\r\n2026-12-11 Action1\r\n");
    fake.SetNow(Today(10, 5, 0));
    StartTimerThreads(kMainWindow, true);
    EXPECT_EQ(TimerThreadSections(), std::vector<std::string>{"Action2"});
    EXPECT_EQ(RecordText(), "2026-12-11 Action1\r\n");
    EXPECT_FALSE(fake.LeaseTaken(lease));
}

TEST_F(DoneRecord, TheServicesStopWritesWhatTheRecordCouldNotTake) {
    BecomeService();
    fake.SetNow(Today(9, 0, 0));
    Save(Event("Action1", "10:00:00 AM"));
    // The other program holds the record as Action2 is done, and while the service scans.
    const os::FileLockHandle other = os::System().HoldFileLock(GetDoneRecordPath() + ".lock", 0);
    ASSERT_NE(other, 0);
    ASSERT_TRUE(MarkOccurrenceDone("Action2", Today(9, 0, 0)));
    StartService();
    fake.RunFor(5);
    EXPECT_EQ(RecordText(), "\x01\r\n2026-12-11 Action2\r\n");
    os::System().ReleaseFileLock(other);
    StopService();
    EXPECT_EQ(RecordText(), "2026-12-11 Action2\r\n");
    EXPECT_EQ(CountLog("the record of done tasks never took it"), 0);
}

// A done occurrence held in memory, as a count ended by its action leaves it while the other
// program holds the record's lock.
class HeldDone : public DoneRecord {
  protected:
    void HoldDone(const std::string& section) {
        ASSERT_TRUE(BeginOccurrenceCount(section, Today(10, 0, 0)));
        const os::FileLockHandle other = HoldRecordLock();
        ASSERT_TRUE(EndOccurrenceCount(section, true));
        os::System().ReleaseFileLock(other);
        ASSERT_TRUE(fake.LeaseTaken(Lease(section)));
    }
    os::FileLockHandle HoldRecordLock() {
        const os::FileLockHandle other =
            os::System().HoldFileLock(GetDoneRecordPath() + ".lock", 0);
        EXPECT_NE(other, 0);
        return other;
    }
    std::string Lease(const std::string& section) {
        return OccurrenceLeaseName(section, Today(0, 0, 0));
    }
    bool Done(const std::string& section) {
        return DoneDayFor(ReadDoneRecord(), section, Today(0, 0, 0)) != 0;
    }
};

TEST_F(HeldDone, ASaveOrDeleteMakesAnEventHeldDoneNewAgain) {
    HoldDone("Action1");
    ASSERT_TRUE(ClearEventDoneRecord("Action1"));
    EXPECT_EQ(RecordText().find("Action1"), std::string::npos) << RecordText();
    EXPECT_FALSE(fake.LeaseTaken(Lease("Action1")));
    EXPECT_TRUE(BeginOccurrenceCount("Action1", Today(12, 0, 0))) << "new again";
    EXPECT_TRUE(EndOccurrenceCount("Action1", true));
}

// A change of the event file clears the record first: its held dones keep their leases until the
// change is written, and come back with the record's lines when it is not.
TEST_F(HeldDone, AChangeThatIsNotWrittenHoldsTheHeldDoneAgain) {
    HoldDone("Action1");
    {
        TClearedDoneRecord cleared;
        ASSERT_TRUE(ClearEventDoneRecord("Action1", GetEventFilePath(), &cleared));
        EXPECT_FALSE(Done("Action1"));
        EXPECT_TRUE(fake.LeaseTaken(Lease("Action1"))) << "kept until the change is written";
    }
    EXPECT_FALSE(fake.LeaseTaken(Lease("Action1"))) << "written: let go";
    EXPECT_TRUE(BeginOccurrenceCount("Action1", Today(12, 0, 0))) << "new again";

    HoldDone("Action2");
    {
        TClearedDoneRecord cleared;
        ASSERT_TRUE(ClearEventDoneRecord("Action2", GetEventFilePath(), &cleared));
        fake.failingWriteTargets = {GetDoneRecordPath()};  // nor can the record's lines be put back
        EXPECT_FALSE(RestoreEventDoneRecord(cleared));
        fake.failingWriteTargets.clear();
    }
    EXPECT_TRUE(fake.LeaseTaken(Lease("Action2")));
    EXPECT_TRUE(Done("Action2")) << "held here again";
    EXPECT_FALSE(BeginOccurrenceCount("Action2", Today(12, 0, 0))) << "still done today";
    fake.now += 3.0 / 1440;
    RecordKeptDoneOccurrences();
    EXPECT_NE(RecordText().find("Action2"), std::string::npos) << "written with the next write";
}

TEST_F(HeldDone, ThisProgramsHeldDoneIsDoneHereEvenWhenTheRecordCantBeRead) {
    HoldDone("Action1");
    fake.refusedReads.insert(GetDoneRecordPath());
    EXPECT_TRUE(Done("Action1")) << "what a scan reads";
    bool elsewhere = true;
    TDateTime doneDay = 0;
    EXPECT_FALSE(BeginOccurrenceAction("Action1", Today(10, 0, 0), &doneDay, &elsewhere));
    EXPECT_FALSE(elsewhere) << "not waited for as another program's";
    EXPECT_EQ(doneDay, Today(0, 0, 0));
    fake.refusedReads.clear();

    // Held dones of days the record no longer keeps are let go, with their leases.
    const std::string lease = Lease("Action1");
    fake.SetNow(Today(10, 0, 0) + kDoneRecordKeepDays + 2);
    ReadDoneRecord();
    EXPECT_FALSE(fake.LeaseTaken(lease));
}

// A last line without its break was cut off as it was added: it reads as nothing, a line added
// after it does not make it whole (its section would be Action1, done though it was not), and the
// next write of the whole record drops it.
TEST_F(DoneRecord, ALastLineCutOffWhileItWasAddedSaysNothingEvenOnceAnotherIsAddedAfterIt) {
    WriteRecord("2026-12-11 Action12\r\n2026-12-11 Action1");
    auto record = ReadDoneRecord();
    EXPECT_NE(DoneDayFor(record, "Action12", Today(0, 0, 0)), 0);
    EXPECT_EQ(DoneDayFor(record, "Action1", Today(0, 0, 0)), 0);
    // The other program holds the lock as Action2 is done here: its line is added after the cut
    // one, which it must not make whole.
    const os::FileLockHandle other = os::System().HoldFileLock(GetDoneRecordPath() + ".lock", 0);
    ASSERT_NE(other, 0);
    EXPECT_TRUE(MarkOccurrenceDone("Action2", Today(10, 0, 0)));
    os::System().ReleaseFileLock(other);
    record = ReadDoneRecord();
    EXPECT_NE(DoneDayFor(record, "Action2", Today(0, 0, 0)), 0);
    EXPECT_EQ(DoneDayFor(record, "Action1", Today(0, 0, 0)), 0) << RecordText();
    EXPECT_EQ(record.count("Action1\x01"), 0u);
    // The record written whole drops the spoilt line.
    EndAllOccurrenceCounts();
    EXPECT_EQ(RecordText(), "2026-12-11 Action12\r\n2026-12-11 Action2\r\n");
}

TEST_F(HeldDone, ALapseIsRecordedUnderItsLeaseUnlessALiveProgramHoldsIt) {
    fake.leasesHeldElsewhere.insert(OccurrenceLeaseName("Action1", Today(0, 0, 0)));
    bool elsewhere = false;
    EXPECT_FALSE(MarkOccurrenceLapsed("Action1", Today(10, 0, 0), &elsewhere));
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(RecordText(), "");
    fake.leasesHeldElsewhere.clear();

    // One the record can't take is not logged as carried out.
    const os::FileLockHandle other = HoldRecordLock();
    EXPECT_TRUE(MarkOccurrenceLapsed("Action1", Today(10, 0, 0), &elsewhere));
    os::System().ReleaseFileLock(other);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(CountLog("Task [Action1] of 12/11/2026 has lapsed, but the record"), 1);
    EXPECT_EQ(CountLog("is carried out"), 0);
    EndAllOccurrenceCounts();
    EXPECT_TRUE(fake.leases.empty());

    // The lapse is written while this program holds the lease, not after a look at it: another
    // program that takes the lease as soon as it is free (here: at any release) must find the
    // occurrence done.
    ClearEventDoneRecord("Action1");
    const std::string lease = Lease("Action1");
    bool heldAtWrite = false;
    fake.afterReplace = [&](const std::string&) {
        heldAtWrite = fake.LeaseTaken(lease) && !fake.leasesHeldElsewhere.count(lease);
    };
    fake.onLeaseRelease = [&](const std::string& name) {
        if (name == lease) fake.leasesHeldElsewhere.insert(lease);
    };
    EXPECT_TRUE(MarkOccurrenceLapsed("Action1", Today(10, 0, 0), &elsewhere));
    fake.afterReplace = nullptr;
    fake.onLeaseRelease = nullptr;
    fake.leasesHeldElsewhere.clear();
    EXPECT_TRUE(heldAtWrite);
    EXPECT_TRUE(Done("Action1"));
}

// Another writer adds a done line at the record's end (without the lock: it could not have it)
// while this program is between its read and its replace: the replace keeps that line, whether
// the read caught part of it or a replace that failed is tried again after it was added.
TEST_F(DoneRecord, ADoneLineAddedWhileTheRecordIsRewrittenIsKept) {
    const std::string begun = "begun 2026-12-11 Action1\r\n",
                      added = "\x01\r\n2026-12-11 Action1\r\n";
    // How much of the added line the file held as it was read.
    for (std::size_t readBeforeAdd : {std::size_t{0}, std::size_t{10}}) {
        SCOPED_TRACE(readBeforeAdd);
        WriteRecord(begun + added.substr(0, readBeforeAdd));
        bool done = false;
        fake.afterRead = [&](const std::string& file) {
            if (done || file != GetDoneRecordPath()) return;
            done = true;
            std::ofstream(file, std::ios::binary | std::ios::app) << added.substr(readBeforeAdd);
        };
        EXPECT_TRUE(MarkOccurrenceDone("Action2", Today(10, 0, 0)));
        fake.afterRead = nullptr;
        EXPECT_TRUE(done);
        EXPECT_EQ(RecordText(), "2026-12-11 Action1\r\n2026-12-11 Action2\r\n");
    }
}

// The lease of an occurrence a live program holds: when the record says it is done (that program
// carried it out and keeps its lease until its record takes the done) it is done, not another
// program's count to wait for.
TEST_F(HeldDone, AnOccurrenceLeasedElsewhereThatTheRecordSaysIsDoneIsDone) {
    fake.leasesHeldElsewhere.insert(Lease("Action1"));
    WriteRecord("begun 2026-12-11 Action1\r\n\x01\r\n2026-12-11 Action1\r\n");
    bool elsewhere = true;
    TDateTime doneDay = 0;
    EXPECT_FALSE(BeginOccurrenceCount("Action1", Today(10, 0, 0), &doneDay, &elsewhere));
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(doneDay, Today(0, 0, 0));
    fake.leasesHeldElsewhere.clear();
}

// While the count's begun line is written, this program knows it counts already: a scan meanwhile
// does not take the lease for another program's and arm a second thread.
TEST_F(DoneRecord, ACountIsKnownHereBeforeItsBegunLineIsWritten) {
    bool counting = false;
    fake.afterReplace = [&](const std::string&) {
        counting = IsOccurrenceCounting("Action1", Today(0, 0, 0));
    };
    EXPECT_TRUE(BeginOccurrenceCount("Action1", Today(10, 0, 0)));
    fake.afterReplace = nullptr;
    EXPECT_TRUE(counting);
    EXPECT_TRUE(EndOccurrenceCount("Action1", true));
    // One that is done already is not left counting.
    EXPECT_FALSE(BeginOccurrenceCount("Action1", Today(11, 0, 0)));
    EXPECT_FALSE(IsOccurrenceCounting("Action1", Today(0, 0, 0)));
}

}  // namespace

// A record beside a plain fake's program, whose pauses (and the waits for a lock another program
// holds: lockedFiles) pass on its clock at once.
class DoneRecordFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("vesperon-unwritable-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Config");
        std::filesystem::create_directories(folder / "Bin" / "Log");
        fake.programFilePath = (folder / "Bin" / "Vesperon.exe").string();
        m_scoped = std::make_unique<os::ScopedOs>(fake);
        path = GetDoneRecordPath();
    }
    void TearDown() override {
        EndAllOccurrenceCounts();
        m_scoped.reset();
        std::filesystem::remove_all(folder);
    }
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool Logged(const std::string& text) {
        return Read(GetLogFilePath()).find(text) != std::string::npos;
    }

    std::filesystem::path folder;
    test::FakeOs fake;  // Monday 12/9/2024
    std::string path;

  private:
    std::unique_ptr<os::ScopedOs> m_scoped;
};

TEST_F(DoneRecordFile, AReplaceThatFailsOnceIsRetriedAndARecordThatCantBeReadIsNotWrittenOver) {
    std::ofstream(path, std::ios::binary) << "2024-12-08 Action2\r\n";
    fake.replaceFailures = 1;
    EXPECT_TRUE(MarkOccurrenceDone("Action1", fake.now));
    EXPECT_EQ(fake.replaceAttempts, 2);
    EXPECT_EQ(Read(path), "2024-12-09 Action1\r\n2024-12-08 Action2\r\n");

    // A record that is there but can't be read (a folder in its place): the occurrence goes
    // ahead, nothing is written over it, and a clearing that can't be made says why.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_TRUE(MarkOccurrenceDone("Action1", fake.now));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    TClearedDoneRecord cleared;
    EXPECT_FALSE(ClearEventDoneRecord("Action1", GetEventFilePath(), &cleared));
    EXPECT_EQ(cleared.failure.rfind("it can't be read: ", 0), 0u) << cleared.failure;
    EXPECT_TRUE(Logged("Task [Action1] can't be made new again in " + path + ": it can't be read"));
    EXPECT_FALSE(MarkOccurrenceDone("Action1", fake.now)) << "still held here";

    // One held open by another program is in use; one this account may not read (Windows gives
    // the same answer) can't be read.
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << "2024-12-09 Action1\r\n";
    fake.busyReads[path] = 1000;
    EXPECT_FALSE(ClearEventDoneRecord("Action1", GetEventFilePath(), &cleared));
    EXPECT_EQ(cleared.failure, "it is in use; please try again in a moment");
    fake.unreadableFiles.insert(path);
    EXPECT_FALSE(ClearEventDoneRecord("Action1", GetEventFilePath(), &cleared));
    EXPECT_EQ(cleared.failure.rfind("it can't be read: ", 0), 0u) << cleared.failure;
    fake.busyReads.clear();
    fake.unreadableFiles.clear();
    EXPECT_EQ(Read(path), "2024-12-09 Action1\r\n");
    EXPECT_TRUE(Logged(": " + cleared.failure));
    EXPECT_FALSE(Logged(cleared.failure + ".")) << "one full stop";
    EXPECT_EQ(RecordFailureMessage(GetEventFilePath(), cleared.failure),
              "The record of done tasks " + path + " can't be changed, so nothing was changed: " +
                  cleared.failure);  // the system's reason ends the sentence

    // A lock file that can't be opened (a folder in its place) is said to be so, at once.
    std::filesystem::remove(path + ".lock");
    std::filesystem::create_directory(path + ".lock");
    const std::uint64_t start = fake.TickMs();
    EXPECT_FALSE(ClearEventDoneRecord("Action1", GetEventFilePath(), &cleared));
    EXPECT_EQ(cleared.failure, "its lock file " + path + ".lock can't be opened");
    EXPECT_LT(fake.TickMs() - start, 100u);
    std::filesystem::remove(path + ".lock");
}

// A change that makes an event new holds the event file's lock while it clears the record, writes
// the file and, when that fails, puts the record back: however long each step may take, it lets
// go well before another change stops waiting for the lock and goes ahead without it.
TEST_F(DoneRecordFile, AChangeLetsGoOfTheEventFileWellBeforeOthersStopWaitingForIt) {
    const std::string events = GetEventFilePath();
    std::ofstream(events, std::ios::binary) << "[Action1]\r\nTitle=One\r\n";
    std::ofstream(path, std::ios::binary) << "2024-12-09 Action1\r\n";
    // The clearing, its wait and its write together, takes a second at most.
    fake.lockHeldMs[path + ".lock"] = 900;
    fake.failingReplaceTargets = {path};
    std::uint64_t start = fake.TickMs();
    EXPECT_FALSE(ClearEventDoneRecord("Action1"));
    EXPECT_LE(fake.TickMs() - start, 1000u);

    // The slowest change: the record held elsewhere most of the clearing's second, every try of
    // the event file's write failing, and the putting back as slow as the clearing.
    fake.failingReplaceTargets = {events};
    fake.lockHeldMs[path + ".lock"] = 950;
    int eventFileTries = 0;
    fake.afterFailedReplace = [&](const std::string& target) {
        if (target != events || ++eventFileTries < 50) return;
        fake.lockHeldMs[path + ".lock"] = 450;
        fake.failingReplaceTargets.insert(path);
    };
    start = fake.TickMs();
    const TSaveResult result =
        ChangeEventFile(events, [](TIniFile& ini, std::vector<std::string>& madeNew) {
            ini.WriteString("Action1", "Title", "Two");
            madeNew.push_back("Action1");
            return true;
        });
    fake.afterFailedReplace = nullptr;
    EXPECT_EQ(result, TSaveResult::WriteFailed);
    EXPECT_EQ(eventFileTries, 50);
    EXPECT_LE(fake.TickMs() - start + 2000, kEventFileLockWaitMs) << "two seconds to spare";
    EXPECT_EQ(Read(events), "[Action1]\r\nTitle=One\r\n");
}

// A done held here that the other program cleared (the user saved the event there) after this
// program saw it in the record is not added back at the end; a name holding the append's marker
// character inside is recorded as any other.
TEST_F(DoneRecordFile, TheEndDoesNotAddBackADoneClearedElsewhereAndANameMayHoldTheMarker) {
    fake.lockedFiles = {path + ".lock"};
    fake.unappendableFiles = {path};
    ASSERT_TRUE(MarkOccurrenceDone("Action1", fake.now));  // held here
    fake.lockedFiles.clear();
    fake.failingReplaceTargets = {path};
    std::ofstream(path, std::ios::binary) << "2024-12-09 Action1\r\n";
    ReadDoneRecord();                             // seen in the record
    std::ofstream(path, std::ios::binary) << "";  // cleared there
    fake.unappendableFiles.clear();
    fake.failingReplaceTargets.clear();
    EndKeptDoneOccurrences();
    EXPECT_EQ(Read(path).find("Action1"), std::string::npos) << Read(path);

    ASSERT_TRUE(MarkOccurrenceDone("Act\x01ion2", fake.now));
    EXPECT_EQ(ReadDoneRecord().count("Act\x01ion2"), 1u);
}

// A done line added while the replace waits to try again (a reader held the file up) is kept too.
TEST_F(DoneRecordFile, ADoneLineAddedBetweenTwoTriesOfTheReplaceIsKept) {
    std::ofstream(path, std::ios::binary) << "begun 2024-12-09 Action1\r\n";
    fake.replaceFailures = 1;
    fake.afterFailedReplace = [&](const std::string& file) {
        std::ofstream(file, std::ios::binary | std::ios::app) << "\x01\r\n2024-12-09 Action1\r\n";
    };
    EXPECT_TRUE(MarkOccurrenceDone("Action2", fake.now));
    fake.afterFailedReplace = nullptr;
    EXPECT_EQ(fake.replaceAttempts, 2);
    EXPECT_EQ(Read(path), "2024-12-09 Action1\r\n2024-12-09 Action2\r\n");
}

// A count ends by its action while every replace of the record fails: the action goes ahead, and
// its done line is added at the end of the file before the replace is tried again (so that it wins
// over the count's begun line whatever program reads it next, even if this one is ended during
// the retries); the retry finds it there, and the lease goes.
TEST_F(DoneRecordFile, ACountEndedByItsActionIsRecordedDoneEvenWhenTheRecordCantBeReplaced) {
    ASSERT_TRUE(BeginOccurrenceCount("Action1", fake.now));
    const std::string lease = OccurrenceLeaseName("Action1", fake.now);
    EXPECT_TRUE(fake.LeaseTaken(lease));
    fake.replaceFailures = 1000;
    std::vector<std::string> reads;
    fake.afterRead = [&](const std::string& file) {
        if (file == path) reads.push_back(Read(path));
    };
    EXPECT_TRUE(EndOccurrenceCount("Action1", true)) << "the action goes ahead";
    fake.afterRead = nullptr;
    const std::string appended = "begun 2024-12-09 Action1\r\n\x01\r\n2024-12-09 Action1\r\n";
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[1], appended) << "added before the retry";
    EXPECT_EQ(Read(path), appended);
    EXPECT_FALSE(fake.LeaseTaken(lease));
    EXPECT_FALSE(BeginOccurrenceCount("Action1", fake.now)) << "done";
}

// A done the record takes in no way (every replace fails, and the file can't even be added to) is
// kept here with its lease. The tick each minute writes it, but after a failed write it waits
// longer each time; looking at the record never writes it.
TEST_F(DoneRecordFile, AKeptDoneIsWrittenByTheTickWhichBacksOffWhileTheRecordFails) {
    ASSERT_TRUE(BeginOccurrenceCount("Action1", fake.now));
    const std::string lease = OccurrenceLeaseName("Action1", fake.now);
    fake.replaceFailures = 1000;
    fake.unappendableFiles = {path};
    EXPECT_TRUE(EndOccurrenceCount("Action1", true));
    fake.unappendableFiles.clear();
    EXPECT_TRUE(Logged("This program keeps it as done and writes it at its next scan"));
    EXPECT_TRUE(fake.LeaseTaken(lease));
    EXPECT_FALSE(BeginOccurrenceCount("Action1", fake.now)) << "done here";

    auto attempts = [&] { return fake.replaceAttempts.load(); };
    int before = attempts();
    for (int look = 0; look < 3; ++look)
        EXPECT_NE(DoneDayFor(ReadDoneRecord(), "Action1", fake.now), 0);
    EXPECT_EQ(attempts(), before) << "looking never writes";

    // Minute by minute: a write at once, then after 2 minutes, then after 4 more, on the machine's
    // tick: the clock set back a day meanwhile does not hold the write (nor the lease) back.
    std::vector<int> triedAt;
    for (int minute = 0; minute <= 6; ++minute) {
        before = attempts();
        RecordKeptDoneOccurrences();
        if (attempts() != before) triedAt.push_back(minute);
        fake.tickMs += 60 * 1000;
        if (minute == 1) fake.now -= 1;
    }
    fake.now += 1;
    EXPECT_EQ(triedAt, (std::vector<int>{0, 2, 6}));
    EXPECT_TRUE(fake.LeaseTaken(lease));

    fake.replaceFailures = 0;
    fake.tickMs += 8 * 60 * 1000;
    RecordKeptDoneOccurrences();
    EXPECT_EQ(Read(path), "2024-12-09 Action1\r\n");
    EXPECT_FALSE(fake.LeaseTaken(lease));
}

// The program ends with a done its record did not take: each line is at the record's end before
// the program waits for the record at all (added again even when it was added before: another
// writer may have wiped it), and that wait stays well under what Windows allows a program at a
// shut-down.
TEST_F(DoneRecordFile, AtExitEveryDoneLineIsAddedFirstAndTheWaitForTheRecordIsShort) {
    const std::string begun = "begun 2024-12-09 Action1\r\n";
    const std::string done = "\x01\r\n2024-12-09 Action1\r\n";
    struct Case {
        const char* name;
        bool addedThenWiped;  // else the line could not be added when the count ended
        bool lockedAtEnd;     // else the replace fails at the end too
    } cases[] = {{"the other program holds the record throughout", false, true},
                 {"the record is had but can't be replaced", false, false},
                 {"the line was added, then wiped by another writer's replace", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        ASSERT_TRUE(BeginOccurrenceCount("Action1", fake.now));
        if (c.addedThenWiped) {
            fake.lockedFiles = {path + ".lock"};
            ASSERT_TRUE(EndOccurrenceCount("Action1", true));
            EXPECT_EQ(Read(path), begun + done);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << begun;
        } else {
            fake.replaceFailures = 1000;
            fake.unappendableFiles = {path};
            ASSERT_TRUE(EndOccurrenceCount("Action1", true));
            EXPECT_EQ(Read(path), begun);
            fake.unappendableFiles.clear();
        }

        fake.replaceFailures = c.lockedAtEnd ? 0 : 1000;
        fake.lockedFiles.clear();
        if (c.lockedAtEnd) fake.lockedFiles = {path + ".lock"};
        std::string atWait = "(not waited)";
        fake.onLockWait = [&](const std::string&) { atWait = Read(path); };
        fake.lockWaitMs = 0;
        EndAllOccurrenceCounts();
        fake.onLockWait = nullptr;
        if (c.lockedAtEnd) {
            EXPECT_EQ(atWait, begun + done);
        }
        EXPECT_LE(fake.lockWaitMs, 2000u);
        EXPECT_EQ(Read(path), begun + done);
        EXPECT_TRUE(
            Logged("Task [Action1] of 12/9/2024 was carried out; the record of done tasks "
                   "could not be written, so its line was added at the end: " +
                   path));
        EXPECT_TRUE(fake.leases.empty());
        fake.lockedFiles.clear();
        fake.replaceFailures = 0;

        // The service, next, does not carry it out again.
        bool elsewhere = true;
        EXPECT_FALSE(BeginOccurrenceAction("Action1", fake.now, nullptr, &elsewhere));
        EXPECT_FALSE(elsewhere);
    }
}

// A reload that finds the begun line of a count this program's timer thread is beginning at that
// moment (its lease is had, its count not yet known) tells the count for this program's own:
// nothing is armed for it, and the log does not send it to another program.
TEST_F(DoneRecord, AReloadDuringThisProgramsOwnCountDoesNotCallItAnotherProgramsCount) {
    SetEngineHost(TEngineHost::Desktop);
    fake.programFilePath = folder + "/Bin/Vesperon.exe";
    fake.SetNow(Today(10, 0, 30));
    Save(Event("Action1", "10:00:00 AM", "CountDownTime=60\n"));
    ASSERT_TRUE(BeginOccurrenceCount("Action1", Today(10, 0, 0)));
    EndOccurrenceCount("Action1", false);  // an earlier count was cut short: its begun line stays
    bool begun = false;
    fake.onTakeLease = [&](const std::string&) {
        if (begun) return;
        begun = true;  // the timer thread, at the moment of the scan's look at the lease
        EXPECT_TRUE(BeginOccurrenceCount("Action1", Today(10, 0, 0)));
    };
    StartTimerThreads(kMainWindow, true);
    fake.onTakeLease = nullptr;
    ASSERT_TRUE(begun);
    EXPECT_EQ(CountLog("runs in another program"), 0);
    EXPECT_TRUE(TimerThreadSections().empty()) << "its count carries it out";
    EXPECT_TRUE(IsOccurrenceCounting("Action1", Today(10, 0, 0)));
    EndAllOccurrenceCounts();
}

// The session ends while counts run: each is ended done with its line added at once, none waits
// for the record the other program holds, and then one short wait serves them all.
TEST_F(DoneRecordFile, AtTheSessionsEndEveryCountIsAddedFirstThenOneShortWait) {
    ASSERT_TRUE(BeginOccurrenceCount("Action1", fake.now));
    ASSERT_TRUE(BeginOccurrenceCount("Action2", fake.now));
    fake.lockedFiles = {path + ".lock"};
    fake.lockWaitMs = 0;
    EndOccurrenceCountAtSessionEnd("Action1");
    EndOccurrenceCountAtSessionEnd("Action2");
    EXPECT_EQ(fake.lockWaitMs, 0u);
    EXPECT_EQ(Read(path),
              "begun 2024-12-09 Action1\r\nbegun 2024-12-09 Action2\r\n"
              "\x01\r\n2024-12-09 Action1\r\n\x01\r\n2024-12-09 Action2\r\n");
    EndKeptDoneOccurrences();
    EXPECT_LE(fake.lockWaitMs, 1500u);
    EXPECT_TRUE(fake.leases.empty());
    fake.lockedFiles.clear();
    for (const char* section : {"Action1", "Action2"})
        EXPECT_NE(DoneDayFor(ReadDoneRecord(), section, fake.now), 0) << section;
}

// A done held here whose line the record held is cleared by the other program (a save or Delete of
// the event there): the event is new again, and this program's copy does not write it back.
TEST_F(DoneRecordFile, ADoneHeldHereThatTheOtherProgramClearedIsNewAgain) {
    ASSERT_TRUE(BeginOccurrenceCount("Action1", fake.now));
    const std::string lease = OccurrenceLeaseName("Action1", fake.now);
    fake.lockedFiles = {path + ".lock"};
    ASSERT_TRUE(EndOccurrenceCount("Action1", true));
    fake.lockedFiles.clear();
    fake.replaceFailures = 1000;
    RecordKeptDoneOccurrences();  // it finds the line, but can't write the record
    ASSERT_TRUE(fake.LeaseTaken(lease));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "";  // the other program's Clear
    fake.tickMs += 3 * 60 * 1000;
    RecordKeptDoneOccurrences();
    fake.replaceFailures = 0;
    EXPECT_FALSE(fake.LeaseTaken(lease));
    EXPECT_EQ(DoneDayFor(ReadDoneRecord(), "Action1", fake.now), 0);
    EXPECT_TRUE(BeginOccurrenceCount("Action1", fake.now)) << "new again";
}
