#pragma once
// VesperonCmd's command line: the whole line is read into a plain request before anything is
// done, so that a bad switch is refused before the event file is touched.

#include <string>
#include <vector>

enum class TCmdCommand {
    None,
    Help,
    List,
    Next,
    In,
    At,
    Cancel,
    Run,
    Delete,
    Enable,
    Disable,
    Import,
    Export,
};

// What the command line asks for. Only the fields of Command are meaningful.
struct TCmdRequest {
    TCmdCommand Command = TCmdCommand::None;
    std::string Argument;      // Run, Delete, Enable, Disable: the section; Import, Export: FILE
    int iSeconds = 0;          // In: the duration in seconds
    int iTimeOfDay = 0;        // At: seconds after midnight
    int iBehavior = 2;         // In, At: the power action (Power Off Safely unless given)
    int iCountDownTime = 30;   // In, At: seconds
    bool bEnableAbort = true;  // In, At: false with /noabort
    std::string strTitle;      // In, At: empty gives the quick timer's own title
    bool bHasPassword = false;
    std::string strPassword;  // Delete, Disable
    bool bReplace = false;    // Import
};

// The exit codes a caller tests.
enum TCmdExitCode : int {
    ecDone = 0,
    ecBadUsage = 1,
    ecNoSuchEvent = 2,
    ecWrongPassword = 3,
    ecFileError = 4,      // the event file, or /import's or /export's FILE
    ecNotCarriedOut = 5,  // the running desktop program did not answer, or refused
};

// Reads Args (the arguments after the program name) into Request; false with Error, a one-line
// message naming the offending switch or value, when the line is not a valid request. A switch
// begins with '/' or '-' and is matched without regard to case.
bool ParseCmdLine(const std::vector<std::string>& Args, TCmdRequest& Request, std::string& Error);

// "30" (minutes), "30m", "2h", "90s", "1h30m", "1h30m15s" (units in that order, any case, each
// at most once) as seconds, at most a year; false for anything else.
bool ParseCmdDuration(const std::string& Text, int& Seconds);
// "23:30", "23:30:15", "11:30 PM", "11:30pm", "11:30:15 am" as seconds after midnight; false for
// anything else.
bool ParseCmdTimeOfDay(const std::string& Text, int& Seconds);
// An action number 0 to 10, an action's name without blanks in any case ("PowerOffSafely"), or
// one of logoff, poweroff, reboot, shutdown (the "Safely" ones), hibernate, suspend.
bool ParseCmdBehavior(const std::string& Text, int& Behavior);

// The usage: one command a line.
std::string CmdUsageText();
// The line that follows every usage error.
constexpr const char* kCmdTryHelp = "Try VesperonCmd /help";
