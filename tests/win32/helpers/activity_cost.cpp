// Benchmark helper: what one sample of each condition costs on this system, beside the CPU
// sample the timer thread takes every cycle. Prints microseconds per call; asserts nothing.
//   activity_cost.exe [CALLS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/SystemInfo/CpuUsage.h"
#include "platform/Os.h"

namespace {

template <typename Sample>
void Measure(const char* name, int calls, Sample sample) {
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < calls; ++i) sample();
    ::QueryPerformanceCounter(&end);
    const double us = (end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart / calls;
    std::printf("%-28s %10.1f us per sample\n", name, us);
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
    os::Os& system = os::System();
    std::uint64_t value = 0;
    std::vector<std::string> names;
    Measure("CPU usage (GetCPUUsage)", calls, [] { GetCPUUsage(); });
    Measure("last input", calls, [&] { system.InputIdleMs(value); });
    Measure("interface counters", calls, [&] { system.NetworkByteCount(value); });
    Measure("process list", calls, [&] { system.ProcessExeNames(names); });
    std::printf("%zu processes listed\n", names.size());
    return 0;
}
