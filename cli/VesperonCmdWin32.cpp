/*
 * Implements TCmdHost on Win32: the desktop program is found by its main window's class, and the
 * service's state is asked of the service control manager with connect and query-status rights
 * only. Failures to open the manager or to query the service are logged to the debug agent and
 * answered as not running.
 */
#include "cli/VesperonCmdWin32.h"

#include <windows.h>

#include "common/DebugAgentUnit.h"
#include "service/ServiceRegistration.h"

namespace {

const char kUnitName[] = "VesperonCmd";

}  // namespace

os::WindowHandle TWin32CmdHost::DesktopWindow() {
    // Matched by the window class alone, with no title.
    return os::Current().FindTopLevelWindow(kMainWindowClassName, nullptr);
}

bool TWin32CmdHost::ServiceRunning() {
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        SendDebugAgentMsg(kUnitName, kTraceLevel,
                          "OpenSCManager failed, error " + std::to_string(::GetLastError()));
        return false;
    }
    bool running = false;
    // A service that can't be opened, such as one not installed, gives false without a log line; a
    // pending start counts as running, so a service that is starting is not reported stopped.
    if (SC_HANDLE service = ::OpenServiceA(manager, kServiceName, SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS status{};
        if (::QueryServiceStatus(service, &status))
            running = status.dwCurrentState == SERVICE_RUNNING ||
                      status.dwCurrentState == SERVICE_START_PENDING;
        else
            SendDebugAgentMsg(
                kUnitName, kTraceLevel,
                "QueryServiceStatus failed, error " + std::to_string(::GetLastError()));
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
    return running;
}
