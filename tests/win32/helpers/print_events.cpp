// The main window's three printing commands on the events of an event file:
//   print_events print EVENT_FILE     prints, pressing OK in the print dialog itself. Exit 0:
//                                     printed without a message box; 1: a message box came up
//                                     (its text on stderr, then closed); 3: no end within 60 s.
//   print_events preview EVENT_FILE   the preview dialog, until it is closed
//   print_events settings EVENT_FILE  the print settings dialog, until it is closed
// Exit 2: bad use.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "desktop/GridPrintWin32.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/IniFile.h"

namespace {

std::atomic<bool> g_done{false};
std::atomic<bool> g_messageBox{false};
std::atomic<bool> g_dialogSeen{false};

// The grid's rows as the main window fills them from the event file.
TGridPrintData ReadEventList(const std::string& path) {
    TGridPrintData data;
    data.Title = "Created by Vesperon";
    data.ColumnCaptions = {"No", "Title", "Shutdown Event", "Activation Time", "Frequence"};
    data.ColumnWidths = {62, 212, 134, 113, 66};
    const TIniFile ini(path);
    for (const auto& section : ini.ReadSections()) {
        if (section.find("Action") == std::string::npos) continue;
        data.Rows.push_back(
            {section, ini.ReadString(section, "Title", ""),
             GetBehaviorName(ini.ReadInteger(section, "Behavior", 1)),
             ini.ReadString(section, "StartTime", ""),
             GetRecurrenceTypeName(ini.ReadInteger(section, "RPRecurrenceType", 0))});
    }
    return data;
}

BOOL CALLBACK PressDialogs(HWND window, LPARAM) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    char cls[64] = {}, title[256] = {};
    ::GetClassNameA(window, cls, sizeof cls);
    if (pid != ::GetCurrentProcessId() || std::string(cls) != "#32770" ||
        !::IsWindowVisible(window))
        return TRUE;
    ::GetWindowTextA(window, title, sizeof title);
    if (std::string(title) == "Print") {
        g_dialogSeen = true;
    } else {
        char text[1024] = {};
        ::GetDlgItemTextA(window, 0xFFFF, text, sizeof text);  // a message box's text
        std::fprintf(stderr, "message box \"%s\": %s\n", title, text);
        g_messageBox = true;
    }
    ::PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    const TGridPrintData data = ReadEventList(argv[2]);
    std::printf("%zu events\n", data.Rows.size());
    std::fflush(stdout);
    if (mode == "preview") {
        GridPrintPreview(nullptr, data);
        return 0;
    }
    if (mode == "settings") {
        GridPrintSettings(nullptr, data);
        return 0;
    }
    if (mode != "print") return 2;
    std::thread presser([] {
        for (int i = 0; i < 600 && !g_done; ++i) {
            ::EnumWindows(&PressDialogs, 0);
            ::Sleep(100);
        }
        if (!g_done) {
            std::fprintf(stderr, "no end of printing within 60 seconds\n");
            std::_Exit(3);
        }
    });
    GridPrint(nullptr, data);
    g_done = true;
    presser.join();
    if (!g_dialogSeen) std::fprintf(stderr, "the print dialog never showed\n");
    return g_messageBox || !g_dialogSeen ? 1 : 0;
}
