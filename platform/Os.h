#pragma once
// The OS seam: every service the portable core needs from the operating system goes through
// os::Current(). The Win32 implementation lives in platform/win32, the POSIX one in
// platform/posix; tests install a fake (tests/support/FakeOs.h) with os::Install.
//
// Names here never repeat Win32 API names, so that <windows.h> macros cannot rewrite them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace os {

// A window handle as an integer; 0 means no window.
using WindowHandle = std::uintptr_t;

enum class RegRoot { CurrentUser, LocalMachine };

// A file's last-write time in UTC (100-ns steps since 1 January 1601) and its size. Unlike a
// local time, the stamp of an unchanged file stays the same across daylight-saving transitions
// and changes of the time zone.
struct FileStamp {
    std::int64_t lastWriteUtc = 0;
    std::uint64_t size = 0;
    bool operator==(const FileStamp& other) const {
        return lastWriteUtc == other.lastWriteUtc && size == other.size;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// Ends a pause early: a thread pauses with SleepUnlessWoken, any thread wakes it. A wake that
// comes while nobody pauses is kept for the next pause, which then ends at once.
class WakeSignal {
  public:
    void Wake();
    // True while a wake waits to be taken.
    bool Pending() const;
    // Takes a waiting wake; true when there was one.
    bool Consume();
    // Waits in real time up to ms, or until woken; true when woken (the wake is taken).
    bool WaitFor(unsigned ms);
    // While set, Wake also calls notify (a fake clock hooks its sleeper here); empty to unset.
    void SetNotify(std::function<void()> notify);

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_pending = false;
    std::function<void()> m_notify;
};

// What InputIdleMs gives when no user is logged on at the computer.
constexpr std::uint64_t kNobodyLoggedOn = ~std::uint64_t(0);

// How a read of a whole file ended.
enum class FileRead {
    Done,     // the text is the file's
    Missing,  // there is no such file (or no such folder)
    Busy,     // another program holds the file against reading, or is replacing it: may pass
    Failed,   // any other failure
};

// An exclusive lock on a file, held by HoldFileLock; 0 means no lock.
using FileLockHandle = std::intptr_t;

// What an account may do with a file (see Os::MayAccessFile).
enum class FileAccess { Read, Replace };

// The outcome of claiming a named mutex.
enum class MutexClaim { Claimed, AlreadyExists, Failed };

// A lease held by TakeLease; 0 means none.
using LeaseHandle = std::intptr_t;
// The outcome of taking a lease.
enum class LeaseTake {
    Taken,   // this holder has it now
    Held,    // a live holder, in this process or another, has it
    Failed,  // it can't be told
};

// Message box flags, with the values of the Win32 MB_ constants.
enum : unsigned {
    kMbOk = 0x0,
    kMbIconStop = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconExclamation = 0x30,
    kMbIconInformation = 0x40,
    kMbSystemModal = 0x1000,
    kMbTopMost = 0x40000,
};

class Os {
  public:
    virtual ~Os() = default;

    // --- Clock -------------------------------------------------------------------------------
    // The current local date-time (days since 30 December 1899, time as fraction).
    virtual TDateTime Now() = 0;
    // Milliseconds on a clock that only moves forward and is the same for every process and
    // session of this computer (counted from its start): setting the wall clock does not move it.
    virtual std::uint64_t TickMs() = 0;
    // Pauses the calling thread; a fake advances virtual time instead.
    virtual void SleepMs(unsigned ms) = 0;
    // Pauses like SleepMs, but ends as soon as signal is woken (at once when a wake waits).
    // The default waits on the signal in real time; a fake advances virtual time instead.
    virtual void SleepUnlessWoken(unsigned ms, WakeSignal& signal);

    // --- Process -----------------------------------------------------------------------------
    // Full path of the running program file, backslash separated on Windows.
    virtual std::string ProgramFilePath() = 0;
    // The computer's name; false when it can't be had (or does not fit 255 bytes).
    virtual bool ComputerName(std::string& name) = 0;
    // The account name of the calling thread; false when it can't be had.
    virtual bool UserName(std::string& name) = 0;

    // --- Regional settings -------------------------------------------------------------------
    // The current user's date and time formats, separators, AM/PM texts and day/month names.
    virtual TFormatSettings UserFormatSettings() = 0;
    // The long date format of the system's default locale.
    virtual std::string SystemLongDateFormat() = 0;

    // --- Windows and messages ----------------------------------------------------------------
    // Top-level window with that class and title (null matches any); 0 when none.
    virtual WindowHandle FindTopLevelWindow(const char* className, const char* windowName) = 0;
    // Sends WM_COPYDATA synchronously (wParam 0); false when the window does not exist.
    virtual bool SendCopyData(WindowHandle target, std::uintptr_t dwData, const void* data,
                              std::uint32_t cbData) = 0;
    // The same, but gives up after timeoutMs (Win32: or at once when the window is hung); false
    // then too. True when the window answered, its answer then in answer (when not null). The
    // default sends without a limit, as SendCopyData does, and gives the answer 0.
    virtual bool SendCopyDataWithin(WindowHandle target, std::uintptr_t dwData, const void* data,
                                    std::uint32_t cbData, unsigned timeoutMs,
                                    std::uintptr_t* answer);
    // The program's hidden application window (the owner of message boxes); may be 0.
    virtual WindowHandle ApplicationWindow() = 0;
    // The first top-level window titled windowName that carries no window property named
    // property; 0 when there is none.
    virtual WindowHandle FindUnmarkedTopLevelWindow(const char* windowName,
                                                    const char* property) = 0;

    // --- Files -------------------------------------------------------------------------------
    // Reads the whole file into text. The file is opened so that another program may meanwhile
    // replace or delete it (Win32: share read, write and delete). On any result but Done, reason
    // is the system's text of the failure and text is left as it was.
    virtual FileRead ReadWholeFile(const std::string& path, std::string& text,
                                   std::string& reason) = 0;
    // Creates (or truncates) the file, writes data and flushes it to the disk, so that a replace
    // by it that follows can't leave an empty file after a power cut. False (reason: the system's
    // text) on failure; the file may then be left in part.
    virtual bool WriteFileToDisk(const std::string& path, const std::string& data,
                                 std::string& reason) = 0;
    // Replaces target by source in one step (source is removed), the change made durable before
    // it returns (Win32: write-through; POSIX: the folder is flushed); false on failure.
    virtual bool ReplaceFileAtomically(const std::string& source, const std::string& target) = 0;
    // Appends data to the file, creating the file when missing (never its folder). Other
    // processes may read the file and append to it meanwhile (Win32: share mode read and write,
    // append-only access); a file held without write sharing is tried again for a short while.
    // False on failure.
    virtual bool AppendToFile(const std::string& path, const std::string& data) = 0;
    // The path in one form whichever way it was given: full, each part that exists in its long
    // form (Win32: GetFullPathNameA and GetLongPathNameA, so that a short 8.3 path and the long
    // one agree; POSIX: links resolved), the parts that don't exist yet as given. The path as
    // given when it can't be had.
    virtual std::string LongFullPath(const std::string& path) = 0;
    // The file's last-write time as a local packed DOS date (high word) and time (low word);
    // false when the file's attributes can't be read or the time can't be converted.
    virtual bool FileLastWriteDosDateTime(const std::string& path, std::uint32_t& dosDateTime) = 0;
    // The file's UTC last-write time and size; false when its attributes can't be read.
    virtual bool FileWriteStamp(const std::string& path, FileStamp& stamp) = 0;
    // Opens the file for reading (creating it when missing, never its folder) and takes an
    // exclusive lock on it that excludes every other holder, in this process or another, trying
    // for up to timeoutMs of real time; the lock, or 0 when it can't be had.
    virtual FileLockHandle HoldFileLock(const std::string& path, unsigned timeoutMs) = 0;
    // Lets go of a lock HoldFileLock gave and closes its file; 0 is ignored.
    virtual void ReleaseFileLock(FileLockHandle lock) = 0;
    // Whether this process's account may read the file (Read; a missing file counts as readable,
    // it reads as empty) or replace it by a new file made in its folder (Replace: the folder
    // takes new files and the file, when there, may be deleted). Only the access rights are
    // asked, not whether the file is in use; true when they can't be asked.
    virtual bool MayAccessFile(const std::string& path, FileAccess access) = 0;

    // --- CPU counters ------------------------------------------------------------------------
    // Number of processors, read once; 0 when the query failed.
    virtual int ProcessorCount() = 0;
    // Cumulative idle time of all processors and the system time of day, 100-ns units.
    virtual bool QueryCpuTimes(std::int64_t& idleTime, std::int64_t& systemTime) = 0;

    // --- Activity: input, network, processes -------------------------------------------------
    // Milliseconds since the last keyboard or mouse input of the user at the computer, or
    // kNobodyLoggedOn when no user is logged on there; false when it can't be had.
    virtual bool InputIdleMs(std::uint64_t& idleMs) = 0;
    // Bytes received plus sent so far over all network interfaces but loopback ones; false when
    // the counters can't be had. The sum starts again when an interface comes or goes.
    virtual bool NetworkByteCount(std::uint64_t& bytes) = 0;
    // The executable file names (no folder) of the running processes; false when the list can't
    // be had.
    virtual bool ProcessExeNames(std::vector<std::string>& names) = 0;

    // --- Shell and message boxes -------------------------------------------------------------
    // The shell's execute call; returns its code (above 32 is success).
    virtual int ShellOpen(WindowHandle owner, const char* operation, const char* file,
                          const char* parameters, const char* directory, int showCmd) = 0;
    // Shows a message box with the kMb flags and waits until it is closed.
    virtual void ShowMessageBox(WindowHandle owner, const std::string& text,
                                const std::string& caption, unsigned flags) = 0;
    // Asks a warning's Yes/No question, No preselected; true for Yes. Without a screen to ask
    // on (POSIX) the answer is Yes.
    virtual bool AskYesNo(WindowHandle owner, const std::string& text, const std::string& caption) {
        (void)owner, (void)text, (void)caption;
        return true;
    }

    // --- Registry ----------------------------------------------------------------------------
    virtual bool RegKeyExists(RegRoot root, const std::string& key) = 0;
    // Opens the key for writing, creating it when missing, and closes it; false when it can't.
    virtual bool RegOpenOrCreateKey(RegRoot root, const std::string& key) = 0;
    // Opens the key, creating it when missing, and writes one value.
    virtual bool RegWriteDword(RegRoot root, const std::string& key, const std::string& name,
                               std::uint32_t value) = 0;
    virtual bool RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                                const std::string& value) = 0;
    // Reads a DWORD value of an existing key; false when key or value is missing or not a DWORD.
    virtual bool RegReadDword(RegRoot root, const std::string& key, const std::string& name,
                              std::uint32_t& value) = 0;

    // --- Power -------------------------------------------------------------------------------
    // True on the Windows NT family (version platform identifier 2).
    virtual bool IsNtPlatform() = 0;
    // Enables or drops SeShutdownPrivilege in the process token; failures are ignored.
    virtual void AdjustShutdownPrivilege(bool enable) = 0;
    // ExitWindowsEx(flags, 0); the result is ignored. POSIX: does nothing.
    virtual void RequestExitWindows(unsigned flags) = 0;
    // SetSystemPowerState(suspend, force); the result is ignored. POSIX: does nothing.
    virtual void RequestPowerState(bool suspend, bool force) = 0;
    // PlaySoundA(name, 0, SND_ASYNC); POSIX: does nothing.
    virtual void PlaySoundAsync(const std::string& name) = 0;
    // Whether this computer can hibernate (supported and switched on) and sleep (any of S1 to
    // S3); false when that can't be told (POSIX), and then neither is doubted.
    virtual bool QueryPowerCapabilities(bool& canHibernate, bool& canSleep) {
        canHibernate = canSleep = true;
        return false;
    }

    // --- Synchronisation ---------------------------------------------------------------------
    // True when a named mutex of that name exists (Win32: in the given namespace of the name).
    virtual bool NamedMutexExists(const std::string& name) = 0;
    // Creates the named mutex and holds it until ReleaseNamedMutex or the end of the process;
    // AlreadyExists when it exists already (Win32: also when another user's process holds it;
    // an existing mutex that can be opened is held all the same).
    virtual MutexClaim ClaimNamedMutex(const std::string& name) = 0;
    // Lets go of a mutex this process claimed; does nothing for any other name.
    virtual void ReleaseNamedMutex(const std::string& name) = 0;
    // Takes the lease of that name, which lasts until ReleaseLease or the end of the holder's
    // process, however it ends (Win32: a named mutex that exists while its creator's handle is
    // open, so any thread may let it go; POSIX: an flock on a file named after it in the folder
    // for temporary files). A lease of a process that has ended is free again. The name may
    // carry a "Global\\" prefix.
    virtual LeaseTake TakeLease(const std::string& name, LeaseHandle& lease) = 0;
    // Lets go of a lease TakeLease gave; 0 is ignored.
    virtual void ReleaseLease(LeaseHandle lease) = 0;
    // True when the service of that name is installed and neither stopped nor stopping; false
    // when it is not, or the service manager can't be asked. POSIX: false.
    virtual bool ServiceRunning(const std::string& name) = 0;

    // --- Threads -----------------------------------------------------------------------------
    // Starts entry(context) on a new, detached OS thread that reserves stackSize bytes of stack;
    // false when the thread can't be created. The default forwards to System(), so fakes and
    // decorators start real threads.
    virtual bool StartThread(void (*entry)(void*), void* context, std::size_t stackSize);
};

// The implementation in force: the installed one, else the system's.
Os& Current();
// The real implementation of this build.
Os& System();
// Installs a replacement (tests); nullptr restores the system's. Not for use while other
// threads call Current().
void Install(Os* replacement);
// How many times Install was called: what a cache remembers of the system is stale once it
// changes.
std::uint64_t InstallCount();

// Installs a replacement for the lifetime of the object.
class ScopedOs {
  public:
    explicit ScopedOs(Os& replacement) { Install(&replacement); }
    ~ScopedOs() { Install(nullptr); }
    ScopedOs(const ScopedOs&) = delete;
    ScopedOs& operator=(const ScopedOs&) = delete;
};

}  // namespace os
