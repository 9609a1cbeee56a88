// Figures for VesperonCmd's /import: the time of importing 1,000 events into an event file that
// holds 100 (each renamed to the next free section name) and with /replace, and of /list of the
// result. Prints figures; asserts nothing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/VesperonCmdActions.h"

namespace {

// Host with no desktop window and a service that reports running, so Announce neither sends a
// window message nor prints its notice.
class BenchHost : public TCmdHost {
  public:
    os::WindowHandle DesktopWindow() override { return 0; }
    bool ServiceRunning() override { return true; }  // no notice on standard error
};

// Count sections with CRLF line ends, named Action from FirstNumber up but titled from Event 1.
// Events(100, 1) makes Action1 to Action100, all of which Events(1000, 1) also uses.
std::string Events(int count, int firstNumber) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[Action" + std::to_string(firstNumber + i) + "]\r\nTitle=Event " +
                std::to_string(i + 1) +
                "\r\nBehavior=4\r\nStartTime=11:30:00 PM\r\nEnableThisEvent=1\r\n"
                "CountDownTime=30\r\nEnableAbort=1\r\nEnableSoundAlarm=0\r\n"
                "CondEffectiveDuration=10\r\nCondEnableCheckCPUIdle=0\r\nToDoNum=1\r\n"
                "ToDo1=C:\\Tools\\backup.cmd\r\nRPStartDate=1/1/2020\r\nRPEndDate=1/1/2020\r\n"
                "RPEndType=0\r\nRPRecurrenceType=1\r\nRPInterval=2\r\nRPWeekDays=62\r\n\r\n";
    return text;
}

double Measure(const TCmdRequest& request, const std::string& eventFile, int& code,
               std::size_t& lines) {
    BenchHost host;
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    code = RunCmdRequest(request, host, out, err, eventFile);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    lines = 0;
    for (char c : out.str()) lines += c == '\n';
    return ms;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("vesperon-import-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "Config");
    const std::string eventFile = (folder / "Config" / "Config.INI").string();
    const std::string source = (folder / "org.ini").string();
    // The organisation's file clashes with every name the computer has.
    std::ofstream(source, std::ios::binary) << Events(1000, 1);

    // Each pass first rewrites the event file to the same 100 events, so both imports start alike.
    // Without Replace the imported events take the next free names; with it the 100 are erased and
    // the imported ones keep their own.
    for (bool replace : {false, true}) {
        std::ofstream(eventFile, std::ios::binary | std::ios::trunc) << Events(100, 1);
        TCmdRequest request;
        request.Command = TCmdCommand::Import;
        request.Argument = source;
        request.bReplace = replace;
        int code = 0;
        std::size_t lines = 0;
        const double ms = Measure(request, eventFile, code, lines);
        std::printf("/import of 1,000 events%s into 100: %.1f ms, exit %d, %zu names printed\n",
                    replace ? " /replace" : "", ms, code, lines);
        // A fresh request, so the import's Argument and bReplace do not carry over into /list.
        request = TCmdRequest();
        request.Command = TCmdCommand::List;
        const double listMs = Measure(request, eventFile, code, lines);
        std::printf("  /list of the result: %.1f ms, exit %d, %zu lines\n", listMs, code, lines);
    }
    fs::remove_all(folder);
    return 0;
}
