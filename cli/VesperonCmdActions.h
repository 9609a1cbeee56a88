#pragma once
// What VesperonCmd does for a request and what it reports: one line per item on standard
// output, messages on standard error, and the exit code. Every change of the event file is read,
// made and written in one step under the event file's lock; on every error nothing is written.

#include <ostream>
#include <string>

#include "cli/VesperonCmdParse.h"
#include "common/CommUnit.h"
#include "engine/IniRecurrenceUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/Os.h"

// What VesperonCmd asks of the system around it; the console program implements it on Win32,
// tests with fakes.
class TCmdHost {
  public:
    virtual ~TCmdHost() = default;
    // The running desktop program's main window; 0 when it does not run.
    virtual os::WindowHandle DesktopWindow() = 0;
    // True when the service runs.
    virtual bool ServiceRunning() = 0;
};

// Carries Request out on the event file at EventFile, writing to Out and Err; the exit code.
int RunCmdRequest(const TCmdRequest& Request, TCmdHost& Host, std::ostream& Out, std::ostream& Err,
                  const std::string& EventFile = GetEventFilePath());

// /in and /at give a quick timer at least this many seconds ahead.
constexpr int kQuickTimerMinimumSeconds = 2;
// The moment of the quick timer of an /in or /at Request made at Now: Now plus the duration (at
// least kQuickTimerMinimumSeconds), rounded up to a whole second; or the time of day today, or
// tomorrow when it is not later than Now, but never earlier than the first whole second
// kQuickTimerMinimumSeconds from Now.
TDateTime QuickTimerMoment(const TCmdRequest& Request, TDateTime Now);
// A moment as /list shows it: "yyyy-mm-dd hh:mm:ss", 24-hour, to the nearest second.
std::string CmdDateTimeText(TDateTime Value);
// The header line of /list: the seven column names, tab-separated.
std::string CmdListHeader();
// The line of one event of Reader (its section as the file spells it) as /list prints it; From is
// the moment its next run is sought from, as the running schedule acts (State).
std::string CmdListLine(const TIniFile& Reader, const std::string& Section, TDateTime From,
                        const TScheduleState& State);

// Reads the event file at Path into Reader: true when it was read or does not exist (no events);
// false with Error, naming the path and the system's reason, when it exists but can't be read.
bool ReadCmdEventFile(const std::string& Path, TIniFile& Reader, std::string& Error);
