// A reader of the event file while another process saves it: reads the file argv[1] in a loop,
// alternately through the INI file class and through the system's profile functions, and counts
// the reads in which section argv[2] does not hold exactly argv[3] keys. Ends when the file argv[4]
// exists, then writes "<reads> <torn reads> <unreadable reads>" to the file argv[5].
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/IniFile.h"

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    const std::string path = argv[1], section = argv[2], stop = argv[4];
    const std::size_t keys = std::strtoul(argv[3], nullptr, 10);
    long reads = 0, torn = 0, unreadable = 0;
    static char buffer[65536];
    while (::GetFileAttributesA(stop.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::size_t found = 0;
        if (reads % 2 == 0) {
            TIniFile file(path);
            found = file.ReadSection(section).size();
        } else {
            DWORD length =
                ::GetPrivateProfileSectionA(section.c_str(), buffer, sizeof buffer, path.c_str());
            for (DWORD i = 0; i < length; i += static_cast<DWORD>(std::strlen(buffer + i)) + 1)
                ++found;
        }
        ++reads;
        if (found == 0)
            ++unreadable;  // the file could not be opened at that moment
        else if (found != keys)
            ++torn;
    }
    std::FILE* out = std::fopen(argv[5], "wb");
    if (!out) return 1;
    std::fprintf(out, "%ld %ld %ld\n", reads, torn, unreadable);
    return std::fclose(out) == 0 ? 0 : 1;
}
