/*
 * Installs a process-wide last-chance filter that writes a minidump and one log line when an
 * exception goes unhandled. InstallCrashHandler stores the folder and log callback in shared
 * static settings, then registers CrashFilter. When a crash happens, CrashFilter reads those
 * settings, names the dump after the program and the local time, and loads dbghelp only at that
 * point. It writes the dump if it can, reports the outcome through Log, and lets the process end.
 */
#include "platform/win32/Win32CrashHandler.h"

#include <windows.h>

#include <dbghelp.h>

#include <cstdio>

namespace os::win32 {

namespace {

// Read by CrashFilter at crash time. Log null means no line is written.
struct TCrashSettings {
    std::string Folder;
    void (*Log)(const std::string&) = nullptr;
};

TCrashSettings& Settings() {
    static TCrashSettings settings;
    return settings;
}

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) {
    char program[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, program, MAX_PATH);
    const char* name = program;
    for (const char* p = program; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char stem[MAX_PATH * 2];
    // stem is Folder, then the program's file name, then "-YYYYMMDD-HHMMSS".
    std::snprintf(stem, sizeof(stem), "%s\\%s-%04u%02u%02u-%02u%02u%02u", Settings().Folder.c_str(),
                  name, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    char dump[MAX_PATH * 2 + 32];
    bool written = false;
    // If dbghelp or MiniDumpWriteDump is missing, no dump is tried, and the log line says none
    // could be written.
    HMODULE dbghelp = ::LoadLibraryA("dbghelp.dll");
    auto writeDump = dbghelp ? reinterpret_cast<MiniDumpWriteDumpFn>(reinterpret_cast<void*>(
                                   ::GetProcAddress(dbghelp, "MiniDumpWriteDump")))
                             : nullptr;
    if (writeDump) {
        // Every account may add files to the folder: a file of that name already there (another
        // crash in the same second, or one put there in advance) is never opened; another name
        // is taken.
        HANDLE file = INVALID_HANDLE_VALUE;
        // Attempt 0 uses the plain stem. Attempts 1 to 9 add the process id and the attempt
        // number.
        for (unsigned attempt = 0; attempt < 10 && file == INVALID_HANDLE_VALUE; ++attempt) {
            if (attempt == 0)
                std::snprintf(dump, sizeof(dump), "%s.dmp", stem);
            else
                std::snprintf(dump, sizeof(dump), "%s-%lu-%u.dmp", stem,
                              static_cast<unsigned long>(::GetCurrentProcessId()), attempt);
            file = ::CreateFileA(dump, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
            // Only "already exists" moves on to the next name; any other error stops the attempts.
            if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
                ::GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        if (file != INVALID_HANDLE_VALUE) {
            MINIDUMP_EXCEPTION_INFORMATION exception{};
            exception.ThreadId = ::GetCurrentThreadId();
            exception.ExceptionPointers = info;
            exception.ClientPointers = FALSE;
            written = writeDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file,
                                MiniDumpNormal, &exception, nullptr, nullptr) != FALSE;
            ::CloseHandle(file);
            // A dump that failed to write is deleted, so no partial file remains.
            if (!written) ::DeleteFileA(dump);
        }
    }
    if (Settings().Log) {
        char line[MAX_PATH * 3];
        std::snprintf(line, sizeof(line),
                      "%s stopped on an unhandled exception 0x%08lX at %p; %s%s", name,
                      static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                      info->ExceptionRecord->ExceptionAddress,
                      written ? "a minidump was written to " : "no minidump could be written",
                      written ? dump : "");
        Settings().Log(line);
    }
    // EXCEPTION_EXECUTE_HANDLER ends the process.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Settings are stored before the filter is registered, so CrashFilter never sees them unset.
void InstallCrashHandler(const std::string& Folder, void (*Log)(const std::string& Text)) {
    Settings().Folder = Folder;
    Settings().Log = Log;
    ::SetUnhandledExceptionFilter(CrashFilter);
}

}  // namespace os::win32
