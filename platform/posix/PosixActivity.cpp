// POSIX seam: input, network counters and the process list, from Linux's /proc. There is no
// keyboard or mouse input to ask about here.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/PosixOs.h"

namespace os {

bool PosixOs::InputIdleMs(std::uint64_t&) {
    return false;
}

bool PosixOs::NetworkByteCount(std::uint64_t& bytes) {
    std::FILE* file = std::fopen("/proc/net/dev", "r");
    if (!file) return false;
    // Two heading lines, then "name: rx_bytes rx_packets ... (8 fields) tx_bytes ...".
    char line[512];
    bytes = 0;
    int lines = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (++lines <= 2) continue;
        char* colon = std::strchr(line, ':');
        if (!colon) continue;
        *colon = '\0';
        const char* name = line;
        while (*name == ' ') ++name;
        if (std::strcmp(name, "lo") == 0) continue;
        unsigned long long field[9] = {};
        if (std::sscanf(colon + 1, "%llu %llu %llu %llu %llu %llu %llu %llu %llu", &field[0],
                        &field[1], &field[2], &field[3], &field[4], &field[5], &field[6], &field[7],
                        &field[8]) != 9)
            continue;
        bytes += field[0] + field[8];
    }
    std::fclose(file);
    return lines > 2;
}

bool PosixOs::ProcessExeNames(std::vector<std::string>& names) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    names.clear();
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        char target[4096];
        ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target - 1);
        if (length > 0) {
            target[length] = '\0';
            const char* slash = std::strrchr(target, '/');
            names.push_back(slash ? slash + 1 : target);
            continue;
        }
        // Another user's process: its short name is all there is.
        std::FILE* comm = std::fopen((folder + "/comm").c_str(), "r");
        if (!comm) continue;
        char name[64] = {};
        if (std::fgets(name, sizeof name, comm)) {
            name[std::strcspn(name, "\n")] = '\0';
            names.push_back(name);
        }
        std::fclose(comm);
    }
    ::closedir(proc);
    return true;
}

}  // namespace os
