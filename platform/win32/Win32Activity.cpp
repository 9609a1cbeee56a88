// Win32 seam: the last input of this session, the interface counters and the process list.
// Order matters: the socket headers first, then windows.h, then the helper APIs.
#include <winsock2.h>

#include <ws2ipdef.h>

#include <windows.h>

#include <iphlpapi.h>
#include <tlhelp32.h>

#include "platform/win32/Win32Os.h"

namespace os {

bool Win32Os::InputIdleMs(std::uint64_t& idleMs) {
    LASTINPUTINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetLastInputInfo(&info)) return false;
    // Tick counts wrap after 49.7 days; their difference in 32 bits stays right.
    idleMs = static_cast<DWORD>(::GetTickCount() - info.dwTime);
    return true;
}

bool Win32Os::NetworkByteCount(std::uint64_t& bytes) {
    MIB_IF_TABLE2* table = nullptr;
    if (::GetIfTable2(&table) != NO_ERROR) return false;
    bytes = 0;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IF_ROW2& row = table->Table[i];
        // Loopback traffic never leaves the computer; a filter interface repeats the counters of
        // the interface it filters.
        if (row.Type == IF_TYPE_SOFTWARE_LOOPBACK ||
            row.InterfaceAndOperStatusFlags.FilterInterface)
            continue;
        bytes += row.InOctets + row.OutOctets;
    }
    ::FreeMibTable(table);
    return true;
}

bool Win32Os::ProcessExeNames(std::vector<std::string>& names) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    names.clear();
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot, &entry); more;
         more = ::Process32Next(snapshot, &entry)) {
        // The NT family gives the file name alone; a folder, where one comes, is cut off.
        const char* name = entry.szExeFile;
        for (const char* c = entry.szExeFile; *c; ++c)
            if (*c == '\\' || *c == '/') name = c + 1;
        names.push_back(name);
    }
    ::CloseHandle(snapshot);
    return true;
}

}  // namespace os
