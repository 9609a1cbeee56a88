/*
 * Replaces the operating system's clock with a virtual one for tests that run many threads.
 * Sleeping threads register a wake-up moment in m_sleepers and block on m_wake, while RunUntil
 * waits until every live TThread is parked and then moves m_ms to the earliest wake-up, repeating
 * until the target is reached. Threads started during HoldThreads are queued and launched at the
 * next RunUntil. Appended files are kept in memory, CPU counters are fed from cpuSample, and
 * copy-data messages are recorded under the base class mutex.
 */
#include "tests/support/VirtualClockOs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "common/CommUnit.h"
#include "platform/Thread.h"

namespace test {

namespace {
// TDateTime counts days, so milliseconds are converted through this factor.
constexpr double kMsPerDay = 86400000.0;

// CPU counters shared by every instance, so that the process-wide sampler always sees them grow.
std::mutex g_cpuMutex;
std::int64_t g_idle = 1000000000000000LL, g_system = 1000000000000000LL;
// -1 means no CPU sample has been taken yet.
std::int64_t g_lastSampleMs = -1;

// Consecutive separators give empty parts, but a trailing separator adds none. For example,
// "a\n\nb" gives {"a", "", "b"} and "a\n" gives {"a"}.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    return parts;
}
}  // namespace

VirtualClockOs::VirtualClockOs(TDateTime start) : m_base(start) {
    // The default reports the same usage at every moment.
    cpuSample = [](TDateTime) { return 0.5; };
}

void VirtualClockOs::SetNow(TDateTime value) {
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_base = value;
    // Folds the elapsed virtual time into the tick base, so TickMs keeps its value while Now
    // restarts at the new base. For example, with a base of 3600000 and m_ms at 5000, the tick
    // stays 3605000.
    m_tickBase += m_ms;
    m_ms = 0;
}

void VirtualClockOs::JumpClock(double seconds) {
    std::lock_guard<std::mutex> lock(m_clockMutex);
    // Only the base moves, so wake-ups measured in m_ms are unaffected.
    m_base += seconds / 86400.0;
}

void VirtualClockOs::SetFileTimeBias(int minutes) {
    m_fileTimeBias = minutes;
}

bool VirtualClockOs::FileLastWriteDosDateTime(const std::string& path, std::uint32_t& dosDateTime) {
    std::uint32_t dos = 0;
    if (!os::System().FileLastWriteDosDateTime(path, dos)) return false;
    const int bias = m_fileTimeBias;
    if (bias == 0) {
        dosDateTime = dos;
        return true;
    }
    // A DOS stamp packs the date in the high 16 bits and the time in the low 16, with seconds
    // stored halved.
    const unsigned date = dos >> 16, time = dos & 0xFFFF;
    // The bias is added in days, so 60 minutes adds 60/1440 of a day before the stamp is repacked.
    TDateTime value = EncodeDate(static_cast<int>((date >> 9) + 1980),
                                 static_cast<int>((date >> 5) & 15), static_cast<int>(date & 31)) +
                      EncodeTime(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                                 static_cast<int>((time & 31) * 2), 0) +
                      bias / 1440.0;
    int year, month, day, hour, minute, second, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    dosDateTime = (static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16) |
                  static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return true;
}

void VirtualClockOs::SetWindow(const std::string& title, os::WindowHandle handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    m_windows[title] = handle;
}

TDateTime VirtualClockOs::Now() {
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_base + m_ms / kMsPerDay;
}

std::uint64_t VirtualClockOs::TickMs() {
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return static_cast<std::uint64_t>(m_tickBase + m_ms);
}

void VirtualClockOs::SleepMs(unsigned ms) {
    std::unique_lock<std::mutex> lock(m_clockMutex);
    ++pauses;
    const std::int64_t wake = m_ms + ms;
    // A multimap allows equal wake times, and erasing by iterator removes only this sleeper's
    // entry.
    auto entry = m_sleepers.emplace(wake, nullptr);
    // Lets the driver in WaitForRest recount parked threads at once.
    m_settled.notify_all();
    // The predicate guards against spurious wake-ups; only RunUntil moving m_ms ends the wait.
    m_wake.wait(lock, [&] { return m_ms >= wake; });
    m_sleepers.erase(entry);
}

void VirtualClockOs::SleepUnlessWoken(unsigned ms, os::WakeSignal& signal) {
    std::unique_lock<std::mutex> lock(m_clockMutex);
    ++pauses;
    // A signal already woken ends the pause without registering or moving the clock.
    if (signal.Consume()) return;
    const std::int64_t wake = m_ms + ms;
    auto entry = m_sleepers.emplace(wake, &signal);
    // Taking the clock mutex before notifying means a wake cannot fall between the predicate check
    // and the wait.
    signal.SetNotify([this] {
        std::lock_guard<std::mutex> clock(m_clockMutex);
        m_wake.notify_all();
    });
    m_settled.notify_all();
    m_wake.wait(lock, [&] { return m_ms >= wake || signal.Pending(); });
    // The callback is cleared before this frame ends, and the wake is consumed, so a later pause
    // does not return at once.
    signal.SetNotify(nullptr);
    signal.Consume();
    m_sleepers.erase(entry);
}

std::int64_t VirtualClockOs::ParkedCount() const {
    std::int64_t parked = 0;
    for (const auto& sleeper : m_sleepers)
        if (sleeper.first > m_ms && !(sleeper.second && sleeper.second->Pending())) ++parked;
    return parked;
}

bool VirtualClockOs::WaitForRest(std::unique_lock<std::mutex>& lock) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Rest means every live TThread is parked; the driver itself is not counted.
    while (ParkedCount() != TThread::LiveCount()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "threads did not come to rest: " << TThread::LiveCount() << " live, "
                          << ParkedCount() << " asleep";
            return false;
        }
        // Threads also end without sleeping, so look again every millisecond.
        m_settled.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
}

void VirtualClockOs::HoldThreads() {
    std::lock_guard<std::mutex> lock(m_heldMutex);
    m_holding = true;
}

bool VirtualClockOs::StartThread(void (*entry)(void*), void* context, std::size_t stackSize) {
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        if (m_holding) {
            // The thread is reported as started but only queued.
            m_held.push_back({entry, context, stackSize});
            return true;
        }
    }
    return FakeOs::StartThread(entry, context, stackSize);
}

void VirtualClockOs::StartHeldThreads() {
    std::vector<HeldThread> held;
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        m_holding = false;
        // The queue is swapped out under the lock, and the threads are started after it is
        // released.
        held.swap(m_held);
    }
    for (const HeldThread& thread : held)
        if (!FakeOs::StartThread(thread.entry, thread.context, thread.stackSize))
            ADD_FAILURE() << "a held thread could not be started";
}

void VirtualClockOs::RunUntil(TDateTime target) {
    StartHeldThreads();
    // The target is measured from the current base. For example, one second past m_base gives
    // 1000.
    const std::int64_t targetMs = std::llround((target - m_base) * kMsPerDay);
    std::unique_lock<std::mutex> lock(m_clockMutex);
    for (;;) {
        if (!WaitForRest(lock)) return;
        // When no wake-up falls at or before the target, the clock jumps to the target, never
        // backwards, and returns.
        if (m_sleepers.empty() || m_sleepers.begin()->first > targetMs) {
            if (targetMs > m_ms) m_ms = targetMs;
            return;
        }
        // Stepping to the earliest wake-up lets each second's sleepers run before later ones are
        // considered.
        m_ms = m_sleepers.begin()->first;
        m_wake.notify_all();
    }
}

void VirtualClockOs::RunFor(double seconds) {
    RunUntil(Now() + seconds / 86400.0);
}

bool VirtualClockOs::RunUntilAllEnded(double maxSeconds) {
    // Each pass advances one virtual second, so the default allows at most 10 passes.
    for (double s = 0; s < maxSeconds; ++s) {
        if (TThread::LiveCount() == 0) return true;
        RunFor(1);
    }
    return TThread::LiveCount() == 0;
}

bool VirtualClockOs::AppendToFile(const std::string& path, const std::string& data) {
    // Files the program reads back stay on disk.
    if (diskFiles.count(path)) return FakeOs::AppendToFile(path, data);
    std::lock_guard<std::mutex> lock(m_filesMutex);
    m_files[path] += data;
    return true;
}

std::string VirtualClockOs::FileText(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_filesMutex);
    // An unknown path yields an empty string and an empty entry.
    return m_files[path];
}

std::vector<std::string> VirtualClockOs::LogEntries() {
    std::vector<std::string> entries;
    // Everything up to and including the user name between spaces is dropped; lines without it
    // stay whole.
    const std::string marker = " " + userName + " ";
    for (const std::string& line : Split(FileText(GetLogFilePath()), "\r\n")) {
        std::size_t at = line.find(marker);
        entries.push_back(at == std::string::npos ? line : line.substr(at + marker.size()));
    }
    return entries;
}

std::vector<std::string> VirtualClockOs::SimulatedRequests(const std::string& path) {
    return Split(FileText(path), "\n");
}

bool VirtualClockOs::QueryCpuTimes(std::int64_t& idle, std::int64_t& system) {
    const TDateTime now = Now();
    std::int64_t nowMs;
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        nowMs = m_ms;
    }
    std::lock_guard<std::mutex> lock(g_cpuMutex);
    // Every sample spans the virtual time since the one before (a second when there was none),
    // in 100-ns units, with the idle share that yields the chosen usage.
    std::int64_t elapsedMs =
        g_lastSampleMs >= 0 && nowMs > g_lastSampleMs ? nowMs - g_lastSampleMs : 1000;
    g_lastSampleMs = nowMs;
    // Multiplying by 10000 converts milliseconds to 100-ns units.
    const std::int64_t elapsed = elapsedMs * 10000;
    // For example, a sample of 0.5 with one processor gives a share of 1.0, so idle grows as fast
    // as system.
    const double idleShare = (100.5 - cpuSample(now)) / 100.0 * processorCount;
    g_system += elapsed;
    g_idle += std::llround(elapsed * idleShare);
    idle = g_idle;
    system = g_system;
    return true;
}

os::WindowHandle VirtualClockOs::FindTopLevelWindow(const char*, const char* windowName) {
    if (!windowName) return 0;
    // The trace viewer is answered from debugServer rather than m_windows.
    if (std::string(windowName) == "Debug Server") return debugServer;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = m_windows.find(windowName);
    return it == m_windows.end() ? 0 : it->second;
}

int VirtualClockOs::CountTraces(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    int n = 0;
    for (const CopyDataCall& call : copyDataCalls)
        if (debugServer && call.target == debugServer && call.text.find(text) != std::string::npos)
            ++n;
    return n;
}

bool VirtualClockOs::SendCopyData(os::WindowHandle target, std::uintptr_t dwData, const void* data,
                                  std::uint32_t) {
    // The callback runs before the mutex is taken, and the send always reports false.
    if (onCopyData) onCopyData(static_cast<const char*>(data));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    copyDataCalls.push_back({target, static_cast<const char*>(data), dwData});
    return false;
}

bool VirtualClockOs::SendCopyDataWithin(os::WindowHandle target, std::uintptr_t dwData,
                                        const void* data, std::uint32_t cbData, unsigned,
                                        std::uintptr_t* answer) {
    SendCopyData(target, dwData, data, cbData);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The answer is zeroed first, so a hung window leaves it 0.
    if (answer) *answer = 0;
    if (hungWindows.count(target)) return false;
    if (answer) *answer = copyDataAnswer;
    return true;
}

}  // namespace test
