// Holds a lease for another process's test: takes the lease argv[1], then signals the event
// argv[1] + " ready" and waits to be ended (or 60 seconds). Exits at once with 3 when a live
// holder has the lease, 4 when it can't be taken.
#include <windows.h>

#include <string>

#include "platform/Os.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    os::LeaseHandle lease = 0;
    const os::LeaseTake taken = os::System().TakeLease(argv[1], lease);
    if (taken == os::LeaseTake::Held) return 3;
    if (taken == os::LeaseTake::Failed) return 4;
    const std::string ready =
        std::string(argv[1]).substr(std::string(argv[1]).find('\\') + 1) + " ready";
    HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, ready.c_str());
    if (event) ::SetEvent(event);
    ::Sleep(60000);
    return 0;
}
