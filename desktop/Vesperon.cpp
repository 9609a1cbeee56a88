// The desktop program: one copy per session, living in the notification area.
#include <windows.h>

#include "common/CommUnit.h"
#include "common/DebugAgentUnit.h"
#include "desktop/VesperonCenterFormWin32.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/forms/Application.h"
#include "platform/win32/Win32CrashHandler.h"

namespace {

// How long the program waits at its end for its timer threads, as the service does.
constexpr unsigned kThreadsEndWaitMs = 2000;

// The folder of the program's event log (where crash dumps go too).
std::string LogFolder() {
    std::string path = GetLogFilePath();
    return path.substr(0, path.find_last_of("\\/"));
}

void LogText(const std::string& Text) {
    WriteLog(Text);
}

// An error that escaped a command or a window: the user sees its text, the log keeps it, and the
// program goes on.
void ShowException(const std::exception& E) {
    WriteLog(std::string("Error: ") + E.what());
    SendDebugAgentMsg("TApplication", kTraceLevel, std::string("Exception: ") + E.what());
    ShowMsgBox(6, E.what());
}

// The single-instance guard's view of the application object.
class TGuardedApplication : public TApplicationBase {
  public:
    explicit TGuardedApplication(forms::TApplication& Application) : m_application(Application) {}
    std::string GetTitle() override { return m_application.GetTitle(); }
    void SetTitle(const std::string& Title) override { m_application.SetTitle(Title); }
    std::uintptr_t GetInstanceHandle() override { return m_application.GetInstanceHandle(); }
    void Terminate() override { m_application.Terminate(); }

  private:
    forms::TApplication& m_application;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    os::win32::InstallCrashHandler(LogFolder(), LogText);
    forms::TApplication& application = forms::Application();
    if (!application.Initialize()) return 1;
    // Titled, the window stands aside for the service until the main window's first check of
    // the account's rights says that this program carries the events out.
    ::SetPropA(application.Handle(), kStandsAsideProperty, reinterpret_cast<HANDLE>(1));
    application.SetTitle(kApplicationTitle);
    TGuardedApplication guarded(application);
    if (IsAnotherInstanceRunning(guarded)) return 0;
    forms::SetExceptionHandler(ShowException);
    int result = 1;
    {
        TfrmVesperonCenter mainForm;
        // The main window stays hidden: the tray icon shows the program.
        if (mainForm.Create()) result = application.Run();
    }
    // The main window asked the timer threads to end as it went.
    if (!EndTimerThreadsAndCounts(kThreadsEndWaitMs)) {
        // One is stuck (in a message to a window that does not answer): ending the process
        // ends it first, before any of the objects it may use are destroyed.
        WriteLog("Not every timer thread ended in time: the program ends without them.");
        ::ExitProcess(static_cast<UINT>(result));
    }
    return result;
}
