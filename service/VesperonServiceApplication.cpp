// The service program: serves the control manager as "ServiceVesperon", or installs or removes
// the service with the switches /INSTALL, /UNINSTALL and /SILENT.
#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/win32/Win32CrashHandler.h"
#include "service/SPVesperon.h"
#include "service/ServiceApplicationWin32.h"
#include "service/ServiceRegistration.h"

namespace {
void LogText(const std::string& Text) {
    WriteLog(Text);
}
}  // namespace

int main(int argc, char** argv) {
    const std::string logPath = GetLogFilePath();
    os::win32::InstallCrashHandler(logPath.substr(0, logPath.find_last_of("\\/")), LogText);
    TServiceApplication application;
    application.Initialize();
    application.Title = kServiceApplicationTitle;
    TServiceVesperon ServiceVesperon;
    application.CreateForm(ServiceVesperon);
    const int exitCode = application.Run(std::vector<std::string>(argv + 1, argv + argc));
    if (application.ServiceRan()) ServiceVesperon.WaitForWorkerEnd();
    return exitCode;
}
