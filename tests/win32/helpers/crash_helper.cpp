// Test helper: crashes on purpose with the program's crash handler installed (its log and dump go
// to Log\ beside this program).
#include <string>

#include "common/CommUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/win32/Win32CrashHandler.h"

namespace {
void LogText(const std::string& Text) {
    WriteLog(Text);
}
}  // namespace

int main() {
    const std::string log = GetLogFilePath();
    os::win32::InstallCrashHandler(log.substr(0, log.find_last_of('\\')), LogText);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
