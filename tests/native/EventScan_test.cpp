// The daily scan and the timer-thread pool, end to end over an event file, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/ShutdownEventUnit.h"
#include "engine/ShutdownTimerThread.h"
#include "platform/Thread.h"
#include "tests/support/EngineFixture.h"

namespace {

using Sections = std::vector<std::string>;

constexpr os::WindowHandle kMainWindow = 9001;

class EventScan : public test::EngineFixture {
  protected:
    void StopAndWait() {
        StopTimerThreads();
        ASSERT_TRUE(fake.RunUntilAllEnded(3));
    }
    std::string Next() {
        return NextActionToActivate.bHasAction ? NextActionToActivate.strSection : "";
    }
};

TEST_F(EventScan, ArmsTodaysPendingEventsAndFindsTheNextOne) {
    const std::string idle = "CondEnableCheckCPUIdle=1\n";
    const std::string badPassword = "Password=00zz\n";
    struct Case {
        const char* name;
        std::string file;
        bool includeLate;
        Sections armed;
        std::string next;
    } cases[] = {
        {"disabled", Event("Action1", "10:00:00 PM", "EnableThisEvent=0\n"), true, {}, ""},
        {"late without condition", Event("Action1", "9:00:00 AM"), true, {}, ""},
        {"late with condition", Event("Action1", "9:00:00 AM", idle), true, {"Action1"}, ""},
        {"late, nobody at the computer",
         Event("Action1", "9:00:00 AM", "CondEnableCheckUserIdle=1\n"),
         true,
         {"Action1"},
         ""},
        {"late, the network quiet",
         Event("Action1", "9:00:00 AM", "CondEnableCheckNetIdle=1\n"),
         true,
         {"Action1"},
         ""},
        {"late, a program ended",
         Event("Action1", "9:00:00 AM", "CondEnableCheckProcess=1\n"),
         true,
         {"Action1"},
         ""},
        {"late with condition, late ones not wanted",
         Event("Action1", "9:00:00 AM", idle),
         false,
         {},
         ""},
        {"starting now", Event("Action1", "10:00:00 AM"), true, {"Action1"}, "Action1"},
        {"earlier start wins",
         Event("Action1", "9:00:00 PM") + Event("Action2", "8:00:00 PM"),
         true,
         {"Action1", "Action2"},
         "Action2"},
        {"tie: earlier in the file wins",
         Event("Action1", "8:00:00 PM") + Event("Action2", "8:00:00 PM"),
         true,
         {"Action1", "Action2"},
         "Action1"},
        {"not today",
         Event("Action1", "8:00:00 PM", "RPRecurrenceType=7\nRPOnceDate=12/12/2026\n"),
         true,
         {},
         ""},
        {"only event sections",
         "[Options]\nStartTime=8:00:00 PM\n" + Event("action7", "8:00:00 PM") +
             Event("MyAction7", "9:00:00 PM"),
         true,
         {"MyAction7"},
         "MyAction7"},
        {"empty file", "", true, {}, ""},
        // An event that can't be read is left out, whether the scan or the arming finds it.
        {"broken third event, earliest",
         Event("Action1", "9:00:00 PM") + Event("Action2", "10:00:00 PM") +
             Event("Action3", "7:00:00 PM", badPassword) + Event("Action4", "11:00:00 PM"),
         true,
         {"Action1", "Action2", "Action4"},
         "Action1"},
        {"broken third event, latest",
         Event("Action1", "9:00:00 PM") + Event("Action2", "10:00:00 PM") +
             Event("Action3", "11:30:00 PM", badPassword) + Event("Action4", "11:00:00 PM"),
         true,
         {"Action1", "Action2", "Action4"},
         "Action1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.SetNow(Today(10, 0, 0));
        WriteEventFile(c.file);
        // A new event file each time: nothing of it is done yet (an event starting now may
        // have fired while the case before it ended).
        std::filesystem::remove(GetDoneRecordPath());
        EndAllOccurrenceCounts();
        int brokenBefore = CountLog("Task [Action3] is not armed, its settings can't be read");
        fake.HoldThreads();  // the pool as armed, before an event starting now fires
        StartTimerThreads(kMainWindow, c.includeLate);
        EXPECT_EQ(TimerThreadSections(), c.armed);
        EXPECT_EQ(Next(), c.next);
        EXPECT_TRUE(TasksToStart.empty());
        EXPECT_EQ(LastScanDate, Today(0, 0, 0));
        bool broken = c.file.find(badPassword) != std::string::npos;
        EXPECT_EQ(CountLog("Task [Action3] is not armed, its settings can't be read"),
                  brokenBefore + (broken ? 1 : 0));
        StopAndWait();
    }
}

TEST_F(EventScan, MissingEventFileArmsNothing) {
    StartTimerThreads(kMainWindow, true);
    EXPECT_TRUE(TimerThreadSections().empty());
    EXPECT_FALSE(NextActionToActivate.bHasAction);
}

TEST_F(EventScan, AnEventFileThatCantBeReadArmsNothingAndIsLoggedOnceUntilItCanBeReadAgain) {
    WriteEventFile(Event("Action1", "8:00:00 PM"));
    ASSERT_TRUE(StartTimerThreads(kMainWindow, true));
    const TDateTime scanned = LastScanDate;
    // A folder in the file's place: there, but a read fails, as a file held by another program
    // does on Windows.
    const std::string path = GetEventFilePath();
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    const std::string failure = "The event file " + path + " can't be read: Is a directory";
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(StartTimerThreads(kMainWindow, true));
        // Nor does an edit refresh take the event for deleted.
        EXPECT_FALSE(RefreshTimerThread(kMainWindow, "Action1", rmEditedEvent));
    }
    EXPECT_EQ(CountLog(failure), 1);
    EXPECT_EQ(TimerThreadSections(), Sections{"Action1"});
    EXPECT_EQ(LastScanDate, scanned);

    std::filesystem::remove(path);
    WriteEventFile(Event("Action1", "8:00:00 PM") + Event("Action2", "9:00:00 PM"));
    StopAndWait();
    EXPECT_TRUE(StartTimerThreads(kMainWindow, true));
    EXPECT_EQ(TimerThreadSections(), (Sections{"Action1", "Action2"}));
    EXPECT_EQ(CountLog("The event file " + path + " can be read again."), 1);
    EXPECT_EQ(CountLog(failure), 1);
}

TEST_F(EventScan, NoTraceLineIsSentWhileThePoolOrTheRecordIsLocked) {
    fake.debugServer = 77;
    const std::string recordLock = GetDoneRecordPath() + ".lock";
    std::atomic<int> lockedSends{0};
    // The lines this thread sends are looked at from another: a lock the sender holds can't be
    // had there. (The timer threads' own lines are not: this thread may hold the pool's lock
    // meanwhile.)
    const std::thread::id sender = std::this_thread::get_id();
    fake.onCopyData = [&](const std::string&) {
        if (std::this_thread::get_id() != sender) return;
        std::thread([&] {
            if (TimerThreadListLock.try_lock())
                TimerThreadListLock.unlock();
            else
                ++lockedSends;
            if (os::FileLockHandle held = os::System().HoldFileLock(recordLock, 0))
                os::System().ReleaseFileLock(held);
            else
                ++lockedSends;
        }).join();
    };
    auto waitForEnd = [] {
        while (TThread::LiveCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    WriteEventFile(Event("Action1", "8:00:00 PM"));
    ASSERT_TRUE(StartTimerThreads(kMainWindow, true));
    WriteEventFile(Event("Action1", "8:30:00 PM"));
    EXPECT_TRUE(RefreshTimerThread(kMainWindow, "Action1", rmEditedEvent));
    WriteEventFile("");
    RefreshTimerThread(kMainWindow, "Action1", rmDeletedEvent);
    waitForEnd();
    WriteEventFile(Event("Action2", "9:00:00 PM"));
    ASSERT_TRUE(StartTimerThreads(kMainWindow, true));
    StopTimerThreads();
    waitForEnd();
    // A record that can't be read is traced, under its lock no more than the rest.
    std::filesystem::create_directory(GetDoneRecordPath());
    EXPECT_TRUE(MarkOccurrenceDone("Action2", Today(21, 0, 0)));
    EXPECT_EQ(fake.CountTraces("Action1 refreshes a timer thread!"), 1);
    EXPECT_EQ(fake.CountTraces("Action1 stops a timer thread!"), 1);
    EXPECT_EQ(fake.CountTraces("The record of done tasks can't be read"), 1);
    EXPECT_EQ(fake.CountTraces("1 timer thread(s) will be stopped!"), 1);
    EXPECT_GT(fake.CountTraces("Destroy Thread of task [Action2]"), 0);
    EXPECT_EQ(lockedSends, 0);
    fake.onCopyData = nullptr;
}

// The end of a program, in the desktop program's order: its main window stops the pool and cuts
// the counts short as it goes, then the program waits for its threads. Half of the 200 threads
// have just announced their events, whose counts had begun; every thread has ended before the
// wait returns, so none touches the program's objects as they are destroyed. Repeated, as the
// fault it guards against showed in some exits only. The waits are printed (the program gives
// them 2 s; the limit here is loose, for sanitizers on busy cores).
TEST_F(EventScan, AtTheEndEveryTimerThreadHasEndedBeforeTheProgramGoesOn) {
    std::string file;
    for (int i = 1; i <= 200; ++i)
        file += Event("Action" + std::to_string(i), i % 2 ? "11:00:00 PM" : "8:00:00 PM");
    WriteEventFile(file);
    std::vector<long long> waits;
    for (int round = 0; round < 50; ++round) {
        fake.SetNow(Today(19, 59, 59));
        std::filesystem::remove(GetDoneRecordPath());
        ASSERT_TRUE(StartTimerThreads(kMainWindow, true));
        ASSERT_EQ(TThread::LiveCount(), 200);
        const std::size_t announced = fake.copyDataCalls.size();
        fake.RunFor(2);
        ASSERT_EQ(fake.copyDataCalls.size(), announced + 100) << "round " << round;
        ASSERT_EQ(CountingSections(Date()).size(), 100u);
        StopTimerThreads();
        EndAllOccurrenceCounts();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(EndTimerThreads(60000)) << "round " << round;
        waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
        ASSERT_EQ(TThread::LiveCount(), 0) << "round " << round;
        EXPECT_TRUE(fake.leases.empty()) << "the cut counts' leases are let go";
        const std::size_t logged = fake.LogEntries().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(fake.LogEntries().size(), logged) << "a thread logged after the end";
    }
    std::sort(waits.begin(), waits.end());
    std::printf("the end of 200 threads, 50 rounds: median %lld ms, longest %lld ms\n",
                waits[waits.size() / 2], waits.back());
}

TEST_F(EventScan, StopTimerThreadsEmptiesThePoolAtOnceAndEveryThreadEnds) {
    fake.debugServer = 77;
    WriteEventFile(Event("Action1", "8:00:00 PM") + Event("Action2", "9:00:00 PM") +
                   Event("Action3", "10:00:00 PM"));
    StartTimerThreads(kMainWindow, true);
    EXPECT_EQ(fake.CountTraces("3 Timer Thread start!"), 1);
    ASSERT_EQ(TimerThreadSections().size(), 3u);
    StopTimerThreads();
    EXPECT_EQ(fake.CountTraces("3 timer thread(s) will be stopped!"), 1);
    EXPECT_TRUE(TimerThreadSections().empty());
    // The stop does not wait for the threads; woken from their pauses, they end on their own
    // without the clock moving.
    const TDateTime stoppedAt = fake.Now();
    EXPECT_TRUE(TThread::WaitForAllThreads(5000));
    EXPECT_EQ(fake.Now(), stoppedAt);
    EXPECT_EQ(CountLog("Stop Thread of task"), 3);
    EXPECT_EQ(CountLog("Destroy Thread of task"), 3);
}

TEST_F(EventScan, AThreadThatFiresLeavesThePool) {
    fake.SetNow(Today(19, 59, 59, 500));
    WriteEventFile(Event("Action1", "8:00:00 PM") + Event("Action2", "9:00:00 PM"));
    StartTimerThreads(kMainWindow, true);
    fake.RunFor(2);
    EXPECT_EQ(TimerThreadSections(), Sections{"Action2"});
    ASSERT_EQ(fake.copyDataCalls.size(), 1u);
    EXPECT_EQ(fake.copyDataCalls[0].target, kMainWindow);
    EXPECT_EQ(Next(), "Action1");  // kept until the next scan or refresh
}

TEST_F(EventScan, RefreshFollowsNewEditedAndDeletedEvents) {
    WriteEventFile(Event("Action1", "9:00:00 PM") + Event("Action2", "8:00:00 PM") +
                   Event("Action3", "10:00:00 PM", "EnableThisEvent=0\n"));
    StartTimerThreads(kMainWindow, true);
    EXPECT_EQ(TimerThreadSections(), (Sections{"Action1", "Action2"}));
    EXPECT_EQ(Next(), "Action2");

    // Editing the later event refreshes its thread and makes it the next event shown.
    WriteEventFile(Event("Action1", "9:00:00 PM", "Title=Renamed\n") +
                   Event("Action2", "8:00:00 PM") +
                   Event("Action3", "10:00:00 PM", "EnableThisEvent=0\n"));
    EXPECT_TRUE(RefreshTimerThread(kMainWindow, "Action1", rmEditedEvent));
    EXPECT_EQ(TimerThreadSections(), (Sections{"Action1", "Action2"}));
    EXPECT_EQ(Next(), "Action1");
    EXPECT_EQ(NextActionToActivate.strFLDTitle, "Renamed");

    // Enabling a disabled event with Edit arms it at once.
    WriteEventFile(Event("Action1", "9:00:00 PM", "Title=Renamed\n") +
                   Event("Action2", "8:00:00 PM") + Event("Action3", "10:00:00 PM"));
    EXPECT_TRUE(RefreshTimerThread(kMainWindow, "Action3", rmEditedEvent));
    EXPECT_EQ(TimerThreadSections(), (Sections{"Action1", "Action2", "Action3"}));

    // Turning an armed event off with Edit stops its thread; the next event stays as it was.
    WriteEventFile(Event("Action1", "9:00:00 PM", "Title=Renamed\n") +
                   Event("Action2", "8:00:00 PM", "EnableThisEvent=0\n") +
                   Event("Action3", "10:00:00 PM"));
    EXPECT_FALSE(RefreshTimerThread(kMainWindow, "Action2", rmEditedEvent));
    EXPECT_EQ(TimerThreadSections(), (Sections{"Action1", "Action3"}));
    EXPECT_EQ(Next(), "Action3");

    // Deleting stops the thread; deleting an event without a thread changes nothing.
    WriteEventFile(Event("Action1", "9:00:00 PM", "Title=Renamed\n"));
    EXPECT_FALSE(RefreshTimerThread(kMainWindow, "Action3", rmDeletedEvent));
    EXPECT_FALSE(RefreshTimerThread(kMainWindow, "Action2", rmDeletedEvent));
    EXPECT_EQ(TimerThreadSections(), Sections{"Action1"});
    EXPECT_EQ(Next(), "Action3");

    fake.RunFor(1);
    EXPECT_EQ(TThread::LiveCount(), 1);
    EXPECT_EQ(CountLog("Stop Thread of task [Action2]"), 1);
    EXPECT_EQ(CountLog("Stop Thread of task [Action3]"), 1);
    // The refreshed thread carries its new record.
    StopAndWait();
    EXPECT_EQ(CountLog("Stop Thread of task [Renamed]"), 1);
}

TEST_F(EventScan, ANewEventPastItsStartFiresAtOnce) {
    WriteEventFile(Event("Action1", "9:00:00 AM"));
    EXPECT_TRUE(RefreshTimerThread(kMainWindow, "Action1", rmNewEvent));
    EXPECT_EQ(Next(), "Action1");
    fake.RunFor(1);
    ASSERT_EQ(fake.copyDataCalls.size(), 1u);
    EXPECT_EQ(fake.copyDataCalls[0].text, "Action1");
    EXPECT_TRUE(TimerThreadSections().empty());
}

// A passed occurrence a thread of this program waits for (armed by a save before the day's first
// scan, its first cycle still ahead) still runs: the scan does not name it as skipped. Without the
// thread it is lost, and named.
TEST_F(EventScan, APassedOccurrenceAThreadWaitsForIsNotNamedAsSkipped) {
    WriteEventFile(Event("Action1", "9:00:00 AM"));
    auto* waiting = new TThreadShutdownTimer(TIniFile(GetEventFilePath()), "Action1", kMainWindow);
    {
        std::lock_guard<std::mutex> lock(TimerThreadListLock);
        TimerThreadList.push_back(waiting);
    }
    ASSERT_TRUE(StartTimerThreads(kMainWindow, true));
    EXPECT_EQ(CountLog("is skipped"), 0);
    EXPECT_EQ(TimerThreadSections(), Sections{"Action1"}) << "no second thread";
    delete waiting;  // never started: it leaves the pool

    ASSERT_TRUE(StartTimerThreads(kMainWindow, true));
    EXPECT_EQ(CountLog("Task [Action1] of " + DateToStr(Today(0, 0, 0)) +
                       " is skipped: its start time passed before it was armed."),
              1);
}

// Saved on its end date after midnight, an event still runs that day, as the scan had armed it.
TEST_F(EventScan, RefreshArmsAnEventOnItsEndDate) {
    WriteEventFile(Event("Action1", "9:00:00 PM", "RPEndType=2\nRPEndDate=12/11/2026\n"));
    StartTimerThreads(kMainWindow, true);
    EXPECT_EQ(TimerThreadSections(), Sections{"Action1"});
    EXPECT_TRUE(RefreshTimerThread(kMainWindow, "Action1", rmEditedEvent));
    EXPECT_EQ(TimerThreadSections(), Sections{"Action1"});
    StopAndWait();
    EXPECT_TRUE(RefreshTimerThread(kMainWindow, "Action1", rmNewEvent));
    EXPECT_EQ(TimerThreadSections(), Sections{"Action1"});
}

TEST_F(EventScan, RefreshOfAnUnreadableEventChangesNothing) {
    WriteEventFile(Event("Action1", "9:00:00 PM"));
    StartTimerThreads(kMainWindow, true);
    WriteEventFile(Event("Action1", "9:00:00 PM", "Title=Broken\nPassword=00zz\n") +
                   Event("Action2", "10:00:00 PM", "Password=00zz\n"));
    EXPECT_FALSE(RefreshTimerThread(kMainWindow, "Action1", rmEditedEvent));
    EXPECT_FALSE(RefreshTimerThread(kMainWindow, "Action2", rmNewEvent));
    EXPECT_EQ(TimerThreadSections(), Sections{"Action1"});
    EXPECT_EQ(NextActionToActivate.strFLDTitle, "Action1");
    StopAndWait();
    EXPECT_EQ(CountLog("Stop Thread of task [Action1]"), 1);  // its record is as it was
}

// An event has one thread: the new day's scan replaces the thread still waiting for yesterday's
// occurrence (which the log names as skipped), and a scan after a refresh keeps the refreshed
// thread.
TEST_F(EventScan, OneThreadPerEvent) {
    fake.SetNow(Today(23, 0, 0));
    fake.cpuSample = [](TDateTime) { return 100.5; };  // never idle
    WriteEventFile(
        Event("Action1", "11:59:50 PM",
              "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=1\nCondEffectiveDuration=24\n"));
    StartTimerThreads(kMainWindow, true);
    fake.RunUntil(Today(0, 0, 30) + 1);
    EXPECT_EQ(TimerThreadSections(), Sections{"Action1"});
    ASSERT_NE(LastScanDate, Date());  // the owner's date check would scan now
    StartTimerThreads(kMainWindow, true);
    EXPECT_EQ(LastScanDate, Today(0, 0, 0) + 1);
    EXPECT_EQ(TimerThreadSections(), Sections{"Action1"});
    fake.RunFor(5);
    EXPECT_EQ(TThread::LiveCount(), 1);
    EXPECT_EQ(CountLog("Task [Action1] of 12/11/2026 is skipped: the date changed before it "
                       "started."),
              1);

    // A refresh before the day's first scan: the scan finds the event armed.
    StopAndWait();
    LastScanDate = 0;
    WriteEventFile(Event("Action2", "11:00:00 PM"));
    ASSERT_TRUE(RefreshTimerThread(kMainWindow, "Action2", rmNewEvent));
    StartTimerThreads(kMainWindow, true);
    EXPECT_EQ(TimerThreadSections(), Sections{"Action2"});
    fake.RunFor(2);
    EXPECT_EQ(TThread::LiveCount(), 1);
    EXPECT_EQ(CountLog("is skipped"), 1);
}

// The owner starts, refreshes and stops hundreds of threads while a clock driver keeps them
// cycling and firing, so that threads end on their own at the same time.
TEST_F(EventScan, StressStartRefreshAndStopWhileThreadsEndOnTheirOwn) {
    const int kEvents = 150;
    std::string file;
    for (int i = 1; i <= kEvents; ++i) {
        int second = i % 50;
        file +=
            Event("Action" + std::to_string(i),
                  "10:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + " PM",
                  i % 7 == 0 ? "EnableThisEvent=0\n" : "");
    }
    WriteEventFile(file);
    const TDateTime start = Today(21, 59, 59, 500);
    fake.SetNow(start);

    std::atomic<bool> stop{false};
    std::thread driver([&] {
        // Time moves only while threads live, so it can't run ahead of the owner.
        while (!stop.load()) {
            if (TThread::LiveCount() > 0)
                fake.RunFor(0.25);
            else
                std::this_thread::yield();
        }
    });
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        // Let virtual time move on, so that threads fire and end while the owner works.
        while (fake.Now() < start + round * 4 / 86400.0 && TThread::LiveCount() > 0)
            std::this_thread::yield();
        // Every round arms the day's events afresh, as if the editor had saved them all, while
        // the threads that fire write what they did.
        std::error_code ignored;
        std::filesystem::remove(GetDoneRecordPath(), ignored);
        StartTimerThreads(kMainWindow, true);
        for (int k = 0; k < 40; ++k) {
            std::string section = "Action" + std::to_string(1 + random() % kEvents);
            RefreshTimerThread(kMainWindow, section, static_cast<TRefreshMode>(random() % 3));
        }
        if (round % 4 == 3) StopTimerThreads();
    }
    StopTimerThreads();
    stop.store(true);
    driver.join();
    ASSERT_TRUE(fake.RunUntilAllEnded(5));
    EXPECT_TRUE(TimerThreadSections().empty());
    EXPECT_GT(fake.copyDataCalls.size(), 0u);  // some fired on their own
    EXPECT_EQ(CountLog("Create Thread of task"), CountLog("Destroy Thread of task"));
    // Every enabled event was armed at least once (one thread per event: how many are armed
    // again depends on how many fired meanwhile).
    EXPECT_GE(CountLog("Create Thread of task"), kEvents - kEvents / 7);
}

TEST(EventConditions, EveryConditionCounts) {
    struct Case {
        const char* keys;
        bool conditioned;
    } cases[] = {
        {"", false},
        {"CondEnableCheckCPUBusy=1\n", true},
        {"CondEnableCheckUserIdle=1\n", true},
        {"CondEnableCheckNetIdle=1\n", true},
        {"CondEnableCheckProcess=1\n", true},
        {"CondEnableCheckProcess=0\nCondEnableCheckNetIdle=yes\n", false},
    };
    for (const Case& c : cases) {
        TIniFile reader;
        reader.SetText(std::string("[Action1]\n") + c.keys);
        EXPECT_EQ(HasConditions(reader, "Action1"), c.conditioned) << c.keys;
    }
}

}  // namespace
