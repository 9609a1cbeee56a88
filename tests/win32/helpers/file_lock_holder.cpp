// Holds the file lock of the OS seam on argv[1] for another process: once held it signals the
// event argv[2] + " held", then waits for the event argv[2] + " release" (at most 30 seconds),
// lets go and exits with 0. Exits with 3 when the lock can't be had.
#include <windows.h>

#include <string>

#include "platform/Os.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string meeting = argv[2];
    HANDLE held = ::CreateEventA(nullptr, TRUE, FALSE, (meeting + " held").c_str());
    HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, (meeting + " release").c_str());
    if (!held || !release) return 2;
    const os::FileLockHandle lock = os::System().HoldFileLock(argv[1], 5000);
    if (!lock) return 3;
    ::SetEvent(held);
    ::WaitForSingleObject(release, 30000);
    os::System().ReleaseFileLock(lock);
    ::CloseHandle(held);
    ::CloseHandle(release);
    return 0;
}
