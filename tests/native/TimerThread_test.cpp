// The shutdown timer thread in virtual time: the start window, the CPU conditions, the effective
// duration, the two ways of carrying an event out, and the stop by the terminate flag.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <functional>
#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "engine/ShutdownTimerThread.h"
#include "platform/Thread.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::EngineFixture;

TDateTime Time(int h, int m, int s, int ms = 0) {
    return EncodeTime(h, m, s, ms);
}

// The thread class under the timer thread and the service worker.
class ProbeThread : public TThread {
  public:
    ProbeThread(bool* destroyed, bool fail) : m_destroyed(destroyed), m_fail(fail) {}
    ~ProbeThread() override {
        if (m_destroyed) *m_destroyed = true;
    }
    std::atomic<int> runs{0};
    std::atomic<bool> passedHold{false};
    std::size_t stackSize = 0;

  protected:
    void Execute() override {
        pthread_attr_t attributes;
        if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
            ::pthread_attr_getstacksize(&attributes, &stackSize);
            ::pthread_attr_destroy(&attributes);
        }
        ++runs;
        WaitWhileHeld();
        passedHold = true;
        if (m_fail) throw std::runtime_error("work failed");
    }

  private:
    bool* m_destroyed;
    bool m_fail;
};

TEST(ThreadClass, RunsOnceOnAModestStackAndCanBeHeld) {
    ProbeThread thread(nullptr, false);
    thread.Suspend();  // held before it starts: it stops at its WaitWhileHeld
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start());
    while (thread.runs == 0) std::this_thread::yield();
    EXPECT_FALSE(thread.passedHold);
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(thread.passedHold);
    EXPECT_EQ(thread.runs, 1);
    EXPECT_GE(thread.stackSize, TThread::kDefaultStackSize);
    // The system's default is 8 MiB; sanitizers add their thread-local state to the size.
    EXPECT_LT(thread.stackSize, 2u * 1024 * 1024);
}

TEST(ThreadClass, ASelfFreeingThreadIsDeletedEvenWhenItsWorkThrows) {
    bool destroyed = false;
    auto* thread = new ProbeThread(&destroyed, true);
    thread->FreeOnTerminate = true;
    thread->Suspend();
    thread->Resume();  // starts it, and the hold is gone
    ASSERT_TRUE(TThread::WaitForAllThreads(5000));
    EXPECT_TRUE(destroyed);
}

TEST(StartWindow, OpensAfterTheStartOrWithinTheCountdown) {
    struct Case {
        TDateTime now, start;
        int countDown;
        bool open;
    } cases[] = {
        {Time(21, 59, 59, 500), Time(22, 0, 0), 0, true},  // 0 whole seconds left
        {Time(21, 59, 59), Time(22, 0, 0), 0, false},
        {Time(22, 0, 0), Time(22, 0, 0), 30, false},  // exactly at the start: not yet
        {Time(22, 0, 0, 1), Time(22, 0, 0), 0, true},
        {Time(21, 59, 30), Time(22, 0, 0), 30, true},
        {Time(21, 59, 29, 500), Time(22, 0, 0), 30, true},  // 30.5 s truncates to 30
        {Time(21, 59, 29), Time(22, 0, 0), 30, false},
        {Time(0, 0, 0), 0, 3600, false},  // midnight exactly: not yet
        {Time(0, 0, 0, 1), 0, 0, true},
        {Time(23, 59, 59, 999), 0, 3600, true},
        {Time(12, 0, 0), kNoStartTime, 3600, false},  // no start time could be read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TimeToStr(c.now) + " " + TimeToStr(c.start));
        EXPECT_EQ(IsStartWindowOpen(c.now, c.start, c.countDown), c.open);
    }
}

TEST(StartWindow, WholeSecondsAreNotLostToRounding) {
    TDateTime from = EncodeDate(2026, 12, 11) + Time(21, 0, 0);
    TDateTime to = from;
    for (int i = 0; i < 300; ++i) to += 1000 / 86400000.0;
    EXPECT_EQ(WholeSecondsBetween(from, to), 300);
    EXPECT_EQ(WholeSecondsBetween(from, from + 0.9994 / 86400), 0);
}

class TimerThread : public EngineFixture {
  protected:
    // Starts a thread for Section of Text, created at the fake's current time.
    void StartThread(const std::string& text, const std::string& section = "Action1") {
        TIniFile reader;
        reader.SetText(text);
        auto* thread = new TThreadShutdownTimer(reader, section, 4242);
        ASSERT_TRUE(thread->Start());
        threadForStop = thread;  // valid only while the test keeps it from ending
    }
    std::vector<std::string> Log() { return fake.LogEntries(); }

    TThreadShutdownTimer* threadForStop = nullptr;
};

TEST_F(TimerThread, DesktopEventFiresInTheFirstCycleAfterItsStartAndAnnouncesItsSection) {
    fake.SetNow(Today(21, 59, 50, 500));
    StartThread(Event("Action1", "10:00:00 PM", "Title=Evening\n"));
    fake.RunUntil(Today(22, 0, 0, 499));
    EXPECT_TRUE(fake.copyDataCalls.empty());
    fake.RunUntil(Today(22, 0, 0, 500));
    ASSERT_EQ(fake.copyDataCalls.size(), 1u);
    EXPECT_EQ(fake.copyDataCalls[0].target, 4242u);
    EXPECT_EQ(fake.copyDataCalls[0].text, "Action1");
    // Its count has begun; it is done only when the count ends.
    EXPECT_TRUE(IsOccurrenceCounting("Action1", Today(0, 0, 0)));
    EXPECT_EQ(DoneDayFor(ReadDoneRecord(), "Action1", Today(0, 0, 0)), 0);
    ASSERT_TRUE(fake.RunUntilAllEnded(2));
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "Create Thread of task [Evening]",
                         "Start Thread of task [Evening]",
                         "The conditions of Task Evening are satisfied now!",
                         "Thread of task [Evening] has finished the job, terminate.",
                         "Stop Thread of task [Evening]",
                         "Destroy Thread of task [Evening]",
                     }));
    EXPECT_TRUE(fake.SimulatedRequests(kSimulationFile).empty());  // the desktop's dialog acts
}

// Without conditions the desktop announces the event as its window opens, so that its countdown
// ends at the start time; the service, without a countdown, acts at the start time.
TEST_F(TimerThread, TheCountdownEndsAtTheStartTime) {
    struct Case {
        TEngineHost host;
        TDateTime announced;  // the first cycle (on the beat of .5 s) that carries it out
    } cases[] = {
        {TEngineHost::Desktop, Today(21, 59, 57, 500)},  // its 3 s end at 22:00:00.5
        {TEngineHost::Service, Today(22, 0, 0, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host == TEngineHost::Desktop ? "desktop" : "service");
        SetEngineHost(c.host);
        fake.SetNow(Today(21, 59, 48, 500));
        StartThread(Event("Action1", "10:00:00 PM", "CountDownTime=3\n"));
        fake.RunUntil(c.announced - 0.001 / 86400);
        EXPECT_TRUE(fake.copyDataCalls.empty());
        EXPECT_TRUE(fake.SimulatedRequests(kSimulationFile).empty());
        fake.RunUntil(c.announced);
        ASSERT_TRUE(fake.RunUntilAllEnded(2));
        const bool desktop = c.host == TEngineHost::Desktop;
        EXPECT_EQ(fake.copyDataCalls.size(), desktop ? 1u : 0u);
        EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size(), desktop ? 0u : 1u);
        EndAllOccurrenceCounts();  // the desktop program ends: its count goes with it
        ClearEventDoneRecord("Action1");
        fake.copyDataCalls.clear();
    }
}

TEST_F(TimerThread, ServiceEventOpensItsToDoItemsThenTakesThePowerAction) {
    SetEngineHost(TEngineHost::Service);
    fake.SetNow(Today(21, 59, 58, 500));
    StartThread(Event("Action1", "10:00:00 PM",
                      "Title=Evening\nToDoNum=2\nToDo1=C:\\a.cmd\nToDo2=C:\\b.txt\n"));
    ASSERT_TRUE(fake.RunUntilAllEnded(5));
    EXPECT_TRUE(fake.copyDataCalls.empty());
    ASSERT_EQ(fake.shellCalls.size(), 2u);
    EXPECT_EQ(fake.shellCalls[1].file, "C:\\b.txt");
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile),
              std::vector<std::string>{"6 ExitWindowsEx 12"});
    std::string log = fake.FileText(GetLogFilePath());
    std::string entry =
        "Start to execute the following application(s) or service(s):\r\nC:\\a.cmd\r\n"
        "C:\\b.txt\r\nComputer Power Off By Force at time: 10:00:00 PM\r\n";
    std::size_t at = log.find(entry);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_LT(log.find("are satisfied now!"), at);
    EXPECT_GT(log.find("Thread of task [Evening] has finished the job, terminate."), at);
}

TEST_F(TimerThread, ServiceEventWithoutItemsLogsTheActionAlone) {
    SetEngineHost(TEngineHost::Service);
    fake.SetNow(Today(21, 59, 58, 500));
    StartThread(Event("Action1", "10:00:00 PM", "Behavior=0\n"));
    ASSERT_TRUE(fake.RunUntilAllEnded(5));
    EXPECT_EQ(CountLog("Computer Do Nothing at time: 10:00:00 PM"), 1);
    EXPECT_NE(fake.FileText(GetLogFilePath()).find(" Computer Do Nothing"), std::string::npos);
}

TEST_F(TimerThread, MidnightStartFiresJustAfterMidnight) {
    fake.SetNow(Today(0, 0, 0));
    StartThread(Event("Action1", "12:00:00 AM"));
    fake.RunUntil(Today(0, 0, 2));
    ASSERT_TRUE(fake.RunUntilAllEnded(5));
    EXPECT_EQ(fake.copyDataCalls.size(), 1u);
}

// CPU conditions: the sample is exactly at the level except in the listed seconds (counted
// from the thread's creation at 22:00:00.5, past the start moment), where it lies on the other
// side of the level.
struct ConditionCase {
    const char* name;
    const char* keys;
    double atLevel, pastLevel;
    std::vector<int> pastSeconds;
    int fireSecond;
};

TEST_F(TimerThread, CpuConditionsWaitForTheirDurationAndRestartAfterABreak) {
    const ConditionCase cases[] = {
        // A sample exactly at the idle level (38.0) counts as idle.
        {"idle 5 minutes",
         "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=38\nCondCPUIdleDuration=5\n"
         "CondCPUIdleUnit=1\n",
         38.0,
         38.5,
         {},
         300},
        {"idle 5 minutes, one busy second",
         "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=38\n"
         "CondCPUIdleDuration=5\nCondCPUIdleUnit=1\n",
         38.0,
         38.5,
         {100},
         400},
        {"idle 30 seconds",
         "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=38\n"
         "CondCPUIdleDuration=30\nCondCPUIdleUnit=0\n",
         38.0,
         38.5,
         {},
         30},
        // Busy level 80: 80.5 continues the streak, 79.5 (a true 79) restarts it.
        {"busy 5 seconds",
         "CondEnableCheckCPUBusy=1\nCondCPUBusyLevel=80\n"
         "CondCPUBusyDuration=5\nCondCPUBusyUnit=0\n",
         80.5,
         79.5,
         {3},
         8},
        // Both on: only idleness counts.
        {"idle wins over busy",
         "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=38\n"
         "CondCPUIdleDuration=10\nCondEnableCheckCPUBusy=1\n"
         "CondCPUBusyLevel=90\nCondCPUBusyDuration=1\n",
         38.0,
         38.5,
         {},
         10},
    };
    for (const ConditionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TDateTime created = Today(22, 0, 0, 500);
        fake.SetNow(created);
        fake.copyDataCalls.clear();
        EndAllOccurrenceCounts();         // the count of the case before is over
        ClearEventDoneRecord("Action1");  // each case is a new event, not today's second run
        fake.cpuSample = [&c, created](TDateTime now) {
            long long second = WholeSecondsBetween(created, now);
            for (int s : c.pastSeconds)
                if (s == second) return c.pastLevel;
            return c.atLevel;
        };
        StartThread(Event("Action1", "10:00:00 PM", c.keys));
        fake.RunUntil(created + (c.fireSecond - 1) / 86400.0);
        EXPECT_TRUE(fake.copyDataCalls.empty());
        fake.RunUntil(created + c.fireSecond / 86400.0);
        EXPECT_EQ(fake.copyDataCalls.size(), 1u);
        ASSERT_TRUE(fake.RunUntilAllEnded(2));
    }
}

// The activity conditions, alone and with a CPU condition, against samples that are functions of
// the second since the thread's creation at 22:00:00.5 (past the start moment): the seconds of
// keyboard or mouse input, the second a burst of 100 KB crosses the network (otherwise 10 KB/s),
// the second the watched program ends, the seconds the CPU is above its idle level.
struct ActivityCase {
    const char* name;
    const char* keys;
    std::vector<int> inputSeconds;  // empty: none for an hour before
    bool nobodyLoggedOn, inputFails;
    int burstSecond;  // -1: none
    bool netFails;
    int programEndSecond;  // -1: runs on
    bool processFails;
    std::vector<int> cpuBusySeconds;
    int fireSecond;            // -1: never within 200 seconds
    int processListings = -1;  // before the firing cycle; -1: one a cycle
};

TEST_F(TimerThread, ActivityConditionsHoldTogetherAndEachBreakRestartsItsOwnDuration) {
    const char* user = "CondEnableCheckUserIdle=1\nCondUserIdleDuration=1\n";
    const char* net = "CondEnableCheckNetIdle=1\nCondNetIdleLevel=50\nCondNetIdleDuration=1\n";
    const char* program = "CondEnableCheckProcess=1\nCondProcessName= export.exe; Setup.EXE ;\n";
    const char* cpu = "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=38\nCondCPUIdleDuration=30\n";
    const std::string all = std::string(user) + net + program + cpu;
    const ActivityCase cases[] = {
        {"nobody at the computer", user, {}, false, false, -1, false, -1, false, {}, 60},
        {"input restarts it", user, {10, 40}, false, false, -1, false, -1, false, {}, 100},
        {"nobody logged on", user, {}, true, false, -1, false, -1, false, {}, 60},
        {"input unknown", user, {}, false, true, -1, false, -1, false, {}, -1},
        {"the network quiet", net, {}, false, false, -1, false, -1, false, {}, 60},
        {"a burst restarts it", net, {}, false, false, 30, false, -1, false, {}, 90},
        {"counters unknown", net, {}, false, false, -1, true, -1, false, {}, -1},
        {"a program ended", program, {}, false, false, -1, false, 20, false, {}, 20},
        {"it runs on", program, {}, false, false, -1, false, -1, false, {}, -1},
        {"processes unknown", program, {}, false, false, -1, false, 0, true, {}, -1},
        {"all: input last", all.c_str(), {50}, false, false, 30, false, 20, false, {70}, 110, 0},
        {"all: CPU last", all.c_str(), {50}, false, false, 30, false, 20, false, {100}, 130, 0},
        {"all: burst last", all.c_str(), {10}, false, false, 50, false, 10, false, {}, 110, 0},
        // Everything else holds from second 70: the list is taken from then on.
        {"all: program last", all.c_str(), {10}, false, false, 5, false, 90, false, {3}, 90, 20},
    };
    for (const ActivityCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TDateTime created = Today(22, 0, 0, 500);
        fake.SetNow(created);
        fake.copyDataCalls.clear();
        fake.inputQueries = fake.networkQueries = fake.processQueries = 0;
        EndAllOccurrenceCounts();  // the count of the case before is over
        ClearEventDoneRecord("Action1");
        auto second = [created](TDateTime now) { return WholeSecondsBetween(created, now); };
        fake.inputIdleMs = nullptr;
        if (!c.inputFails)
            fake.inputIdleMs = [&c, second](TDateTime now) -> std::uint64_t {
                if (c.nobodyLoggedOn) return os::kNobodyLoggedOn;
                long long last = -3600;
                for (int s : c.inputSeconds)
                    if (s <= second(now)) last = s;
                return static_cast<std::uint64_t>(second(now) - last) * 1000;
            };
        fake.networkBytes = nullptr;
        if (!c.netFails)
            fake.networkBytes = [&c, second](TDateTime now) -> std::uint64_t {
                const long long s = second(now);
                return (1000000 + s * 10 + (c.burstSecond >= 0 && s >= c.burstSecond ? 100 : 0)) *
                       1024;
            };
        fake.processNames = nullptr;
        if (!c.processFails)
            fake.processNames = [&c, second](TDateTime now) {
                std::vector<std::string> names = {"svchost.exe", "setup.exe.old"};
                if (c.programEndSecond < 0 || second(now) < c.programEndSecond)
                    names.push_back("EXPORT.EXE");
                return names;
            };
        fake.cpuSample = [&c, second](TDateTime now) {
            for (int s : c.cpuBusySeconds)
                if (s == second(now)) return 38.5;
            return 38.0;
        };
        const int satisfiedBefore = CountLog("are satisfied now!");
        StartThread(Event("Action1", "10:00:00 PM", c.keys));
        const int last = c.fireSecond < 0 ? 200 : c.fireSecond - 1;
        fake.RunUntil(created + last / 86400.0);
        EXPECT_TRUE(fake.copyDataCalls.empty());
        const std::string keys = c.keys;
        // Only the conditions switched on are sampled, each once a cycle; the process list only
        // in the cycles where all the others hold.
        EXPECT_EQ(fake.inputQueries, keys.find("UserIdle=1") != std::string::npos ? last + 1 : 0);
        EXPECT_EQ(fake.networkQueries, keys.find("NetIdle=1") != std::string::npos ? last + 1 : 0);
        EXPECT_EQ(fake.processQueries, keys.find("Process=1") == std::string::npos ? 0
                                       : c.processListings >= 0 ? c.processListings
                                                                : last + 1);
        if (c.fireSecond < 0) {
            threadForStop->Terminate();
        } else {
            fake.RunUntil(created + c.fireSecond / 86400.0);
            EXPECT_EQ(fake.copyDataCalls.size(), 1u);
            EXPECT_EQ(CountLog("are satisfied now!"), satisfiedBefore + 1);
        }
        ASSERT_TRUE(fake.RunUntilAllEnded(2));
    }
}

TEST(ProcessNames, TheListAndItsMatch) {
    EXPECT_EQ(ProcessNameList(" Export.exe;;C:\\Tools\\SETUP.EXE ; ;/opt/x/ffmpeg;\t"),
              (std::vector<std::string>{"export.exe", "setup.exe", "ffmpeg"}));
    EXPECT_TRUE(ProcessNameList(" ; ").empty());
    struct Case {
        std::vector<std::string> running;
        const char* names;
        bool found;
    } cases[] = {
        {{"svchost.exe", "EXPORT.exe"}, "export.exe", true},
        {{"export.exe.bak", "my export.exe", "export"}, "export.exe", false},
        {{"a.exe"}, "", false},
        {{}, "a.exe", false},
        {{"B.EXE"}, "a.exe;b.exe", true},
        {{"ffmpeg.exe"}, "FFmpeg", true},  // a name typed without ".exe"
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAnyProcessRunning(c.running, ProcessNameList(c.names)), c.found) << c.names;
}

TEST_F(TimerThread, HoursUnitMeansHours) {
    const TDateTime created = Today(22, 0, 0, 500);
    fake.SetNow(created);
    fake.cpuSample = [](TDateTime) { return 0.5; };
    StartThread(Event("Action1", "10:00:00 PM",
                      "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=5\nCondCPUIdleDuration=1\n"
                      "CondCPUIdleUnit=2\n"));
    fake.RunUntil(created + 3599 / 86400.0);
    EXPECT_TRUE(fake.copyDataCalls.empty());
    fake.RunUntil(created + 3600 / 86400.0);
    EXPECT_EQ(fake.copyDataCalls.size(), 1u);
}

TEST_F(TimerThread, EffectiveDurationEndsTheThreadWithoutFiring) {
    struct Case {
        int hours;
        const char* keys;
    } cases[] = {
        {0, ""},  // no condition at all: the lapse is checked first
        {2, "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=1\n"},
        {1, "CondEnableCheckUserIdle=1\nCondUserIdleDuration=1\n"},
    };
    fake.cpuSample = [](TDateTime) { return 100.5; };
    fake.inputIdleMs = [](TDateTime) { return std::uint64_t(0); };  // someone types all along
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        const TDateTime created = Today(21, 59, 58, 500);
        fake.SetNow(created);
        std::string keys =
            c.keys + std::string("CondEffectiveDuration=") + std::to_string(c.hours) + "\n";
        StartThread(Event("Action1", "10:00:00 PM", "Title=Late\n" + keys));
        const TDateTime end = Today(22, 0, 0, 500) + c.hours / 24.0;
        fake.RunUntil(end - 1 / 86400.0);
        EXPECT_EQ(TThread::LiveCount(), 1);
        fake.RunUntil(end);
        ASSERT_TRUE(fake.RunUntilAllEnded(1));
        std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[log.size() - 3],
                  "Task Late does not start in the effective time(" + std::to_string(c.hours) +
                      " h), task's start time: " + DateTimeToStr(created) + " ");
        EXPECT_EQ(log[log.size() - 2], "Stop Thread of task [Late]");
        EXPECT_EQ(log[log.size() - 1], "Destroy Thread of task [Late]");
        EXPECT_TRUE(fake.copyDataCalls.empty());
    }
}

TEST_F(TimerThread, TerminateDuringThePauseEndsTheThreadAtOnce) {
    fake.SetNow(Today(20, 0, 0));
    StartThread(Event("Action1", "10:00:00 PM", "Title=Stopped\n"));
    fake.RunFor(5);  // in a pause of a minute, the event being two hours away
    const TDateTime stoppedAt = fake.Now();
    threadForStop->Terminate();
    EXPECT_TRUE(TThread::WaitForAllThreads(5000)) << "the thread did not end within its pause";
    EXPECT_EQ(fake.Now(), stoppedAt);
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "Stop Thread of task [Stopped]");
    EXPECT_EQ(log[3], "Destroy Thread of task [Stopped]");
}

TEST_F(TimerThread, ABrokenPasswordMakesConstructionFail) {
    TIniFile reader;
    reader.SetText(Event("Action1", "10:00:00 PM", "Password=00zz\n"));
    EXPECT_ANY_THROW(TThreadShutdownTimer(reader, "Action1", 0));
    EXPECT_TRUE(Log().empty());
}

TEST_F(TimerThread, RefillIsAllOrNothing) {
    TIniFile reader;
    reader.SetText(Event("Action1", "10:00:00 PM", "Title=Before\nToDoNum=1\nToDo1=x\n"));
    TThreadShutdownTimer thread(reader, "Action1", 0);  // never started
    reader.SetText(Event("Action1", "11:00:00 PM", "Title=After\nToDoNum=0\nPassword=00zz\n"));
    EXPECT_ANY_THROW(thread.RefillRecord(reader, "Action1"));
    EXPECT_EQ(thread.recAction.strFLDTitle, "Before");
    EXPECT_EQ(*thread.recAction.slToDo, std::vector<std::string>{"x"});
    reader.SetText(Event("Action1", "11:00:00 PM", "Title=After\nToDoNum=0\n"));
    thread.RefillRecord(reader, "Action1");
    EXPECT_EQ(thread.recAction.strFLDTitle, "After");
    EXPECT_TRUE(thread.recAction.slToDo->empty());
}

// Far from its start window a thread pauses long; near it, it is back on its one-second beat.
TEST(TimerPause, WholeSecondsUntilJustBeforeTheWindowAtMostAMinute) {
    const TDateTime day = EncodeDate(2026, 12, 11);
    struct Case {
        const char* name;
        TDateTime now, start;
        int countDown;
        unsigned pauseMs;
    } cases[] = {
        {"hours ahead", day + Time(10, 0, 0, 300), Time(12, 0, 0), 0, 60000},
        {"10.7 s ahead", day + Time(11, 59, 49, 300), Time(12, 0, 0), 0, 8000},
        {"countdown: 10.7 s before the window", day + Time(11, 59, 19, 300), Time(12, 0, 0), 30,
         8000},
        {"3.7 s ahead", day + Time(11, 59, 56, 300), Time(12, 0, 0), 0, 1000},
        {"window open", day + Time(11, 59, 45), Time(12, 0, 0), 30, 1000},
        {"past", day + Time(12, 0, 1), Time(12, 0, 0), 0, 1000},
        {"midnight: open all day", day + Time(10, 0, 0), 0, 0, 1000},
        // The day before's occurrence, still waiting: its effective duration runs on.
        {"an earlier day's occurrence", day + 1 + Time(10, 0, 0), Time(12, 0, 0), 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecNextActionToActivate record;
        record.dtStartTime = c.start;
        record.dtStartDateTime = day + c.start;
        record.iCountDownTime = c.countDown;
        EXPECT_EQ(TimerPauseMs(record, c.now), c.pauseMs);
    }
}

TEST_F(TimerThread, AFarEventWakesOnceAMinuteAndStillFiresOnItsBeat) {
    fake.SetNow(Today(10, 0, 0, 300));
    StartThread(Event("Action1", "12:00:00 PM"));
    fake.RunUntil(Today(10, 0, 1));
    const long before = fake.pauses;
    fake.RunUntil(Today(11, 0, 1));
    EXPECT_LE(fake.pauses - before, 61);
    fake.RunUntil(Today(12, 0, 0, 200));
    EXPECT_TRUE(fake.copyDataCalls.empty());
    fake.RunUntil(Today(12, 0, 0, 400));
    EXPECT_EQ(fake.copyDataCalls.size(), 1u);
}

// Inside its window the thread restarts the idle streak every cycle until the start moment;
// had it paused through the window, the streak would count from its creation and the event fire
// at its start.
TEST_F(TimerThread, ACountdownWindowStillOpensItsLengthEarly) {
    fake.SetNow(Today(10, 0, 0, 300));
    StartThread(Event("Action1", "12:00:00 PM",
                      "CountDownTime=30\nCondEnableCheckCPUIdle=1\nCondCPUIdleLevel=5\n"
                      "CondCPUIdleDuration=10\n"));
    fake.RunUntil(Today(12, 0, 9, 900));  // the streak counts from the start moment
    EXPECT_TRUE(fake.copyDataCalls.empty());
    fake.RunUntil(Today(12, 0, 10, 500));
    EXPECT_EQ(fake.copyDataCalls.size(), 1u);
}

TEST_F(TimerThread, AForwardClockJumpPastItsStartIsNoticedWithinAMinute) {
    fake.SetNow(Today(10, 0, 0, 300));
    StartThread(Event("Action1", "12:00:00 PM"));
    fake.RunUntil(Today(10, 30, 0));
    fake.JumpClock(2 * 3600);
    fake.RunFor(60);
    EXPECT_EQ(fake.copyDataCalls.size(), 1u);
}

// A thread made long before its start, whose first cycle after the start comes late (a resume
// from sleep, the clock set forward): its conditions' durations count from the start moment,
// and the network's first sample only starts its measure.
TEST_F(TimerThread, AfterAJumpPastTheStartTheDurationsCountFromTheStart) {
    struct Case {
        const char* name;
        const char* keys;
    } cases[] = {
        {"the network quiet", "CondEnableCheckNetIdle=1\nCondNetIdleDuration=5\n"},
        {"nobody at the computer", "CondEnableCheckUserIdle=1\nCondUserIdleDuration=15\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.SetNow(Today(10, 0, 0, 300));
        fake.copyDataCalls.clear();
        EndAllOccurrenceCounts();  // the count of the case before is over
        ClearEventDoneRecord("Action1");
        // Busy all along for the network (1 MB a second); the user left at 11:50.
        fake.networkBytes = [](TDateTime now) {
            return static_cast<std::uint64_t>(now * 86400.0) * 1048576u;
        };
        const TDateTime left = Today(11, 50, 0);
        fake.inputIdleMs = [left](TDateTime now) {
            return now < left ? 0 : static_cast<std::uint64_t>((now - left) * 86400000.0);
        };
        StartThread(Event("Action1", "12:00:00 PM", c.keys));
        fake.RunUntil(Today(10, 30, 0));
        fake.JumpClock(95 * 60);  // 12:05:00, past the start
        fake.RunFor(60);
        EXPECT_EQ(fake.copyDataCalls.size(), 0u) << "fired on the first cycles after the jump";
        fake.networkBytes = [](TDateTime) { return std::uint64_t(1); };  // quiet from now on
        fake.RunFor(10 * 60 + 5);  // the network 5 minutes from 12:06; the user 15 from 12:00
        EXPECT_EQ(fake.copyDataCalls.size(), 1u);
        ASSERT_TRUE(fake.RunUntilAllEnded(2));
    }
}

TEST_F(TimerThread, AnEditedEventIsSeenAtOnceByAPausingThread) {
    fake.SetNow(Today(10, 0, 0, 300));
    WriteEventFile(Event("Action1", "12:00:00 PM"));
    StartTimerThreads(4242, true);
    fake.RunUntil(Today(10, 0, 5));
    WriteEventFile(Event("Action1", "10:00:00 AM"));  // moved to a time just passed
    ASSERT_TRUE(RefreshTimerThread(4242, "Action1", rmEditedEvent));
    fake.RunFor(0.5);
    EXPECT_EQ(fake.copyDataCalls.size(), 1u);
}

}  // namespace
