// POSIX seam: shell, message boxes, registry, named mutexes. There is no shell, no message box
// and no registry here: the shell call fails with "file not found" (2), boxes are not shown, and
// every registry read and write fails. Named mutexes are known within this process only; leases
// are file locks, and so reach other processes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/posix/PosixOs.h"

namespace os {

namespace {
std::mutex g_mutexesLock;
std::set<std::string>& Mutexes() {
    static std::set<std::string> names;
    return names;
}
// The file of each lease this process holds, by descriptor.
std::map<int, std::string>& LeasePaths() {
    static std::map<int, std::string>& paths = *new std::map<int, std::string>;
    return paths;
}
}  // namespace

int PosixOs::ShellOpen(WindowHandle, const char*, const char*, const char*, const char*, int) {
    return 2;
}

void PosixOs::ShowMessageBox(WindowHandle, const std::string&, const std::string&, unsigned) {}

bool PosixOs::RegKeyExists(RegRoot, const std::string&) {
    return false;
}

bool PosixOs::RegOpenOrCreateKey(RegRoot, const std::string&) {
    return false;
}

bool PosixOs::RegWriteDword(RegRoot, const std::string&, const std::string&, std::uint32_t) {
    return false;
}

bool PosixOs::RegWriteString(RegRoot, const std::string&, const std::string&, const std::string&) {
    return false;
}

bool PosixOs::RegReadDword(RegRoot, const std::string&, const std::string&, std::uint32_t&) {
    return false;
}

bool PosixOs::NamedMutexExists(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutexesLock);
    return Mutexes().count(name) != 0;
}

MutexClaim PosixOs::ClaimNamedMutex(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutexesLock);
    return Mutexes().insert(name).second ? MutexClaim::Claimed : MutexClaim::AlreadyExists;
}

void PosixOs::ReleaseNamedMutex(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutexesLock);
    Mutexes().erase(name);
}

LeaseTake PosixOs::TakeLease(const std::string& name, LeaseHandle& lease) {
    lease = 0;
    // The lock file's name is the lease's, with anything but letters, digits, '.' and '-' made
    // '_'.
    std::string file;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        file += plain ? c : '_';
    }
    const char* folder = std::getenv("TMPDIR");
    const std::string path =
        std::string(folder && *folder ? folder : "/tmp") + "/" + file + ".lease";
    // The holder removes the file as it lets go (see ReleaseLease), so a lock may be had on a
    // file no longer under that name: the lease is the lock on the file the name leads to while
    // it is held, and a lock on a removed one is tried again on the file the name leads to now.
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return LeaseTake::Failed;
        // flock locks belong to the open file: a second open in this process is refused too.
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            return held ? LeaseTake::Held : LeaseTake::Failed;
        }
        struct stat opened, named;
        if (::fstat(fd, &opened) != 0) {
            ::close(fd);
            return LeaseTake::Failed;
        }
        if (::stat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
            named.st_dev != opened.st_dev) {
            ::close(fd);  // removed by the holder that let go meanwhile
            continue;
        }
        std::lock_guard<std::mutex> lock(g_mutexesLock);
        LeasePaths()[fd] = path;
        lease = fd + 1;
        return LeaseTake::Taken;
    }
}

void PosixOs::ReleaseLease(LeaseHandle lease) {
    if (lease <= 0) return;
    const int fd = static_cast<int>(lease - 1);
    {
        // Removed while still locked: whoever opened it meanwhile finds it removed once it has
        // the lock, and tries the name again. Lock files of holders that were killed stay, and
        // are removed by the next holder's release.
        std::lock_guard<std::mutex> lock(g_mutexesLock);
        auto it = LeasePaths().find(fd);
        if (it != LeasePaths().end()) {
            ::unlink(it->second.c_str());
            LeasePaths().erase(it);
        }
    }
    ::close(fd);  // closing lets go of the lock
}

bool PosixOs::ServiceRunning(const std::string&) {
    return false;
}

}  // namespace os
