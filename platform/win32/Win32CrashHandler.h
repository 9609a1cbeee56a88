#pragma once
// The last resort of a program: an unhandled crash writes a minidump and one log line before the
// process ends.

#include <string>

namespace os::win32 {

// From now on, an exception that no handler takes writes "<Folder>\<program>-<date>-<time>.dmp"
// (through dbghelp's MiniDumpWriteDump) and gives Log one line naming the exception code, its
// address and the dump, then lets the process end. Folder must exist by then.
void InstallCrashHandler(const std::string& Folder, void (*Log)(const std::string& Text));

}  // namespace os::win32
