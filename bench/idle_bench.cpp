// Figures for the engine at rest: wake-ups per second and CPU time with 0, 100 and 1,000 events
// armed hours ahead, in virtual time (an hour) and in real time (argv[1] seconds, 65 unless
// given: a far thread wakes once a minute); and one scan of 1,000 and 10,000 events through the
// real seam with no trace viewer: its time and the window searches it makes. Prints figures;
// asserts nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/CommUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/Thread.h"
#include "tests/support/FakeOs.h"
#include "tests/support/VirtualClockOs.h"

namespace {

// The system's clock, pauses and window searches, counted; a program file in a temporary
// folder; no log file.
class CountingOs : public test::FakeOs {
  public:
    std::atomic<long> pauses{0}, searches{0};
    TDateTime Now() override { return os::System().Now(); }
    void SleepMs(unsigned ms) override {
        ++pauses;
        os::System().SleepMs(ms);
    }
    void SleepUnlessWoken(unsigned ms, os::WakeSignal& signal) override {
        ++pauses;
        os::System().SleepUnlessWoken(ms, signal);
    }
    os::WindowHandle FindTopLevelWindow(const char* className, const char* windowName) override {
        ++searches;
        return os::System().FindTopLevelWindow(className, windowName);
    }
    bool AppendToFile(const std::string&, const std::string&) override { return true; }
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Events daily at From and the seconds after it, one each.
std::string EventFile(int events, TDateTime from) {
    std::string text;
    for (int i = 0; i < events; ++i) {
        const std::string startTime = TimeToStr(TimeOf(from + i / 86400.0));
        text += "[Action" + std::to_string(i + 1) + "]\nTitle=Event " + std::to_string(i + 1) +
                "\nBehavior=0\nStartTime=" + startTime +
                "\nEnableThisEvent=1\nCondEffectiveDuration=10\nRPStartDate=1/1/2020\n"
                "RPEndType=0\nRPRecurrenceType=0\nRPInterval=1\n";
    }
    return text;
}

void Idle(const char* clock, int events, long pauses, double seconds, double cpu) {
    std::printf("%-7s %5d events armed 3 h ahead: %8.2f wake-ups/s, CPU %6.3f %% of a core\n",
                clock, events, pauses / seconds, cpu / seconds * 100);
}

void VirtualIdle(const std::string& programFile, int events) {
    // Late enough in the morning that 3 h ahead stays today for 1,000 events.
    test::VirtualClockOs fake(Date() + EncodeTime(8, 0, 0, 300));
    fake.programFilePath = programFile;
    os::ScopedOs scoped(fake);
    std::ofstream(GetEventFilePath(), std::ios::trunc) << EventFile(events, fake.Now() + 0.125);
    StartTimerThreads(0x7FFFFFFF, true);
    fake.RunFor(120);  // every thread in its long pauses
    const long pauses = fake.pauses;
    const double cpu = CpuSeconds();
    fake.RunFor(3600);
    // The CPU time is that of the simulation, real time spent to run a virtual hour.
    Idle("virtual", events, fake.pauses - pauses, 3600, CpuSeconds() - cpu);
    StopTimerThreads();
    fake.RunUntilAllEnded(5);
}

void RealIdle(CountingOs& counting, int events, double seconds) {
    std::ofstream(GetEventFilePath(), std::ios::trunc) << EventFile(events, counting.Now() + 0.125);
    StartTimerThreads(0x7FFFFFFF, true);
    os::System().SleepMs(1500);  // every thread through its first cycle and in its pause
    const long pauses = counting.pauses;
    const double cpu = CpuSeconds();
    os::System().SleepMs(static_cast<unsigned>(seconds * 1000));
    Idle("real", events, counting.pauses - pauses, seconds, CpuSeconds() - cpu);
    StopTimerThreads();
    if (!TThread::WaitForAllThreads(5000)) std::printf("  (some threads did not end at once)\n");
}

void Scan(CountingOs& counting, int events) {
    std::ofstream(GetEventFilePath(), std::ios::trunc)
        << EventFile(events, Date() + EncodeTime(23, 0, 0, 0));
    TIniFile reader(GetEventFilePath());
    const long searches = counting.searches;
    const auto start = std::chrono::steady_clock::now();
    ScanEvents(reader, true);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "scan of %5d events, no viewer: %8.2f ms, %ld window searches (before the absence was "
        "remembered: one per trace line, over %d)\n",
        events, ms, counting.searches - searches, 2 * events);
    TasksToStart.clear();
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 65;
    const fs::path folder =
        fs::temp_directory_path() / ("vesperon-idle-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "Bin");
    fs::create_directories(folder / "Config");
    const std::string programFile = (folder / "Bin" / "VesperonServiceApplication.exe").string();
    SetEngineHost(TEngineHost::Service);

    for (int events : {0, 100, 1000}) VirtualIdle(programFile, events);
    {
        CountingOs counting;
        counting.programFilePath = programFile;
        os::ScopedOs scoped(counting);
        for (int events : {0, 100, 1000}) RealIdle(counting, events, seconds);
        for (int events : {1000, 10000}) Scan(counting, events);
    }
    fs::remove_all(folder);
    return 0;
}
