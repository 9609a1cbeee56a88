/*
 * Declares the final Win32 implementation of the os::Os interface, a setter for the window that
 * owns the desktop program's message boxes, and a helper that turns a Win32 error code into text.
 * Most queries report success as a bool and hand their result back through reference parameters,
 * with error text in a reason string where one is taken. Named mutexes taken through
 * ClaimNamedMutex stay in a process-wide map until ReleaseNamedMutex. A lease, by contrast, is a
 * raw handle the caller owns and must pass back to ReleaseLease.
 */
#pragma once
// The Win32 side of the OS seam. One class; its methods are implemented by area in
// Win32Os.cpp (clock, process, windows, files), Win32Locale.cpp, Win32Cpu.cpp, Win32Activity.cpp,
// Win32Shell.cpp
// (shell, message boxes, registry, mutexes) and Win32Power.cpp.

#include <string>

#include "platform/Os.h"

namespace os {

class Win32Os final : public Os {
  public:
    TDateTime Now() override;
    std::uint64_t TickMs() override;
    void SleepMs(unsigned ms) override;
    std::string ProgramFilePath() override;
    bool ComputerName(std::string& name) override;
    bool UserName(std::string& name) override;
    TFormatSettings UserFormatSettings() override;
    std::string SystemLongDateFormat() override;
    WindowHandle FindTopLevelWindow(const char* className, const char* windowName) override;
    bool SendCopyData(WindowHandle target, std::uintptr_t dwData, const void* data,
                      std::uint32_t cbData) override;
    bool SendCopyDataWithin(WindowHandle target, std::uintptr_t dwData, const void* data,
                            std::uint32_t cbData, unsigned timeoutMs,
                            std::uintptr_t* answer) override;
    WindowHandle ApplicationWindow() override;
    WindowHandle FindUnmarkedTopLevelWindow(const char* windowName, const char* property) override;
    bool ReplaceFileAtomically(const std::string& source, const std::string& target) override;
    FileRead ReadWholeFile(const std::string& path, std::string& text,
                           std::string& reason) override;
    bool WriteFileToDisk(const std::string& path, const std::string& data,
                         std::string& reason) override;
    bool AppendToFile(const std::string& path, const std::string& data) override;
    std::string LongFullPath(const std::string& path) override;
    bool FileLastWriteDosDateTime(const std::string& path, std::uint32_t& dosDateTime) override;
    bool FileWriteStamp(const std::string& path, FileStamp& stamp) override;
    FileLockHandle HoldFileLock(const std::string& path, unsigned timeoutMs) override;
    void ReleaseFileLock(FileLockHandle lock) override;
    bool MayAccessFile(const std::string& path, FileAccess access) override;
    int ProcessorCount() override;
    bool QueryCpuTimes(std::int64_t& idleTime, std::int64_t& systemTime) override;
    bool InputIdleMs(std::uint64_t& idleMs) override;
    bool NetworkByteCount(std::uint64_t& bytes) override;
    bool ProcessExeNames(std::vector<std::string>& names) override;
    // Returns the value ShellExecuteA gives back, narrowed to an int, so the caller reads success
    // or the error code from it.
    int ShellOpen(WindowHandle owner, const char* operation, const char* file,
                  const char* parameters, const char* directory, int showCmd) override;
    // True only when the user presses Yes; No is the default button, so pressing Enter declines.
    bool AskYesNo(WindowHandle owner, const std::string& text, const std::string& caption) override;
    void ShowMessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                        unsigned flags) override;
    bool RegKeyExists(RegRoot root, const std::string& key) override;
    bool RegOpenOrCreateKey(RegRoot root, const std::string& key) override;
    bool RegWriteDword(RegRoot root, const std::string& key, const std::string& name,
                       std::uint32_t value) override;
    bool RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                        const std::string& value) override;
    // Fails unless the value exists, has the REG_DWORD type and is exactly four bytes long.
    bool RegReadDword(RegRoot root, const std::string& key, const std::string& name,
                      std::uint32_t& value) override;
    bool IsNtPlatform() override;
    // Every failure is dropped silently, so the caller never learns whether the privilege changed.
    void AdjustShutdownPrivilege(bool enable) override;
    void RequestExitWindows(unsigned flags) override;
    void RequestPowerState(bool suspend, bool force) override;
    // When the system can't be asked, both flags are set to true and the call returns false.
    // Hibernation needs S4 support and a hibernation file; sleep needs any of S1 to S3.
    bool QueryPowerCapabilities(bool& canHibernate, bool& canSleep) override;
    void PlaySoundAsync(const std::string& name) override;
    // A mutex this account may not open still counts as existing.
    bool NamedMutexExists(const std::string& name) override;
    // A name this process already claimed returns AlreadyExists without opening a new handle. A
    // mutex that already existed elsewhere is still kept open until released.
    MutexClaim ClaimNamedMutex(const std::string& name) override;
    void ReleaseNamedMutex(const std::string& name) override;
    // lease is zero unless the result is Taken, and only then must it go back to ReleaseLease.
    LeaseTake TakeLease(const std::string& name, LeaseHandle& lease) override;
    void ReleaseLease(LeaseHandle lease) override;
    // False when the state can't be asked; otherwise true unless the service is stopped or
    // stopping.
    bool ServiceRunning(const std::string& name) override;
    bool StartThread(void (*entry)(void*), void* context, std::size_t stackSize) override;
};

}  // namespace os

namespace os::win32 {
// The desktop program's hidden application window, the owner of its message boxes.
void SetApplicationWindow(WindowHandle window);
}  // namespace os::win32

// The system's text for a Win32 error code, without the trailing line break ("error N" when the
// system has none).
std::string SystemErrorText(unsigned long code);
