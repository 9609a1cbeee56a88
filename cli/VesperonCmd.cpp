// VesperonCmd: the console program for scripts and administrators. It reads the whole command
// line first, then acts on the event file and reports: one line per item on standard output,
// messages on standard error, and an exit code (0 done, 1 bad usage, 2 no such event, 3 wrong or
// missing password, 4 the event file can't be read or written).
#include <iostream>
#include <string>
#include <vector>

#include "cli/VesperonCmdParse.h"
#include "cli/VesperonCmdWin32.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    TCmdRequest request;
    std::string error;
    if (!ParseCmdLine(args, request, error)) {
        std::cerr << error << "\n" << kCmdTryHelp << "\n";
        return ecBadUsage;
    }
    TWin32CmdHost host;
    const int code = RunCmdRequest(request, host, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
