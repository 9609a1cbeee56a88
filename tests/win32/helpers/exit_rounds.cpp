// Test helper: starts the desktop program again and again with 200 events armed and asks it to end
// as a user or Windows would, measuring how long it takes to go.
//   exit_rounds.exe VESPERON.EXE CONFIG.INI LOGFILE ROUNDS OUTFILE [--viewer]
// Writes 200 daily events due 15 minutes from now into CONFIG.INI (later than any run of the
// rounds lasts). Each round starts the program, waits until its log says that it armed all 200,
// and asks it to end: even rounds with the tray menu's Exit (the command the menu sends to the
// main window), odd rounds as Windows does at a log-off (WM_QUERYENDSESSION, then WM_ENDSESSION,
// to each of its top-level windows). With --viewer, a fresh "Debug Server" window, whose thread
// never takes a message, appears shortly before each end (a window that has not answered for
// seconds is taken for hung, and sends to it fail at once). Prints one line a round and a summary
// (into OUTFILE too, line by line: a program started in a virtual desktop has no console to print
// to); exit 0 when every round ended within 15 s with exit code 0 and nothing in the log of a
// crash or of threads left running. When the events would fall on the next day, writes "SKIP"
// and exits 3 without a round.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "desktop/VesperonRes.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "tests/win32/helpers/UnansweringViewer.h"

namespace {

FILE* g_out = nullptr;

// Prints a line to the console and to the output file.
template <typename... Args>
void Say(const char* format, Args... args) {
    std::printf(format, args...);
    std::fflush(stdout);
    if (g_out) {
        std::fprintf(g_out, format, args...);
        std::fflush(g_out);
    }
}

const int kEvents = 200;
const DWORD kEndLimitMs = 15000;
const int kMinutesAhead = 15;
const int kSkipped = 3;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The events' start, kMinutesAhead minutes on; false when that is tomorrow (a daily event's run
// of tomorrow is not armed today).
bool EventStart(TDateTime& start) {
    start = Now() + kMinutesAhead / 1440.0;
    return DateOf(start) == Date();
}

bool WriteEvents(const std::string& path, TDateTime start) {
    ::DeleteFileA(path.c_str());
    ::DeleteFileA(GetDoneRecordPath(path).c_str());
    TIniFile ini(path);
    for (int i = 1; i <= kEvents; ++i) {
        const std::string section = "Action" + std::to_string(i);
        ini.WriteString(section, "Title", "Exit " + std::to_string(i));
        ini.WriteInteger(section, "Behavior", 2);
        ini.WriteTime(section, "StartTime", TimeOf(start));
        ini.WriteBool(section, "EnableThisEvent", true);
        ini.WriteDate(section, "RPStartDate", Date() - 1);
        ini.WriteInteger(section, "RPRecurrenceType", 0);
        ini.WriteInteger(section, "RPInterval", 1);
    }
    return ini.UpdateFile();
}

struct ProcessWindows {
    DWORD ProcessId;
    std::vector<HWND> Windows;
};

BOOL CALLBACK AddWindow(HWND hwnd, LPARAM context) {
    auto* found = reinterpret_cast<ProcessWindows*>(context);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == found->ProcessId) found->Windows.push_back(hwnd);
    return TRUE;
}

HWND FindMainWindow(const std::vector<HWND>& windows) {
    for (HWND hwnd : windows) {
        char name[64] = {};
        ::GetClassNameA(hwnd, name, sizeof(name));
        if (std::string(name) == kMainWindowClassName) return hwnd;
    }
    return nullptr;
}

// Asks the program to end; false when it could not be asked.
bool AskToEnd(DWORD processId, bool sessionEnds) {
    ProcessWindows found{processId, {}};
    ::EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&found));
    if (!sessionEnds) {
        HWND main = FindMainWindow(found.Windows);
        return main && ::PostMessageA(main, WM_COMMAND, IDA_ActionExit, 0);
    }
    DWORD_PTR answer = 0;
    for (HWND hwnd : found.Windows)
        ::SendMessageTimeoutA(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000,
                              &answer);
    for (HWND hwnd : found.Windows)
        ::SendMessageTimeoutA(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000,
                              &answer);
    return !found.Windows.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: exit_rounds VESPERON.EXE CONFIG.INI LOGFILE ROUNDS OUTFILE "
                     "[--viewer]\n");
        return 2;
    }
    g_out = std::fopen(argv[5], "w");
    const std::string exe = argv[1], config = argv[2], log = argv[3];
    const int rounds = std::atoi(argv[4]);
    const bool withViewer = argc > 6 && std::string(argv[6]) == "--viewer";
    TDateTime start = 0;
    if (!EventStart(start)) {
        Say("too late in the day for events %d minutes ahead\nSKIP\n", kMinutesAhead);
        if (g_out) std::fclose(g_out);
        return kSkipped;
    }
    if (!WriteEvents(config, start)) return 2;
    const std::string folder = exe.substr(0, exe.find_last_of("\\/"));
    std::vector<DWORD> ends;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        const std::string before = ReadFile(log);
        const std::size_t armedBefore = Count(before, "Create Thread of task [Exit ");
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::string command = "\"" + exe + "\"";
        if (!::CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                              folder.c_str(), &si, &pi)) {
            Say("round %d: the program could not be started (%lu)\n", round + 1, ::GetLastError());
            return 1;
        }
        const DWORD started = ::GetTickCount();
        bool armed = false;
        while (!armed && ::GetTickCount() - started < 60000 &&
               ::WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT)
            armed = Count(ReadFile(log), "Create Thread of task [Exit ") >= armedBefore + kEvents;
        const DWORD armTime = ::GetTickCount() - started;
        const bool sessionEnds = round % 2 == 1;
        // A fresh viewer each round; the program looks for one again within a second.
        std::unique_ptr<UnansweringViewer> viewer;
        if (withViewer && armed) {
            viewer.reset(new UnansweringViewer);
            ::Sleep(1500);
        }
        DWORD end = 0, code = 0;
        const DWORD asked = ::GetTickCount();  // the session's messages are sent, not posted
        const char* failure = nullptr;
        if (!armed)
            failure = "the 200 events were not armed in 60 s";
        else if (viewer && !viewer->Handle())
            failure = "no viewer window";
        else if (!AskToEnd(pi.dwProcessId, sessionEnds))
            failure = "no window to ask";
        if (failure) {
            Say("round %d: %s\n", round + 1, failure);
            ok = false;
        } else {
            const bool ended = ::WaitForSingleObject(pi.hProcess, kEndLimitMs) == WAIT_OBJECT_0;
            end = ::GetTickCount() - asked;
            ::GetExitCodeProcess(pi.hProcess, &code);
            const std::string added = ReadFile(log).substr(before.size());
            const bool crashed =
                added.find("stopped on an unhandled exception") != std::string::npos;
            const bool leftThreads =
                added.find("Not every timer thread ended in time") != std::string::npos;
            Say("round %d (%s): armed in %lu ms, ended in %lu ms, exit code %lu%s%s\n", round + 1,
                sessionEnds ? "session end" : "Exit", armTime, end, code,
                crashed ? ", CRASHED" : "", leftThreads ? ", threads left running" : "");
            ok = ended && code == 0 && !crashed && !leftThreads;
            ends.push_back(end);
        }
        if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(pi.hProcess, 99);
            ::WaitForSingleObject(pi.hProcess, 5000);
        }
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    if (!ends.empty()) {
        std::sort(ends.begin(), ends.end());
        Say("%zu rounds%s: end median %lu ms, longest %lu ms\n", ends.size(),
            withViewer ? " with a viewer that never answers" : "", ends[ends.size() / 2],
            ends.back());
    }
    Say("%s\n", ok ? "PASS" : "FAIL");
    if (g_out) std::fclose(g_out);
    return ok ? 0 : 1;
}
