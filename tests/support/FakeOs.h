#pragma once
// A fake OS for tests: a virtual clock, fixed names and format settings, no windows, an
// in-memory registry, recorded message boxes, shell calls and power requests. Tests override
// what they need, or set the public fields.

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Os.h"

namespace test {

// Splits a trace message (computer TAB user TAB unit TAB text, cbData counting the NUL) into its
// unit name and text.
void SplitTraceMessage(const void* data, std::uint32_t cbData, std::string& unit,
                       std::string& text);

class FakeOs : public os::Os {
  public:
    FakeOs();

    // Virtual clock: Now() returns `now`; SleepMs advances it by the pause.
    TDateTime now;
    std::string programFilePath = "C:\\Apps\\Vesperon\\Bin\\Vesperon.exe";
    std::string computerName = "OFFICE7";
    std::string userName = "operator";
    bool namesAvailable = true;
    TFormatSettings formatSettings = TFormatSettings::UnitedStates();

    struct MessageBoxCall {
        std::string text, caption;
        unsigned flags;
    };
    struct ShellCall {
        std::string operation, file;
        int showCmd;
    };
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<std::string> questions;  // the Yes/No questions asked, answered questionAnswer
    bool questionAnswer = true;
    std::vector<ShellCall> shellCalls;
    int shellResult = 42;                    // above 32: success
    std::vector<std::string> powerRequests;  // "ExitWindowsEx 12", "SetSystemPowerState 1 1"
    std::vector<std::string> sounds;
    std::vector<bool> privilegeSteps;
    bool ntPlatform = true;
    int processorCount = 2;
    std::int64_t idleTime = 0, systemTime = 0;
    bool cpuQueryFails = false;
    // Activity samples, as functions of the clock; an empty function: the query fails. Each
    // query is counted.
    std::function<std::uint64_t(TDateTime)> inputIdleMs;
    std::function<std::uint64_t(TDateTime)> networkBytes;
    std::function<std::vector<std::string>(TDateTime)> processNames;
    int inputQueries = 0, networkQueries = 0, processQueries = 0;
    std::map<std::string, std::uint32_t> registryDwords;  // "root\key\name" lower-cased key
    std::map<std::string, std::string> registryStrings;
    std::vector<std::string> registryKeys;  // keys created, lower-cased "root\key"
    bool registryWritesFail = false;
    bool localMachineWritesFail = false;
    std::set<std::string> namedMutexes;  // existing named mutexes, this process's claims included
    bool mutexClaimFails = false;
    // Leases: those taken here, by handle, and those another live process holds (by name).
    std::map<os::LeaseHandle, std::string> leases;
    std::set<std::string> leasesHeldElsewhere;
    // Called at each TakeLease before it answers, on the taking thread (another thread's step).
    std::function<void(const std::string& name)> onTakeLease;
    // Called with a lease's name as this process lets it go (another program's step).
    std::function<void(const std::string& name)> onLeaseRelease;
    bool leaseTakeFails = false;
    bool serviceRunning = true;  // what ServiceRunning answers for every name
    // Files this account may not read, or may not replace (by path as given).
    std::set<std::string> unreadableFiles, unreplaceableFiles;

    TDateTime Now() override;
    // The machine's tick: SleepMs advances it with `now`; setting `now` (the wall clock) does not.
    std::uint64_t TickMs() override;
    std::uint64_t tickMs = 3600000;
    // Advances the clock by the pause; with realPauses set, after waiting it out in real time
    // (for a test against another process, which takes real time to let go of a file).
    void SleepMs(unsigned ms) override;
    bool realPauses = false;
    // A waiting wake ends the pause at once; otherwise the clock advances by the pause, or by
    // a second when it is longer.
    void SleepUnlessWoken(unsigned ms, os::WakeSignal& signal) override;
    std::string ProgramFilePath() override { return programFilePath; }
    bool ComputerName(std::string& name) override;
    bool UserName(std::string& name) override;
    TFormatSettings UserFormatSettings() override { return formatSettings; }
    std::string SystemLongDateFormat() override { return formatSettings.LongDateFormat; }
    // Finds no window; with realTraceViewer set, the trace viewer ("Debug Server") is searched
    // among the system's windows, and lines reach it through the system (a test of a real one);
    // the lines sent to it, and those of them that failed (waited out their limit or found the
    // viewer hung), are counted.
    bool realTraceViewer = false;
    std::atomic<int> traceViewerSends{0}, traceViewerSendsFailed{0};
    os::WindowHandle FindTopLevelWindow(const char* className, const char* windowName) override;
    bool SendCopyDataWithin(os::WindowHandle target, std::uintptr_t dwData, const void* data,
                            std::uint32_t cbData, unsigned timeoutMs,
                            std::uintptr_t* answer) override;
    // Knows no window properties: the first window with the title.
    os::WindowHandle FindUnmarkedTopLevelWindow(const char* windowName, const char*) override {
        return FindTopLevelWindow(nullptr, windowName);
    }
    bool SendCopyData(os::WindowHandle, std::uintptr_t, const void*, std::uint32_t) override {
        return false;
    }
    os::WindowHandle ApplicationWindow() override { return 0; }
    // The system's replace, after failing replaceFailures times (each failure counted down), and
    // never for a target in failingReplaceTargets; afterReplace, when set, runs after each
    // replace that succeeded (another program's step), and afterFailedReplace after each one that
    // failed.
    bool ReplaceFileAtomically(const std::string& source, const std::string& target) override;
    std::atomic<int> replaceFailures{0};
    std::set<std::string> failingReplaceTargets;
    std::function<void(const std::string&target)> afterReplace, afterFailedReplace;
    std::atomic<int> replaceAttempts{0};
    // The real file system's reads and writes; a read of a file in refusedReads fails as one
    // the account may not read; one in busyReads is held by another program for that many
    // reads more (counted down).
    os::FileRead ReadWholeFile(const std::string& path, std::string& text,
                               std::string& reason) override {
        if (refusedReads.count(path)) {
            reason = "Access is denied.";
            return os::FileRead::Failed;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            const auto busy = busyReads.find(path);
            if (busy != busyReads.end() && busy->second > 0) {
                --busy->second;
                reason =
                    "The process cannot access the file because it is being used by "
                    "another process.";
                return os::FileRead::Busy;
            }
        }
        const os::FileRead read = os::System().ReadWholeFile(path, text, reason);
        if (afterRead) afterRead(path);
        return read;
    }
    std::set<std::string> refusedReads;
    std::map<std::string, int> busyReads;
    // Runs after each read (another program's step between a read and what follows it).
    std::function<void(const std::string& path)> afterRead;
    // The real file system's writes, unless writesFail (a full disk), or the file written is
    // one of failingWriteTargets or the temporary file of a one-step write of one (a full disk
    // for that file only).
    bool writesFail = false;
    std::set<std::string> failingWriteTargets;
    bool WriteFileToDisk(const std::string& path, const std::string& data,
                         std::string& reason) override;
    // The real file system's append, unless the file is in unappendableFiles (held by another
    // program without write sharing).
    bool AppendToFile(const std::string& path, const std::string& data) override {
        if (unappendableFiles.count(path)) return false;
        return os::System().AppendToFile(path, data);
    }
    std::set<std::string> unappendableFiles;
    // The long form of each path in longPaths (a short 8.3 path's), others as given.
    std::map<std::string, std::string> longPaths;
    std::string LongFullPath(const std::string& path) override {
        auto it = longPaths.find(path);
        return it != longPaths.end() ? it->second : path;
    }
    bool FileLastWriteDosDateTime(const std::string& path, std::uint32_t& dosDateTime) override;
    // The real file's stamp and lock.
    bool FileWriteStamp(const std::string& path, os::FileStamp& stamp) override {
        return os::System().FileWriteStamp(path, stamp);
    }
    // A lock file in lockedFiles is held by another program throughout: its wait is added to
    // lockWaitMs and passes on the virtual clock, after onLockWait runs. Others are the real
    // file's lock.
    os::FileLockHandle HoldFileLock(const std::string& path, unsigned timeoutMs) override {
        if (lockedFiles.count(path)) {
            if (onLockWait) onLockWait(path);
            lockWaitMs += timeoutMs;
            SleepMs(timeoutMs);
            return 0;
        }
        const auto held = lockHeldMs.find(path);
        if (held != lockHeldMs.end()) {
            const unsigned wait = std::min(held->second, timeoutMs);
            lockWaitMs += wait;
            SleepMs(wait);
            held->second -= wait;
            if (held->second > 0) return 0;
            lockHeldMs.erase(held);
        }
        return os::System().HoldFileLock(path, timeoutMs);
    }
    // Locks another program holds for good, and locks it holds for that many milliseconds more
    // (counted down by the waits for them).
    std::set<std::string> lockedFiles;
    std::map<std::string, unsigned> lockHeldMs;
    std::function<void(const std::string& lockPath)> onLockWait;
    std::atomic<unsigned> lockWaitMs{0};
    void ReleaseFileLock(os::FileLockHandle lock) override { os::System().ReleaseFileLock(lock); }
    bool MayAccessFile(const std::string& path, os::FileAccess access) override {
        const auto& denied = access == os::FileAccess::Read ? unreadableFiles : unreplaceableFiles;
        return denied.count(path) == 0;
    }
    int ProcessorCount() override { return processorCount; }
    bool QueryCpuTimes(std::int64_t& idle, std::int64_t& system) override;
    bool InputIdleMs(std::uint64_t& idleMs) override;
    bool NetworkByteCount(std::uint64_t& bytes) override;
    bool ProcessExeNames(std::vector<std::string>& names) override;
    int ShellOpen(os::WindowHandle, const char* operation, const char* file, const char*,
                  const char*, int showCmd) override;
    bool AskYesNo(os::WindowHandle, const std::string& text, const std::string& caption) override;
    void ShowMessageBox(os::WindowHandle, const std::string& text, const std::string& caption,
                        unsigned flags) override;
    bool RegKeyExists(os::RegRoot root, const std::string& key) override;
    bool RegOpenOrCreateKey(os::RegRoot root, const std::string& key) override;
    bool RegWriteDword(os::RegRoot root, const std::string& key, const std::string& name,
                       std::uint32_t value) override;
    bool RegWriteString(os::RegRoot root, const std::string& key, const std::string& name,
                        const std::string& value) override;
    bool RegReadDword(os::RegRoot root, const std::string& key, const std::string& name,
                      std::uint32_t& value) override;
    bool IsNtPlatform() override { return ntPlatform; }
    void AdjustShutdownPrivilege(bool enable) override;
    void RequestExitWindows(unsigned flags) override;
    void RequestPowerState(bool suspend, bool force) override;
    void PlaySoundAsync(const std::string& name) override;
    bool NamedMutexExists(const std::string& name) override;
    os::MutexClaim ClaimNamedMutex(const std::string& name) override;
    void ReleaseNamedMutex(const std::string& name) override;
    os::LeaseTake TakeLease(const std::string& name, os::LeaseHandle& lease) override;
    void ReleaseLease(os::LeaseHandle lease) override;
    // True while a lease of that name is taken here.
    bool LeaseTaken(const std::string& name);
    bool ServiceRunning(const std::string&) override { return serviceRunning; }

    // Guards every recorded vector and the clock.
    std::recursive_mutex mutex;
};

}  // namespace test
