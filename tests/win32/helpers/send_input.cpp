// Test helper: real mouse input through the input system, COUNT moves INTERVAL seconds apart
// (the first at once), each printed with the time it was sent.
//   send_input.exe COUNT INTERVAL
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1;
    const int interval = argc > 2 ? std::atoi(argv[2]) : 20;
    for (int i = 0; i < count; ++i) {
        if (i > 0) ::Sleep(static_cast<DWORD>(interval) * 1000);
        INPUT input = {};
        input.type = INPUT_MOUSE;
        input.mi.dx = i % 2 ? 5 : -5;
        input.mi.dwFlags = MOUSEEVENTF_MOVE;
        const UINT sent = ::SendInput(1, &input, sizeof input);
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        std::printf("%02d:%02d:%02d input %s\n", now.wHour, now.wMinute, now.wSecond,
                    sent == 1 ? "sent" : "failed");
        std::fflush(stdout);
    }
    return 0;
}
