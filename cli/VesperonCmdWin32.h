#pragma once
// VesperonCmd's view of the system: the running desktop program's main window and the service's
// state from the service control manager.

#include "cli/VesperonCmdActions.h"

class TWin32CmdHost : public TCmdHost {
  public:
    os::WindowHandle DesktopWindow() override;
    // True when the service control manager reports the service running or starting; false
    // when it is stopped, not installed or can't be asked.
    bool ServiceRunning() override;
};
