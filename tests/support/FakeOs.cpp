/*
 * Stands in for the operating system in tests. Most calls answer from public fields or
 * test-supplied functions and record what they were asked, all under one recursive mutex. File
 * reads, writes and replaces, locks and trace-viewer sends pass to os::System() unless a test has
 * marked that path or target to fail, and hooks let a test act between steps. The clock moves only
 * through SleepMs, which advances the wall time and the tick together. The registry is a set of
 * lower-cased "root\key" strings, so lookups ignore case.
 */
#include "tests/support/FakeOs.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

namespace test {

namespace {
// The cast to unsigned char keeps tolower defined for bytes above 127, which would otherwise
// arrive as negative chars.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
std::string RootName(os::RegRoot root) {
    return root == os::RegRoot::CurrentUser ? "hkcu" : "hklm";
}
// Trailing backslashes are dropped and the rest lower-cased, so "Software\Vesperon\" and
// "SOFTWARE\vesperon" under CurrentUser both become "hkcu\software\vesperon".
std::string KeyPath(os::RegRoot root, const std::string& key) {
    std::string k = key;
    while (!k.empty() && k.back() == '\\') k.pop_back();
    return RootName(root) + "\\" + Lower(k);
}
}  // namespace

// The last byte, the counted NUL, is dropped; the unit starts after the second tab and the text
// after the third. Example: "PC\tme\tEngine\tstarted" with cbData 21 has its tabs at 2, 5 and 12,
// so unitAt is 6, textAt is 13, the unit is "Engine" and the text is "started".
void SplitTraceMessage(const void* data, std::uint32_t cbData, std::string& unit,
                       std::string& text) {
    std::string message(static_cast<const char*>(data), cbData - 1);
    std::size_t unitAt = message.find('\t', message.find('\t') + 1) + 1;
    std::size_t textAt = message.find('\t', unitAt) + 1;
    unit = message.substr(unitAt, textAt - 1 - unitAt);
    text = message.substr(textAt);
}

// A fixed starting moment, so every test begins at a known time unless it assigns `now`.
FakeOs::FakeOs() : now(EncodeDate(2024, 12, 9) + EncodeTime(10, 33, 5, 0)) {}

TDateTime FakeOs::Now() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return now;
}

std::uint64_t FakeOs::TickMs() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return tickMs;
}

bool FakeOs::WriteFileToDisk(const std::string& path, const std::string& data,
                             std::string& reason) {
    bool full = writesFail;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        for (const std::string& target : failingWriteTargets) {
            // The file itself, or a temporary one beside it: its path, ".", 12 digits, ".tmp".
            const std::string rest = path.compare(0, target.size(), target) == 0
                                         ? path.substr(target.size())
                                         : std::string("-");
            // `rest` is what follows the target, or "-" when the path does not start with it,
            // which can never match. A match is either the target itself or the target plus 17
            // characters: a dot, 12 characters without a dot, then ".tmp". For example,
            // "a.ini.123456789012.tmp" leaves rest ".123456789012.tmp", whose next dot is at 13.
            if (rest.empty() || (rest.size() == 17 && rest[0] == '.' && rest.find('.', 1) == 13 &&
                                 rest.compare(13, 4, ".tmp") == 0))
                full = true;
        }
    }
    if (full) {
        reason = "There is not enough space on the disk.";
        return false;
    }
    return os::System().WriteFileToDisk(path, data, reason);
}

void FakeOs::SleepMs(unsigned ms) {
    // The real wait happens before the lock is taken, so other threads can still read the clock
    // during it.
    if (realPauses) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // TDateTime counts days, so a pause of 1000 ms adds 1000/86400000, about 0.0000116 of a day.
    now += ms / 86400000.0;
    tickMs += ms;
}

void FakeOs::SleepUnlessWoken(unsigned ms, os::WakeSignal& signal) {
    // At most a second, as every pause used to be: this clock moves with each pause of any
    // thread, so a long one would carry the others past their moments.
    if (!signal.Consume()) SleepMs(ms < 1000 ? ms : 1000);
}

bool FakeOs::ComputerName(std::string& name) {
    if (!namesAvailable) return false;
    name = computerName;
    return true;
}

bool FakeOs::UserName(std::string& name) {
    if (!namesAvailable) return false;
    name = userName;
    return true;
}

bool FakeOs::ReplaceFileAtomically(const std::string& source, const std::string& target) {
    // Every call is counted, including those made to fail.
    ++replaceAttempts;
    bool fails = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        fails = failingReplaceTargets.count(target) != 0;
    }
    // A listed target fails every time and leaves replaceFailures alone; otherwise each failure
    // uses up one of replaceFailures.
    if (fails || replaceFailures.load() > 0) {
        if (!fails) --replaceFailures;
        // The hook runs outside the lock, so it may itself change the fake's fields.
        if (afterFailedReplace) afterFailedReplace(target);
        return false;
    }
    // The system's replace: the C library's rename does not replace a file on Windows.
    if (!os::System().ReplaceFileAtomically(source, target)) return false;
    if (afterReplace) afterReplace(target);
    return true;
}

bool FakeOs::FileLastWriteDosDateTime(const std::string& path, std::uint32_t& dosDateTime) {
    return os::System().FileLastWriteDosDateTime(path, dosDateTime);
}

// Returns the idle and system totals exactly as the test last set them.
bool FakeOs::QueryCpuTimes(std::int64_t& idle, std::int64_t& system) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (cpuQueryFails) return false;
    idle = idleTime;
    system = systemTime;
    return true;
}

bool FakeOs::InputIdleMs(std::uint64_t& idleMs) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The count rises even when no function is set and the query fails.
    ++inputQueries;
    if (!inputIdleMs) return false;
    // Now() locks the same recursive mutex again, which a recursive mutex allows.
    idleMs = inputIdleMs(Now());
    return true;
}

bool FakeOs::NetworkByteCount(std::uint64_t& bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    ++networkQueries;
    if (!networkBytes) return false;
    bytes = networkBytes(Now());
    return true;
}

bool FakeOs::ProcessExeNames(std::vector<std::string>& names) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    ++processQueries;
    if (!processNames) return false;
    names = processNames(Now());
    return true;
}

int FakeOs::ShellOpen(os::WindowHandle, const char* operation, const char* file, const char*,
                      const char*, int showCmd) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A null operation or file is recorded as an empty string; the call always answers
    // shellResult.
    shellCalls.push_back({operation ? operation : "", file ? file : "", showCmd});
    return shellResult;
}

os::WindowHandle FakeOs::FindTopLevelWindow(const char* className, const char* windowName) {
    // Only a search by the title "Debug Server" with no class, made while realTraceViewer is set,
    // reaches the system.
    if (!realTraceViewer || className || !windowName || std::string(windowName) != "Debug Server")
        return 0;
    return os::System().FindTopLevelWindow(className, windowName);
}

bool FakeOs::SendCopyDataWithin(os::WindowHandle target, std::uintptr_t dwData, const void* data,
                                std::uint32_t cbData, unsigned timeoutMs, std::uintptr_t* answer) {
    // Only a send to the live viewer window goes to the system and is counted; every other send
    // takes the base Os behaviour.
    if (realTraceViewer && target != 0 &&
        target == os::System().FindTopLevelWindow(nullptr, "Debug Server")) {
        ++traceViewerSends;
        const bool sent =
            os::System().SendCopyDataWithin(target, dwData, data, cbData, timeoutMs, answer);
        if (!sent) ++traceViewerSendsFailed;
        return sent;
    }
    return Os::SendCopyDataWithin(target, dwData, data, cbData, timeoutMs, answer);
}

bool FakeOs::AskYesNo(os::WindowHandle, const std::string& text, const std::string&) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    questions.push_back(text);
    return questionAnswer;
}

void FakeOs::ShowMessageBox(os::WindowHandle, const std::string& text, const std::string& caption,
                            unsigned flags) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    messageBoxes.push_back({text, caption, flags});
}

bool FakeOs::RegKeyExists(os::RegRoot root, const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return std::find(registryKeys.begin(), registryKeys.end(), KeyPath(root, key)) !=
           registryKeys.end();
}

bool FakeOs::RegOpenOrCreateKey(os::RegRoot root, const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // registryWritesFail blocks writes under both roots, localMachineWritesFail only those under
    // LocalMachine.
    if (registryWritesFail || (root == os::RegRoot::LocalMachine && localMachineWritesFail))
        return false;
    if (!RegKeyExists(root, key)) registryKeys.push_back(KeyPath(root, key));
    return true;
}

bool FakeOs::RegWriteDword(os::RegRoot root, const std::string& key, const std::string& name,
                           std::uint32_t value) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (registryWritesFail || (root == os::RegRoot::LocalMachine && localMachineWritesFail))
        return false;
    if (!RegKeyExists(root, key)) registryKeys.push_back(KeyPath(root, key));
    // A write also creates its key, as RegOpenOrCreateKey would.
    registryDwords[KeyPath(root, key) + "\\" + Lower(name)] = value;
    return true;
}

bool FakeOs::RegWriteString(os::RegRoot root, const std::string& key, const std::string& name,
                            const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (registryWritesFail || (root == os::RegRoot::LocalMachine && localMachineWritesFail))
        return false;
    if (!RegKeyExists(root, key)) registryKeys.push_back(KeyPath(root, key));
    registryStrings[KeyPath(root, key) + "\\" + Lower(name)] = value;
    return true;
}

bool FakeOs::RegReadDword(os::RegRoot root, const std::string& key, const std::string& name,
                          std::uint32_t& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Only registryDwords is searched, so a name written as a string reads as missing here.
    auto it = registryDwords.find(KeyPath(root, key) + "\\" + Lower(name));
    if (it == registryDwords.end()) return false;
    value = it->second;
    return true;
}

bool FakeOs::NamedMutexExists(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return namedMutexes.count(name) != 0;
}

os::MutexClaim FakeOs::ClaimNamedMutex(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (mutexClaimFails) return os::MutexClaim::Failed;
    // The first claim of a name gets Claimed; later claims get AlreadyExists until
    // ReleaseNamedMutex erases the name.
    return namedMutexes.insert(name).second ? os::MutexClaim::Claimed
                                            : os::MutexClaim::AlreadyExists;
}

void FakeOs::ReleaseNamedMutex(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    namedMutexes.erase(name);
}

os::LeaseTake FakeOs::TakeLease(const std::string& name, os::LeaseHandle& lease) {
    // The hook runs before the lock is taken, so it can act as another thread between the request
    // and the answer.
    if (onTakeLease) onTakeLease(name);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    lease = 0;
    if (leaseTakeFails) return os::LeaseTake::Failed;
    // A name is Held whether another process holds it or this fake already does.
    if (leasesHeldElsewhere.count(name) || LeaseTaken(name)) return os::LeaseTake::Held;
    // The counter is shared by every FakeOs in the process, so handles start at 1 and never repeat
    // across tests; a refused take leaves the handle 0.
    static os::LeaseHandle next = 0;
    lease = ++next;
    leases[lease] = name;
    return os::LeaseTake::Taken;
}

void FakeOs::ReleaseLease(os::LeaseHandle lease) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = leases.find(lease);
    // An unknown handle is ignored, so releasing the same lease twice does nothing.
    if (it == leases.end()) return;
    const std::string name = it->second;
    leases.erase(it);
    if (onLeaseRelease) onLeaseRelease(name);
}

bool FakeOs::LeaseTaken(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A linear scan, since leases are keyed by handle, not by name.
    for (const auto& taken : leases)
        if (taken.second == name) return true;
    return false;
}

void FakeOs::AdjustShutdownPrivilege(bool enable) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Each step is kept in order, so a test can check that enabling comes before disabling.
    privilegeSteps.push_back(enable);
}

void FakeOs::RequestExitWindows(unsigned flags) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    powerRequests.push_back("ExitWindowsEx " + std::to_string(flags));
}

void FakeOs::RequestPowerState(bool suspend, bool force) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // For example, suspend without force is recorded as "SetSystemPowerState 1 0".
    powerRequests.push_back("SetSystemPowerState " + std::to_string(suspend ? 1 : 0) + " " +
                            std::to_string(force ? 1 : 0));
}

void FakeOs::PlaySoundAsync(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Only the name is recorded; no sound plays.
    sounds.push_back(name);
}

}  // namespace test
