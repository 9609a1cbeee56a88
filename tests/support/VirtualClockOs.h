#pragma once
// A FakeOs whose clock several threads can share. Time stands still while any live TThread is
// running; it moves only in RunUntil/RunFor, which advance it to the earliest wake-up of the
// sleeping threads, let those threads run their cycle, and go on until every live thread sleeps
// past the target. So a once-a-second loop of many threads runs in virtual time, each thread
// seeing every second.
//
// It also keeps every appended file in memory (the event log, the power-simulation file), feeds
// CPU counters that make GetCPUUsage return a chosen sample, and records string messages.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/FakeOs.h"

namespace test {

class VirtualClockOs : public FakeOs {
  public:
    explicit VirtualClockOs(TDateTime start);

    // Sets the clock; only while no thread sleeps.
    void SetNow(TDateTime value);
    // Sets the wall clock forward or back by Seconds, as a user or a daylight-saving transition
    // does, at any time: sleeping threads still wake after the pauses they asked for.
    void JumpClock(double seconds);
    // The bias of the local file times over the files' own: Windows gives a file's local time
    // with the bias now in force, so a daylight-saving transition shifts it.
    void SetFileTimeBias(int minutes);
    // Advances virtual time to Target (see above); returns with every live thread asleep.
    // Fails the test (and returns) when the threads don't come to rest within a few real seconds.
    // Threads held by HoldThreads are let go first.
    void RunUntil(TDateTime target);
    void RunFor(double seconds);
    // Advances virtual time a second at a time until no TThread lives; false after maxSeconds.
    bool RunUntilAllEnded(double maxSeconds = 10);

    // From now until the next RunUntil (RunFor, RunUntilAllEnded while a thread lives), a thread
    // started does not run: a test sees what the program shows at the moment its threads were
    // started, before any of them acts. Only for tests that run the clock: a real-time wait for
    // a held thread (TThread::WaitFor, WaitForAllThreads) waits in vain.
    void HoldThreads();
    bool StartThread(void (*entry)(void*), void* context, std::size_t stackSize) override;

    TDateTime Now() override;
    // Moves with virtual time only: neither SetNow nor JumpClock moves it.
    std::uint64_t TickMs() override;
    void SleepMs(unsigned ms) override;
    // A sleeper whose signal is woken wakes at once, without moving the clock.
    void SleepUnlessWoken(unsigned ms, os::WakeSignal& signal) override;
    // Pauses begun by any thread, with or without a signal: the wake-ups the threads cost.
    std::atomic<long> pauses{0};

    // The real file's local DOS time, shifted by the file-time bias.
    bool FileLastWriteDosDateTime(const std::string& path, std::uint32_t& dosDateTime) override;

    // Kept in memory, except for the files in diskFiles (read back by the program, as the
    // record of done occurrences is), which are appended to on disk as FakeOs does.
    bool AppendToFile(const std::string& path, const std::string& data) override;
    std::set<std::string> diskFiles;
    // What was appended to Path, in order (in memory).
    std::string FileText(const std::string& path);
    // The event log's entries without their "date time user " prefix, split at CR LF.
    std::vector<std::string> LogEntries();
    // The lines of the power-simulation file, split at LF.
    std::vector<std::string> SimulatedRequests(const std::string& path);

    // The usage GetCPUUsage reports at a virtual moment (default 0.5, an idle machine).
    std::function<double(TDateTime)> cpuSample;
    bool QueryCpuTimes(std::int64_t& idle, std::int64_t& system) override;

    // The handle a search for the trace viewer ("Debug Server") finds; 0: none runs.
    os::WindowHandle debugServer = 0;
    // Shows (a handle) or hides (0) a top-level window with that title.
    void SetWindow(const std::string& title, os::WindowHandle handle);
    os::WindowHandle FindTopLevelWindow(const char* className, const char* windowName) override;
    // The trace lines sent to debugServer that contain Text.
    int CountTraces(const std::string& text);

    struct CopyDataCall {
        os::WindowHandle target;
        std::string text;
        std::uintptr_t param = 0;
    };
    std::vector<CopyDataCall> copyDataCalls;
    // Called at each send, before it is recorded, on the sending thread (set it while no thread
    // runs).
    std::function<void(const std::string& text)> onCopyData;
    bool SendCopyData(os::WindowHandle target, std::uintptr_t dwData, const void* data,
                      std::uint32_t cbData) override;
    // A bounded send is recorded as SendCopyData's; a window of hungWindows does not answer in
    // time, any other answers copyDataAnswer.
    std::set<os::WindowHandle> hungWindows;
    std::uintptr_t copyDataAnswer = 1;
    bool SendCopyDataWithin(os::WindowHandle target, std::uintptr_t dwData, const void* data,
                            std::uint32_t cbData, unsigned timeoutMs,
                            std::uintptr_t* answer) override;

  private:
    std::int64_t ParkedCount() const;  // under m_clockMutex
    bool WaitForRest(std::unique_lock<std::mutex>& lock);

    std::mutex m_clockMutex;
    std::condition_variable m_wake;     // sleepers wait for the clock
    std::condition_variable m_settled;  // the driver waits for sleepers
    TDateTime m_base;
    std::int64_t m_ms = 0;              // virtual milliseconds since m_base
    std::int64_t m_tickBase = 3600000;  // the tick at m_ms 0
    // Wake-up moment of each sleeper, with the signal that may end its pause early.
    std::multimap<std::int64_t, os::WakeSignal*> m_sleepers;

    std::map<std::string, os::WindowHandle> m_windows;  // under mutex
    std::atomic<int> m_fileTimeBias{0};

    struct HeldThread {
        void (*entry)(void*);
        void* context;
        std::size_t stackSize;
    };
    std::mutex m_heldMutex;
    bool m_holding = false;  // under m_heldMutex
    std::vector<HeldThread> m_held;
    void StartHeldThreads();

    std::mutex m_filesMutex;
    std::map<std::string, std::string> m_files;
};

}  // namespace test
