// The main window's three printing commands on the events of an event file:
//   print_events print EVENT_FILE          prints, pressing OK in the print dialog itself
//   print_events preview-print EVENT_FILE  opens the preview, presses its Print button and OK in
//                                          the print dialog, then closes the preview if it
//                                          stayed open after printing
//   print_events preview EVENT_FILE        the preview dialog, until it is closed
//   print_events settings EVENT_FILE       the print settings dialog, until it is closed
// Exit 0: done; 1: a message box came up (its text on stderr, then closed), the print dialog
// never showed or the preview closed by itself; 2: bad use; 3: no end within 60 seconds.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "desktop/GridPrintRes.h"
#include "desktop/GridPrintWin32.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/IniFile.h"

namespace {

std::atomic<bool> g_done{false};
std::atomic<bool> g_messageBox{false};
std::atomic<HWND> g_printDialog{nullptr};
std::atomic<HWND> g_preview{nullptr};

// The grid's rows as the main window fills them from the event file.
TGridPrintData ReadEventList(const std::string& path) {
    TGridPrintData data;
    data.Title = "Created by Vesperon";
    data.ColumnCaptions = {"No", "Title", "Shutdown Event", "Activation Time", "Frequence"};
    data.ColumnWidths = {62, 212, 134, 113, 66};
    const TIniFile ini(path);
    for (const auto& section : ini.ReadSections()) {
        if (section.find("Action") == std::string::npos) continue;
        if (!ini.ReadBool(section, "EnableThisEvent", true))
            data.StruckOut.insert({static_cast<int>(data.Rows.size()), 1});
        data.Rows.push_back(
            {section, ini.ReadString(section, "Title", ""),
             GetBehaviorName(ini.ReadInteger(section, "Behavior", 1)),
             ini.ReadString(section, "StartTime", ""),
             GetRecurrenceTypeName(ini.ReadInteger(section, "RPRecurrenceType", 0))});
    }
    return data;
}

// Presses OK in the print dialog and in message boxes of this process; notes the preview.
BOOL CALLBACK PressDialogs(HWND window, LPARAM) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    char cls[64] = {}, title[256] = {};
    ::GetClassNameA(window, cls, sizeof cls);
    if (pid != ::GetCurrentProcessId() || std::string(cls) != "#32770" ||
        !::IsWindowVisible(window))
        return TRUE;
    ::GetWindowTextA(window, title, sizeof title);
    const std::string caption = title;
    if (caption.empty()) return TRUE;  // a dialog still being set up: seen again next round
    if (caption == "Preview") {
        g_preview = window;
        return TRUE;
    }
    if (caption == "Print") {
        if (g_printDialog == window) return TRUE;  // pressed already
        g_printDialog = window;
    } else {
        char text[1024] = {};
        ::GetDlgItemTextA(window, 0xFFFF, text, sizeof text);  // a message box's text
        std::fprintf(stderr, "message box \"%s\": %s\n", title, text);
        g_messageBox = true;
    }
    ::PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

void Wait(const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !g_done; ++i) {
        ::EnumWindows(&PressDialogs, 0);
        if (done()) return;
        ::Sleep(100);
    }
    if (!g_done) {
        std::fprintf(stderr, "no end of printing within 60 seconds\n");
        std::_Exit(3);
    }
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
    bool stayedOpen = false;
    std::thread presser;
    if (mode == "print") {
        presser = std::thread([] { Wait([] { return false; }); });
        GridPrint(nullptr, data);
    } else if (mode == "preview-print") {
        presser = std::thread([&stayedOpen] {
            Wait([] { return g_preview != nullptr; });
            HWND preview = g_preview;
            ::PostMessageA(preview, WM_COMMAND, MAKEWPARAM(IDC_ButtonPrint, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(preview, IDC_ButtonPrint)));
            Wait([] { return g_printDialog != nullptr && !::IsWindow(g_printDialog); });
            // Answered once the preview's message loop runs again, after printing.
            DWORD_PTR result = 0;
            ::SendMessageTimeoutA(preview, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
            stayedOpen = ::IsWindow(preview) && ::IsWindowVisible(preview);
            if (!stayedOpen) std::fprintf(stderr, "the preview closed after printing\n");
            ::PostMessageA(preview, WM_COMMAND, IDCANCEL, 0);
            Wait([] { return false; });
        });
        GridPrintPreview(nullptr, data);
    } else {
        return 2;
    }
    g_done = true;
    presser.join();
    if (!g_printDialog) std::fprintf(stderr, "the print dialog never showed\n");
    const bool ok = !g_messageBox && g_printDialog && (mode == "print" || stayedOpen);
    return ok ? 0 : 1;
}
