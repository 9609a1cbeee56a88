// Test helper: waits for a visible top-level window whose title begins with a text, and prints its
// handle and screen rectangle, so that scripts can click into windows that X does not see (those
// of a Wine virtual desktop).
//   winwait.exe TITLE-PREFIX [SECONDS [OUTFILE]]
//   winwait.exe --class CLASS [SECONDS [OUTFILE]]    (a menu's window is of class #32768)
// prints "HWND LEFT TOP WIDTH HEIGHT" (to OUTFILE when given: a program started in a virtual
// desktop has no console to print to); exit 1 on timeout.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
struct Search {
    std::string Prefix;
    bool ByClass = false;
    HWND Found = nullptr;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    if (!::IsWindowVisible(hwnd)) return TRUE;
    char title[512] = {};
    if (search->ByClass) {
        ::GetClassNameA(hwnd, title, sizeof(title));
        if (search->Prefix != title) return TRUE;
    } else {
        ::GetWindowTextA(hwnd, title, sizeof(title));
        if (std::strncmp(title, search->Prefix.c_str(), search->Prefix.size()) != 0) return TRUE;
    }
    RECT rect;
    ::GetWindowRect(hwnd, &rect);
    if (rect.right - rect.left <= 0) return TRUE;
    search->Found = hwnd;
    return FALSE;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: winwait TITLE-PREFIX [SECONDS]\n");
        return 2;
    }
    bool byClass = std::strcmp(argv[1], "--class") == 0;
    if (byClass) {
        ++argv;
        --argc;
    }
    if (argc < 2) return 2;
    Search search{argv[1], byClass};
    const int tenths = (argc > 2 ? std::atoi(argv[2]) : 20) * 10;
    for (int i = 0; i <= tenths; ++i) {
        ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        if (search.Found) {
            RECT rect;
            ::GetWindowRect(search.Found, &rect);
            FILE* out = argc > 3 ? std::fopen(argv[3], "w") : stdout;
            if (!out) return 1;
            std::fprintf(out, "%p %ld %ld %ld %ld\n", static_cast<void*>(search.Found), rect.left,
                         rect.top, rect.right - rect.left, rect.bottom - rect.top);
            if (out != stdout) std::fclose(out);
            return 0;
        }
        ::Sleep(100);
    }
    std::fprintf(stderr, "no visible window titled '%s...'\n", argv[1]);
    return 1;
}
