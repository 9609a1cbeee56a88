// Win32 seam: clock, process, windows and messages, files.
#include "platform/win32/Win32Os.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace os {

namespace {
std::atomic<WindowHandle> g_applicationWindow{0};
// A log held without write sharing is tried again for up to about 200 ms.
constexpr int kAppendAttempts = 10;
constexpr DWORD kAppendRetryMs = 20;
}  // namespace

Os& System() {
    static Win32Os instance;
    return instance;
}

void win32::SetApplicationWindow(WindowHandle window) {
    g_applicationWindow = window;
}

TDateTime Win32Os::Now() {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return EncodeDate(st.wYear, st.wMonth, st.wDay) +
           EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

std::uint64_t Win32Os::TickMs() {
    return ::GetTickCount64();
}

void Win32Os::SleepMs(unsigned ms) {
    ::Sleep(ms);
}

std::string Win32Os::ProgramFilePath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

bool Win32Os::ComputerName(std::string& name) {
    char buffer[255];
    DWORD size = sizeof buffer;
    if (!::GetComputerNameA(buffer, &size)) return false;
    name.assign(buffer, size);
    return true;
}

bool Win32Os::UserName(std::string& name) {
    char buffer[255];
    DWORD size = sizeof buffer;
    if (!::GetUserNameA(buffer, &size)) return false;
    name = buffer;  // size counts the NUL
    return true;
}

WindowHandle Win32Os::FindUnmarkedTopLevelWindow(const char* windowName, const char* property) {
    HWND window = nullptr;
    while ((window = ::FindWindowExA(nullptr, window, nullptr, windowName)) != nullptr)
        // A window destroyed since it was found has no properties left: it counts for nothing.
        if (!::GetPropA(window, property) && ::IsWindow(window))
            return reinterpret_cast<WindowHandle>(window);
    return 0;
}

WindowHandle Win32Os::FindTopLevelWindow(const char* className, const char* windowName) {
    // The NT family: search the children of the desktop, i.e. the top-level windows.
    return reinterpret_cast<WindowHandle>(::FindWindowExA(nullptr, nullptr, className, windowName));
}

bool Win32Os::SendCopyData(WindowHandle target, std::uintptr_t dwData, const void* data,
                           std::uint32_t cbData) {
    HWND window = reinterpret_cast<HWND>(target);
    if (!::IsWindow(window)) return false;
    COPYDATASTRUCT cds;
    cds.dwData = dwData;
    cds.cbData = cbData;
    cds.lpData = const_cast<void*>(data);
    ::SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));  // result ignored
    return true;
}

bool Win32Os::SendCopyDataWithin(WindowHandle target, std::uintptr_t dwData, const void* data,
                                 std::uint32_t cbData, unsigned timeoutMs, std::uintptr_t* answer) {
    if (answer) *answer = 0;
    HWND window = reinterpret_cast<HWND>(target);
    if (!::IsWindow(window)) return false;
    COPYDATASTRUCT cds;
    cds.dwData = dwData;
    cds.cbData = cbData;
    cds.lpData = const_cast<void*>(data);
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                               SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &result))
        return false;
    if (answer) *answer = static_cast<std::uintptr_t>(result);
    return true;
}

WindowHandle Win32Os::ApplicationWindow() {
    return g_applicationWindow;
}

bool Win32Os::ReplaceFileAtomically(const std::string& source, const std::string& target) {
    return ::MoveFileExA(source.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

FileRead Win32Os::ReadWholeFile(const std::string& path, std::string& text, std::string& reason) {
    // Shared for delete too: a program replacing the file (the lock holder of the record, an
    // editor's save) is not refused while this reads it.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        reason = SystemErrorText(error);
        switch (error) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return FileRead::Missing;
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
            case ERROR_ACCESS_DENIED:  // also what a file pending deletion by a replace gives
                return FileRead::Busy;
            default:
                return FileRead::Failed;
        }
    }
    std::string read;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = ::GetLastError();
            reason = SystemErrorText(error);
            ::CloseHandle(file);
            return error == ERROR_LOCK_VIOLATION ? FileRead::Busy : FileRead::Failed;
        }
        if (n == 0) break;
        read.append(buffer, n);
    }
    ::CloseHandle(file);
    text.swap(read);
    return FileRead::Done;
}

bool Win32Os::WriteFileToDisk(const std::string& path, const std::string& data,
                              std::string& reason) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = SystemErrorText(::GetLastError());
        return false;
    }
    DWORD written = 0;
    bool ok = ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
              written == data.size();
    // On the disk before any replace by it: a power cut after the replace then finds the whole
    // new file, never an empty one.
    ok = ok && ::FlushFileBuffers(file);
    if (!ok) reason = SystemErrorText(::GetLastError());
    if (!::CloseHandle(file) && ok) {
        reason = SystemErrorText(::GetLastError());
        ok = false;
    }
    return ok;
}

bool Win32Os::AppendToFile(const std::string& path, const std::string& data) {
    // Append access alone: every write goes to the end, and an account whose right on a shared
    // log is to add lines (not to change them) may write it. Other programs append to the same
    // log at the same time, so writers share it with each other; a handle that shares less (a
    // reader that refuses writers) is waited for a little.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0;; ++attempt) {
        file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) break;
        if (::GetLastError() != ERROR_SHARING_VIOLATION || attempt == kAppendAttempts) return false;
        ::Sleep(kAppendRetryMs);
    }
    DWORD written = 0;
    bool ok = ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
              written == data.size();
    ok = ::CloseHandle(file) && ok;
    return ok;
}

std::string Win32Os::LongFullPath(const std::string& path) {
    char full[4 * MAX_PATH];
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return path;
    // The longest part that exists takes its long form; what follows it (not made yet) is kept.
    std::string head(full, length), tail;
    for (;;) {
        char longPath[4 * MAX_PATH];
        const DWORD got = ::GetLongPathNameA(head.c_str(), longPath, sizeof longPath);
        if (got != 0 && got < sizeof longPath) return std::string(longPath, got) + tail;
        const std::size_t slash = head.find_last_of("\\/");
        // A drive's root (C:\) or a share's is as long as it gets.
        if (slash == std::string::npos || slash <= 2) return std::string(full, length);
        tail = head.substr(slash) + tail;
        head.erase(slash);
    }
}

bool Win32Os::FileLastWriteDosDateTime(const std::string& path, std::uint32_t& dosDateTime) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    FILETIME local;
    if (!::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local)) return false;
    WORD dosDate = 0, dosTime = 0;
    if (!::FileTimeToDosDateTime(&local, &dosDate, &dosTime)) return false;
    dosDateTime = (static_cast<std::uint32_t>(dosDate) << 16) | dosTime;
    return true;
}

bool Win32Os::FileWriteStamp(const std::string& path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    stamp.lastWriteUtc = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

FileLockHandle Win32Os::HoldFileLock(const std::string& path, unsigned timeoutMs) {
    // Every holder opens the file shared and locks its first byte; the byte-range lock is what
    // excludes, between handles of one process as between processes. Read access is all a lock
    // needs, so a lock file made by the other program's account serves this one too.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        OVERLAPPED at = {};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return reinterpret_cast<FileLockHandle>(file);
        // Another holder's lock gives ERROR_LOCK_VIOLATION; whatever the failure, try again
        // until the time is up.
        if (::GetTickCount64() >= deadline) break;
        ::Sleep(5);
    }
    ::CloseHandle(file);
    return 0;
}

void Win32Os::ReleaseFileLock(FileLockHandle lock) {
    if (!lock) return;
    HANDLE file = reinterpret_cast<HANDLE>(lock);
    OVERLAPPED at = {};
    ::UnlockFileEx(file, 0, 1, 0, &at);
    ::CloseHandle(file);  // closing lets go of any lock that remained
}

namespace {

enum class Verdict { Granted, Denied, Missing, Unknown };

// Whether the access list of the file or folder at path grants this thread's account the rights
// wanted (file-specific rights, no generic ones).
Verdict CheckAccess(const std::string& path, DWORD wanted) {
    const SECURITY_INFORMATION parts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    if (!::GetFileSecurityA(path.c_str(), parts, nullptr, 0, &size)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Verdict::Missing;
        // Reading the access list takes READ_CONTROL: an account the list leaves out entirely
        // is refused that too, and has no other right on the file either.
        if (error == ERROR_ACCESS_DENIED) return Verdict::Denied;
        if (error != ERROR_INSUFFICIENT_BUFFER) return Verdict::Unknown;
    }
    std::vector<BYTE> descriptor(size);
    if (!::GetFileSecurityA(path.c_str(), parts, descriptor.data(), size, &size))
        return Verdict::Unknown;
    // AccessCheck wants an impersonation token: the thread's own, or a copy of the process's.
    HANDLE token = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        HANDLE primary = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &primary))
            return Verdict::Unknown;
        const BOOL copied = ::DuplicateToken(primary, SecurityImpersonation, &token);
        ::CloseHandle(primary);
        if (!copied) return Verdict::Unknown;
    }
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                               FILE_ALL_ACCESS};
    PRIVILEGE_SET privileges;
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    const BOOL checked = ::AccessCheck(descriptor.data(), token, wanted, &mapping, &privileges,
                                       &privilegesSize, &granted, &allowed);
    ::CloseHandle(token);
    if (!checked) return Verdict::Unknown;
    return allowed ? Verdict::Granted : Verdict::Denied;
}

}  // namespace

bool Win32Os::MayAccessFile(const std::string& path, FileAccess access) {
    if (access == FileAccess::Read) {
        // Opening the file for its data asks exactly that right, even of an account the access
        // list leaves out (which may not read the list either). A missing file reads as empty;
        // one in use is readable once it is free again. The access list still has its say: Wine
        // run by the Unix superuser opens any file, and shows the file's mode in the list.
        HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
        else if (::GetLastError() == ERROR_ACCESS_DENIED)
            return false;
        return CheckAccess(path, FILE_READ_DATA) != Verdict::Denied;
    }
    const std::string::size_type slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // The new file is made in the folder, then takes the old one's place: the folder's right to
    // delete its entries stands in for the file's own right to be deleted.
    if (CheckAccess(folder, FILE_ADD_FILE) == Verdict::Denied) return false;
    if (CheckAccess(path, DELETE) != Verdict::Denied) return true;
    return CheckAccess(folder, FILE_DELETE_CHILD) != Verdict::Denied;
}

}  // namespace os

std::string SystemErrorText(unsigned long code) {
    char buffer[512];
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}
