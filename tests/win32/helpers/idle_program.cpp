// Test helper: a program that runs for a number of seconds and ends, for the conditions that wait
// for a program to end (the test copies it to the name the event watches).
//   idle_program.exe SECONDS
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::Sleep(argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) * 1000 : 10000);
    return 0;
}
