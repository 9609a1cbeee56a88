// The service worker's cycle in virtual time: a fake desktop-program probe (the "Vesperon"
// window and the desktop program's mutex), a fake clock of the event file and a recording engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/CommUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "service/VesperonThread.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FakeOs.h"

namespace {

// FAT date-time packing: years since 1980 from bit 25, then month from bit 21, day from 16, hour
// from 11 and minute from 5, with seconds halved in the low five bits. 46, 12, 9 and 10 give 10:00
// on 9 December 2026.
constexpr std::uint32_t kDosTime1 = (46u << 25) | (12u << 21) | (9u << 16) | (10u << 11);  // 10:00
// Adding 1 adds one two-second unit.
constexpr std::uint32_t kDosTime2 = kDosTime1 + 1;  // 10:00:02

// What one cycle sees; each step is one cycle of the worker.
struct Step {
    // kWindow finds the Vesperon window. kMutex leaves only the desktop program's named mutex in
    // place.
    enum Desktop { kAbsent, kWindow, kMutex } desktop = kAbsent;
    std::uint32_t fileTime = kDosTime1;  // local; 0: the event file can't be read
    int days = 0;                        // days the clock jumps before the cycle
    std::int64_t utcTime = 0;            // the file's own time; 0: fileTime stands for it
};

// A FakeOs whose window search, named mutexes and event-file clock follow a script of steps,
// and which keeps the log and the worker's trace lines in memory, in one record with the
// engine's calls.
class WorkerOs : public test::FakeOs {
  public:
    std::vector<Step> steps;
    std::function<void()> onLastStep;
    bool captureTraces = false;
    // Incremented on each search for the Vesperon window, which the traces show happens once per
    // cycle.
    std::atomic<std::size_t> cycle{0};  // cycles begun

    std::mutex recordLock;
    std::vector<std::string> record;  // "log:<text>", "trace:<text>", "engine:<call>"

    void Record(const std::string& entry) {
        std::lock_guard<std::mutex> lock(recordLock);
        record.push_back(entry);
    }
    std::vector<std::string> Records(const std::string& kind) {
        std::lock_guard<std::mutex> lock(recordLock);
        std::vector<std::string> result;
        for (const std::string& r : record)
            if (r.compare(0, kind.size(), kind) == 0) result.push_back(r);
        return result;
    }

    os::WindowHandle FindTopLevelWindow(const char*, const char* name) override {
        const std::string title = name ? name : "";
        // A non-zero handle makes the worker send its trace lines, which SendCopyData below
        // records.
        if (title == "Debug Server") return captureTraces ? 4711 : 0;
        if (title != "Vesperon") return 0;
        // Post-increment: the first search sees 0 and applies steps[0]. Searches past the script
        // replay the last step's answers without applying its effects again.
        const bool scripted = cycle++ < steps.size();
        const Step& step = Current();
        if (scripted) {
            // The day jump, the mutex change and the callback happen once per scripted cycle.
            now += step.days;
            if (step.desktop == Step::kMutex) namedMutexes.insert(kDesktopRunningMutexName);
            if (step.desktop != Step::kMutex) namedMutexes.erase(kDesktopRunningMutexName);
            // Run sets the callback to Terminate, so the stop request arrives while the last
            // scripted cycle is under way.
            if (cycle == steps.size() && onLastStep) onLastStep();
        }
        return step.desktop == Step::kWindow ? 0x1A2B : 0;
    }
    bool FileLastWriteDosDateTime(const std::string&, std::uint32_t& dos) override {
        // A value of 0 reports the file as unreadable.
        dos = Current().fileTime;
        return dos != 0;
    }
    bool FileWriteStamp(const std::string&, os::FileStamp& stamp) override {
        const Step& step = Current();
        // Without its own UTC time, a step uses the local DOS value as the stamp, so the two
        // change together.
        stamp.lastWriteUtc = step.utcTime ? step.utcTime : step.fileTime;
        stamp.size = 100;
        return step.fileTime != 0;
    }
    bool SendCopyData(os::WindowHandle, std::uintptr_t, const void* data, std::uint32_t) override {
        // Only messages with the worker's unit tag are kept, with everything up to and including
        // the tag cut off.
        const std::string message(static_cast<const char*>(data));
        const std::string unit = "\tTThreadVesperon\t";
        const std::size_t at = message.find(unit);
        if (at != std::string::npos) Record("trace:" + message.substr(at + unit.size()));
        return true;
    }
    bool AppendToFile(const std::string&, const std::string& data) override {
        // "<date> <time> <AM/PM> operator <text>\r\n"
        const std::string user = " operator ";
        const std::size_t at = data.find(user);
        // Keeps the text after the user name, less its trailing \r\n (the final 2).
        if (at != std::string::npos)
            Record("log:" + data.substr(at + user.size(), data.size() - at - user.size() - 2));
        return true;
    }

  private:
    // The step of the cycle under way; the last one holds after the script.
    const Step& Current() {
        static const Step none;
        if (steps.empty()) return none;
        // cycle counts cycles begun, so cycle - 1 is the one under way. Before any cycle it reads
        // step 0, and after the script it reads the last step.
        return steps[std::min(cycle == 0 ? 0 : cycle - 1, steps.size() - 1)];
    }
};

// A recording engine: StartTimerThreads sets the scan date to today, as the engine's does.
TThreadVesperon::TEngine RecordingEngine(WorkerOs& fake, TDateTime& lastScan,
                                         std::function<void()> onStart = nullptr) {
    TThreadVesperon::TEngine engine;
    // Records the call, runs the optional hook and only then sets the scan date. A throwing hook
    // therefore leaves the date unchanged, and the worker arms again in the next cycle.
    engine.StartTimerThreads = [&fake, &lastScan, onStart](os::WindowHandle window, bool late) {
        fake.Record("engine:start " + std::to_string(window) + (late ? " late" : ""));
        if (onStart) onStart();
        lastScan = Date();
        return true;
    };
    engine.StopTimerThreads = [&fake] { fake.Record("engine:stop"); };
    engine.LastScanDate = [&lastScan] { return lastScan; };
    return engine;
}

// The log lines and engine calls in short form.
std::vector<std::string> Shorten(const std::vector<std::string>& record) {
    // Maps exact log and engine texts to short tokens. Unlisted texts pass through whole, so an
    // unexpected line shows up in a failure.
    static const std::map<std::string, std::string> kShort = {
        {"log:Create Vesperon Service Application", "create"},
        {"log:Start Vesperon Service Application", "run"},
        {"log:Stop timer threads when user starts Vesperon program.", "DESKTOP"},
        {"log:Stop timer threads when user changes the shutdown events.", "CHANGED"},
        {"log:Start/restart timer threads when user closes Vesperon Program, user changes the "
         "shutdown events or it changes to the next date.",
         "ARM"},
        {"log:Stop timer threads when the date goes back.", "BACK"},
        {"log:Stop Vesperon Service Application!", "end"},
        {"log:Destory Vesperon Service Application", "destroy"},
        {"engine:start 2147483647 late", "start"},
        {"engine:stop", "stop"},
    };
    std::vector<std::string> result;
    for (const std::string& r : record) {
        // Traces are dropped; only logs and engine calls are compared.
        if (r.compare(0, 6, "trace:") == 0) continue;
        auto it = kShort.find(r);
        result.push_back(it != kShort.end() ? it->second : r);
    }
    return result;
}

class VesperonThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A worker left running by an earlier test would add its records to this one's.
        ASSERT_EQ(TThread::LiveCount(), 0) << "a thread of an earlier test still runs";
        // The worker derives the event file from this path: .../Bin/... gives
        // .../Config/Config.INI.
        fake.programFilePath = "/nowhere/Bin/VesperonServiceApplication.exe";
    }

    // Runs a worker through the steps, then asks it to end; the record of the whole run.
    std::vector<std::string> Run(std::vector<Step> steps, std::function<void()> onStart = nullptr) {
        fake.steps = std::move(steps);
        os::ScopedOs scoped(fake);
        // The worker frees itself when it ends, so it is controlled and awaited only through its
        // link.
        auto* worker = new TThreadVesperon(RecordingEngine(fake, lastScan, onStart));
        auto link = worker->Link();
        fake.onLastStep = [link] { link->Terminate(); };
        link->Resume();
        // Ten seconds bound the wait, so a worker that never ends fails the test instead of
        // hanging it.
        EXPECT_TRUE(link->WaitUntilDestroyed(10000)) << "the worker did not end";
        EXPECT_TRUE(TThread::WaitForAllThreads(10000));
        return Shorten(fake.record);
    }

    WorkerOs fake;
    TDateTime lastScan = 0;
};

using Lines = std::vector<std::string>;
const Step kAbsent{};
const Step kWindow{Step::kWindow};

TEST_F(VesperonThreadTest, LogsAndTracesTheFirstArmingWithTheirExactTextsAndTimes) {
    fake.captureTraces = true;
    fake.steps = {kAbsent, kAbsent};
    os::ScopedOs scoped(fake);
    auto* worker = new TThreadVesperon(RecordingEngine(fake, lastScan));
    // The constructor reads the event file's path and time at once, so the first cycle has a
    // baseline to compare against.
    EXPECT_EQ(worker->strEventFile, "/nowhere/Config/Config.INI");
    EXPECT_EQ(worker->dtLastWriteTime, EncodeDate(2026, 12, 9) + EncodeTime(10, 0, 0, 0));
    auto link = worker->Link();
    fake.onLastStep = [link] { link->Terminate(); };
    const TDateTime start = fake.now;
    link->Resume();
    ASSERT_TRUE(link->WaitUntilDestroyed(10000));
    ASSERT_TRUE(TThread::WaitForAllThreads(10000));

    std::vector<std::string> logs = fake.Records("log:");
    const Lines expectedLogs = {
        "log:Create Vesperon Service Application",
        "log:Start Vesperon Service Application",
        "log:Start/restart timer threads when user closes Vesperon Program, user changes the "
        "shutdown events or it changes to the next date.",
        "log:Stop Vesperon Service Application!",
        "log:Destory Vesperon Service Application",
    };
    EXPECT_EQ(logs, expectedLogs);
    const Lines expectedTraces = {
        "trace:FindWindowInAllOS, wndHandle: 0",
        "trace:Vesperon Service Application is in loop status.",
        "trace:FindWindowInAllOS, wndHandle: 0",
        "trace:Vesperon Service Application is in loop status.",
    };
    EXPECT_EQ(fake.Records("trace:"), expectedTraces);
    // The arming waits one second; the first cycle then takes two, the second one.
    EXPECT_NEAR((fake.now - start) * 86400, 3.0, 1e-6);
}

TEST_F(VesperonThreadTest, AnEventFileThatCantBeReadIsTriedAgainEveryCycleAndLoggedOnce) {
    int starts = 0;
    TThreadVesperon::TEngine engine = RecordingEngine(fake, lastScan);
    // The recording start is kept so each call is recorded before the wrapper decides its result.
    auto recording = engine.StartTimerThreads;
    // The first three starts can't read the event file; the fourth can.
    engine.StartTimerThreads = [&starts, recording](os::WindowHandle window, bool late) {
        recording(window, late);
        // False for the first three calls. ARM is logged once, yet start is called every cycle
        // until one succeeds.
        return ++starts > 3;
    };
    fake.steps = {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};
    os::ScopedOs scoped(fake);
    auto* worker = new TThreadVesperon(std::move(engine));
    auto link = worker->Link();
    fake.onLastStep = [link] { link->Terminate(); };
    link->Resume();
    ASSERT_TRUE(link->WaitUntilDestroyed(10000));
    ASSERT_TRUE(TThread::WaitForAllThreads(10000));
    const Lines expected = {"create", "run",   "ARM", "start", "start",
                            "start",  "start", "end", "stop",  "destroy"};
    EXPECT_EQ(Shorten(fake.record), expected);
}

TEST_F(VesperonThreadTest, FollowsTheStateTable) {
    const Step changed{Step::kAbsent, kDosTime2};
    const Step windowAfterChange{Step::kWindow, kDosTime2};
    const Step nextDay{Step::kAbsent, kDosTime1, 1};
    const Step dayBefore{Step::kAbsent, kDosTime1, -1};
    // Windows' local file time after a daylight-saving transition: the file's own did not move.
    const Step localTimeShifted{Step::kAbsent, kDosTime1 - (1u << 11), 0, kDosTime1};
    const Step vanished{Step::kAbsent, 0};
    const Step mutexOnly{Step::kMutex};
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Lines expected;  // between "create run" and "end stop destroy"
    } cases[] = {
        {"absent: armed once, nothing more the same day",
         {kAbsent, kAbsent, kAbsent},
         {"ARM", "start"}},
        {"running from the start: nothing armed", {kWindow, kWindow}, {}},
        {"appears while armed: stopped once; closed unchanged: armed again",
         {kAbsent, kWindow, kWindow, kAbsent},
         {"ARM", "start", "DESKTOP", "stop", "ARM", "start"}},
        {"file saved while it runs: change seen in the first cycle after it",
         {kAbsent, kWindow, windowAfterChange, changed},
         {"ARM", "start", "DESKTOP", "stop", "CHANGED", "stop", "ARM", "start"}},
        {"file saved while armed: stopped and armed again",
         {kAbsent, changed, changed},
         {"ARM", "start", "CHANGED", "stop", "ARM", "start"}},
        {"next day: armed again without a stop",
         {kAbsent, nextDay, kAbsent},
         {"ARM", "start", "ARM", "start"}},
        {"file vanishes (one change) and returns (the next)",
         {kAbsent, vanished, vanished, kAbsent},
         {"ARM", "start", "CHANGED", "stop", "ARM", "start", "CHANGED", "stop", "ARM", "start"}},
        {"date goes back: stopped before the earlier day is armed",
         {kAbsent, dayBefore, kAbsent},
         {"ARM", "start", "BACK", "stop", "ARM", "start"}},
        {"local file time shifted by a daylight-saving transition: no change",
         {kAbsent, localTimeShifted, localTimeShifted},
         {"ARM", "start"}},
        {"desktop program's mutex alone counts as running",
         {kAbsent, mutexOnly, mutexOnly},
         {"ARM", "start", "DESKTOP", "stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's fake is shared by every case, so its record, cycle count and clock are
        // reset before each run.
        fake.record.clear();
        fake.cycle = 0;
        fake.now = EncodeDate(2026, 12, 9) + EncodeTime(11, 0, 0, 0);
        lastScan = 0;
        Lines expected = {"create", "run"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.insert(expected.end(), {"end", "stop", "destroy"});
        EXPECT_EQ(Run(c.steps), expected);
    }
}

TEST_F(VesperonThreadTest, FailedArmingIsLoggedAndRetriedInsteadOfEndingTheRun) {
    int calls = 0;
    // The hook throws on the first start only. The log line carries the exception's text, and the
    // next cycle arms again.
    const Lines lines = Run({kAbsent, kAbsent, kAbsent}, [&calls] {
        if (++calls == 1) throw std::runtime_error("disk gone");
    });
    const Lines expected = {
        "create", "run",   "ARM", "start", "log:Failed to start or stop timer threads: disk gone",
        "ARM",    "start", "end", "stop",  "destroy"};
    EXPECT_EQ(lines, expected);
}

TEST(VesperonThreadFileTime, ReadsTheDosTimeAsALocalDateTimeOr0) {
    struct FileClockOs : test::FakeOs {
        bool readable = true;
        std::uint32_t dos = 0;
        bool FileLastWriteDosDateTime(const std::string&, std::uint32_t& value) override {
            value = dos;
            return readable;
        }
    } fake;
    os::ScopedOs scoped(fake);
    struct Case {
        bool readable;
        std::uint32_t dos;
        TDateTime expected;
    } cases[] = {
        {true, kDosTime1, EncodeDate(2026, 12, 9) + EncodeTime(10, 0, 0, 0)},
        {true, kDosTime1 | 29u, EncodeDate(2026, 12, 9) + EncodeTime(10, 0, 58, 0)},
        {true, (44u << 25) | (2u << 21) | (29u << 16) | (23u << 11) | (59u << 5) | 29u,
         EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 0)},
        {true, (46u << 25) | (13u << 21) | (1u << 16), 0},  // month 13
        {true, (46u << 25) | (2u << 21) | (30u << 16), 0},  // 30 February
        {true, kDosTime1 | (60u << 5), 0},                  // minute 60
        {false, kDosTime1, 0},
    };
    for (const Case& c : cases) {
        fake.readable = c.readable;
        fake.dos = c.dos;
        // The low five bits hold seconds halved (29 gives 58 s). Impossible fields such as month
        // 13, 30 February or minute 60 give 0, as does an unreadable file.
        EXPECT_EQ(TThreadVesperon::GetFileDateTime("C:\\x\\Config.INI"), c.expected) << c.dos;
    }
}

TEST_F(VesperonThreadTest, HoldRestsAtTheEndOfACycleAndAStopReleasesIt) {
    fake.steps = {kAbsent};  // then absent for ever: one arming, then quiet cycles
    os::ScopedOs scoped(fake);
    auto* worker = new TThreadVesperon(RecordingEngine(fake, lastScan));
    auto link = worker->Link();
    link->Resume();
    // The hold takes effect at the end of a cycle, and WaitUntilResting returns once the worker
    // rests there.
    link->Hold();
    ASSERT_TRUE(link->WaitUntilResting(10000));
    const std::size_t cycles = fake.cycle;
    // 50 ms with no new cycle shows that the hold keeps the worker still.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake.cycle, cycles) << "a held worker ran on";
    link->Resume();
    // Polls for up to about ten seconds until a new cycle begins.
    for (int i = 0; i < 1000 && fake.cycle <= cycles; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(fake.cycle, cycles) << "the worker did not run on after Resume";
    link->Hold();
    ASSERT_TRUE(link->WaitUntilResting(10000));
    // Held, the worker never stops the timer threads; a stop ends it from the hold.
    EXPECT_EQ(fake.Records("engine:stop").size(), 0u);
    link->Terminate();
    ASSERT_TRUE(link->WaitUntilDestroyed(10000));
    ASSERT_TRUE(TThread::WaitForAllThreads(10000));
    // The last three records show that a stop from a hold still logs, stops the timer threads and
    // logs the destruction.
    const Lines tail(fake.record.end() - 3, fake.record.end());
    const Lines expected = {"log:Stop Vesperon Service Application!", "engine:stop",
                            "log:Destory Vesperon Service Application"};
    EXPECT_EQ(tail, expected);
    // Control requests after the worker has freed itself do nothing.
    link->Hold();
    link->Resume();
    link->Terminate();
}

// The worker driving the real engine: the day's event is armed by the first cycle, fires, and a
// stop ends the worker after it has stopped the timer threads.
class VesperonThreadEngineTest : public test::EngineFixture {};

TEST_F(VesperonThreadEngineTest, ArmsTheDaysEventsWhichFireInTheService) {
    SetEngineHost(TEngineHost::Service);
    fake.programFilePath = folder + "/Bin/VesperonServiceApplication.exe";
    WriteEventFile(Event("Action1", "10:00:05 AM") + Event("Action2", "9:00:00 AM"));
    // The default-constructed worker drives the real engine, not the recording one.
    auto* worker = new TThreadVesperon();
    auto link = worker->Link();
    link->Resume();
    fake.RunFor(2);
    EXPECT_EQ(CountLog("Create Thread of task [Action1]"), 1);
    // Action2's 9:00 start has already passed, so it is skipped and not armed.
    EXPECT_EQ(CountLog("Thread of task [Action2]"), 0)
        << "a passed event without a CPU condition was armed";
    EXPECT_EQ(CountLog("Task [Action2] of 12/11/2026 is skipped: its start time passed before it "
                       "was armed."),
              1);
    fake.RunFor(6);
    // The only request the simulation file holds comes from Action1 firing.
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile),
              std::vector<std::string>{"6 ExitWindowsEx 12"});
    link->Terminate();
    EXPECT_TRUE(fake.RunUntilAllEnded(10));
    const std::vector<std::string> log = fake.LogEntries();
    ASSERT_GE(log.size(), 2u);
    // The stop and destroy log lines close the log, after the engine's own lines.
    EXPECT_EQ(log[log.size() - 2], "Stop Vesperon Service Application!");
    EXPECT_EQ(log.back(), "Destory Vesperon Service Application");
}

}  // namespace
