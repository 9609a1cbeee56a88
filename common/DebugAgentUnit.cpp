#include "common/DebugAgentUnit.h"

#include <atomic>
#include <cstring>

namespace {

const char kViewerTitle[] = "Debug Server";
const std::size_t kUnitNameLength = 18;
const char kUnknownName[] = "Unkown";
// How long a line waits for the viewer to take it.
const unsigned kTraceSendLimitMs = 500;

// Without a viewer every line would cost a search of all top-level windows: its absence is
// remembered for a second of the clock (a viewer started meanwhile gets lines after it). A clock
// set back, or another seam installed, forgets it.
const double kAbsenceMemoryDays = 1.0 / 86400;

// Plain atomics, constant-initialised: nothing is allocated, and lines traced while the process
// ends find them intact. A reader that sees the fields of two writers mixed makes one search too
// many or misses lines for at most the remembered second.
std::atomic<bool> g_viewerAbsent{false};
std::atomic<double> g_absentSince{0};
std::atomic<std::uint64_t> g_absentInstallCount{0};

// A viewer that let a line wait out its limit (it hangs, or its thread never takes messages) is
// given no line for the next five seconds of the clock: a program that traces a few lines a step
// would otherwise wait half a second for each. A new viewer window (another handle) gets its
// lines at once; a clock set back, or another seam installed, forgets it.
const double kUnansweredMemoryDays = 5.0 / 86400;
std::atomic<os::WindowHandle> g_unansweredViewer{0};
std::atomic<double> g_unansweredSince{0};
std::atomic<std::uint64_t> g_unansweredInstallCount{0};

bool IsViewerKnownUnanswering(os::WindowHandle viewer, TDateTime now) {
    if (g_unansweredViewer.load(std::memory_order_acquire) != viewer) return false;
    const double since = g_unansweredSince.load(std::memory_order_relaxed);
    return g_unansweredInstallCount.load(std::memory_order_relaxed) == os::InstallCount() &&
           now >= since && now < since + kUnansweredMemoryDays;
}

void RememberUnanswered(os::WindowHandle viewer, TDateTime now) {
    g_unansweredViewer.store(0, std::memory_order_relaxed);
    g_unansweredSince.store(now, std::memory_order_relaxed);
    g_unansweredInstallCount.store(os::InstallCount(), std::memory_order_relaxed);
    g_unansweredViewer.store(viewer, std::memory_order_release);
}

bool IsViewerKnownAbsent(TDateTime now) {
    if (!g_viewerAbsent.load(std::memory_order_acquire)) return false;
    const double since = g_absentSince.load(std::memory_order_relaxed);
    return g_absentInstallCount.load(std::memory_order_relaxed) == os::InstallCount() &&
           now >= since && now < since + kAbsenceMemoryDays;
}

void RememberViewer(bool found, TDateTime now) {
    g_viewerAbsent.store(false, std::memory_order_relaxed);
    if (found) return;
    g_absentSince.store(now, std::memory_order_relaxed);
    g_absentInstallCount.store(os::InstallCount(), std::memory_order_relaxed);
    g_viewerAbsent.store(true, std::memory_order_release);
}

}  // namespace

bool SendDebugAgentMsg(const std::string& UnitName, std::int32_t /*Level*/,
                       const std::string& Text) noexcept {
    try {
        // Nothing is built before the viewer is known to exist: without one, a call costs a
        // look at the clock, and a window search once a second.
        const TDateTime now = os::Current().Now();
        if (IsViewerKnownAbsent(now)) return false;
        os::WindowHandle viewer = FindWindowInAllOS(nullptr, kViewerTitle);  // remembers
        if (viewer == 0 || IsViewerKnownUnanswering(viewer, now)) return false;
        std::string message = GetComputerNameString();
        message += '\t';
        message += GetUserNameString();
        message += '\t';
        message.append(UnitName, 0, kUnitNameLength);
        message += '\t';
        message += Text;
        // The string's buffer holds the text and its NUL; cbData counts the NUL. A viewer that
        // closed since the search makes the send fail, which is ignored; one that does not
        // answer is given up on, so that a line never holds its sender up for long, and is
        // left alone for a while (a closed one is not found again, so remembering it is harmless).
        if (!os::Current().SendCopyDataWithin(viewer, 0, message.c_str(),
                                              static_cast<std::uint32_t>(message.size() + 1),
                                              kTraceSendLimitMs, nullptr))
            RememberUnanswered(viewer, os::Current().Now());
        return true;
    } catch (...) {
        // A trace call never raises; out of memory the line is dropped.
        return false;
    }
}

std::string GetComputerNameString() {
    std::string name;
    return os::Current().ComputerName(name) ? name : kUnknownName;
}

std::string GetUserNameString() {
    std::string name;
    return os::Current().UserName(name) ? name : kUnknownName;
}

os::WindowHandle FindWindowInAllOS(const char* ClassName, const char* WindowName) {
    const os::WindowHandle found = os::Current().FindTopLevelWindow(ClassName, WindowName);
    // Any search for the viewer by its title tells the trace channel whether one runs.
    if (!ClassName && WindowName && std::strcmp(WindowName, kViewerTitle) == 0)
        RememberViewer(found != 0, os::Current().Now());
    return found;
}
