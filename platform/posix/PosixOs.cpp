// POSIX seam: clock, process, windows and messages, files. There are no windows here: window
// searches find nothing and messages are not sent.
#include "platform/posix/PosixOs.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace os {

// A function-local static: the one PosixOs instance is made on the first call, and every later
// call returns that same object.
Os& System() {
    static PosixOs instance;
    return instance;
}

TDateTime PosixOs::Now() {
    // Wall-clock time, converted to local fields. The milliseconds are truncated from the
    // nanoseconds, so 999999999 ns gives 999 ms, never a carry into the next second.
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    ::localtime_r(&ts.tv_sec, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(ts.tv_nsec / 1000000));
}

std::uint64_t PosixOs::TickMs() {
    // CLOCK_MONOTONIC is unaffected by changes to the wall clock, so differences of TickMs stay
    // right across such changes.
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

void PosixOs::SleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string PosixOs::ProgramFilePath() {
    // readlink writes no terminating NUL; the result is built from the returned length n, so the
    // buffer's last byte is never read.
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return std::string();
    return std::string(buffer.data(), static_cast<size_t>(n));
}

bool PosixOs::ComputerName(std::string& name) {
    char buffer[255];
    // gethostname need not terminate a name that fills the buffer, so the last byte is forced to
    // NUL before the copy.
    if (::gethostname(buffer, sizeof buffer) != 0) return false;
    buffer[sizeof buffer - 1] = '\0';
    name = buffer;
    return true;
}

bool PosixOs::UserName(std::string& name) {
    passwd entry;
    passwd* found = nullptr;
    char buffer[1024];
    // getpwuid_r reports "no such user" by leaving found null with a zero result; both cases count
    // as failure.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    name = found->pw_name;
    // Names of 255 characters or more are reported as failure, although name has already been
    // assigned by then.
    return name.size() < 255;
}

WindowHandle PosixOs::FindTopLevelWindow(const char*, const char*) {
    return 0;
}

bool PosixOs::SendCopyData(WindowHandle, std::uintptr_t, const void*, std::uint32_t) {
    return false;
}

WindowHandle PosixOs::FindUnmarkedTopLevelWindow(const char*, const char*) {
    return 0;
}

WindowHandle PosixOs::ApplicationWindow() {
    return 0;
}

namespace {

std::string ErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r gives its text as the result, not always in the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    // Falls back to "error N" only when no text pointer comes back.
    return text ? text : "error " + std::to_string(error);
}

// The folder part of path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    // Examples: "/a" gives "/", "a/b" gives "a", and "name" gives ".".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool PosixOs::ReplaceFileAtomically(const std::string& source, const std::string& target) {
    // rename replaces target in one step; source and target must be on one file system, or it
    // fails and nothing is moved.
    if (std::rename(source.c_str(), target.c_str()) != 0) return false;
    // The rename is durable once the folder is on the disk; a failure to flush it is ignored:
    // the replace itself was made.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

FileRead PosixOs::ReadWholeFile(const std::string& path, std::string& text, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is saved at once, because ErrorText and later calls may change it. ENOENT and ENOTDIR
    // mean the path does not lead to a file; every other error is a failure.
    if (fd < 0) {
        const int error = errno;
        reason = ErrorText(error);
        return error == ENOENT || error == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    }
    std::string read;
    char buffer[65536];
    for (;;) {
        // A read interrupted by a signal (EINTR) is retried; any other error ends the read with
        // Failed.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            read.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            reason = ErrorText(errno);
            ::close(fd);
            return FileRead::Failed;
        }
    }
    ::close(fd);
    // The caller's text is replaced only on success, so a failed read leaves it unchanged.
    text.swap(read);
    return FileRead::Done;
}

bool PosixOs::WriteFileToDisk(const std::string& path, const std::string& data,
                              std::string& reason) {
    // O_TRUNC empties an existing file first, so a failure part-way leaves a short file at path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = ErrorText(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 for a non-empty request is reported as ENOSPC, so the loop cannot
        // spin forever.
        if (n <= 0) {
            reason = ErrorText(n < 0 ? errno : ENOSPC);
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // fsync runs before close, so the contents are on the disk before the function reports
    // success.
    if (::fsync(fd) != 0) {
        reason = ErrorText(errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        reason = ErrorText(errno);
        return false;
    }
    return true;
}

bool PosixOs::AppendToFile(const std::string& path, const std::string& data) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose flushes buffered data and can fail, so its result counts alongside fwrite's.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

std::string PosixOs::LongFullPath(const std::string& path) {
    // A relative path is taken from the current folder, whether or not the file exists yet.
    std::string full = path;
    // An empty path is left empty and comes back unchanged. If getcwd fails, the path stays
    // relative.
    if (!full.empty() && full[0] != '/') {
        if (char* cwd = ::getcwd(nullptr, 0)) {
            full = std::string(cwd) + "/" + full;
            std::free(cwd);
        }
    }
    // The longest part that exists is resolved; what follows it (not made yet) is kept.
    std::string head = full, tail;
    while (!head.empty()) {
        // Example: for "/home/u/new/file" where "new" does not exist yet, "/home/u/new/file" and
        // then "/home/u/new" fail. "/home/u" resolves, and "/new/file" is appended to it.
        if (char* real = ::realpath(head.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved + tail;
        }
        const std::size_t slash = head.find_last_of('/');
        // The search stops at a part directly under "/" (slash at 0); "/" itself is never tried,
        // and the unresolved full path is returned.
        if (slash == std::string::npos || slash == 0) break;
        tail = head.substr(slash) + tail;
        head.erase(slash);
    }
    return full;
}

bool PosixOs::FileLastWriteDosDateTime(const std::string& path, std::uint32_t& dosDateTime) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    tm local;
    if (!::localtime_r(&st.st_mtime, &local)) return false;
    // DOS fields hold year minus 1980 in 7 bits (0 to 127), hence the range 1980 to 2107.
    int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) return false;
    std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) |
                                                    ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Hour goes in bits 11 to 15, minute in bits 5 to 10, and seconds halved in bits 0 to 4, so 59
    // s is stored as 29.
    std::uint32_t time = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                    (local.tm_sec / 2));
    // The date goes in the high 16 bits and the time in the low 16 bits.
    dosDateTime = (date << 16) | time;
    return true;
}

bool PosixOs::FileWriteStamp(const std::string& path, FileStamp& stamp) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // 100-ns steps since 1601, as Windows counts them: 11644473600 s lie before 1970.
    constexpr std::int64_t kEpochDifference = 11644473600LL;
    // Example: st_mtime 0 (the start of 1970) gives 11644473600 × 10000000 = 116444736000000000.
    stamp.lastWriteUtc =
        (static_cast<std::int64_t>(st.st_mtim.tv_sec) + kEpochDifference) * 10000000LL +
        st.st_mtim.tv_nsec / 100;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

FileLockHandle PosixOs::HoldFileLock(const std::string& path, unsigned timeoutMs) {
    // O_CREAT makes the lock file if it is missing; read access is enough for flock.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    // flock locks belong to the open file, so two opens in one process exclude each other too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The handle is fd + 1, so descriptor 0 is still a valid lock while 0 means failure.
        // ReleaseFileLock subtracts the 1 again.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd + 1;
        // With timeoutMs 0 there is exactly one attempt. Any error other than "held elsewhere" or
        // EINTR gives up at once.
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return 0;
}

void PosixOs::ReleaseFileLock(FileLockHandle lock) {
    // A handle of 0 (failed HoldFileLock) or less is ignored.
    if (lock <= 0) return;
    const int fd = static_cast<int>(lock - 1);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

bool PosixOs::MayAccessFile(const std::string& path, FileAccess access) {
    // errno is checked only after access fails; a missing file is not refused.
    if (access == FileAccess::Read) return ::access(path.c_str(), R_OK) == 0 || errno == ENOENT;
    // A rename into the folder replaces the file: the folder must take new entries.
    const std::string::size_type slash = path.find_last_of('/');
    // The trailing slash is kept, so "/x" checks "/" and "a/b" checks "a/". Write and search
    // rights on the folder are required.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace os
