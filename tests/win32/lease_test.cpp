// The Win32 lease across processes: lease_holder.exe stands for another program counting an
// occurrence.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/ShutdownEventUnit.h"
#include "platform/Os.h"

namespace {

std::string HelperPath(const char* name) {
    std::string self = os::System().ProgramFilePath();
    return self.substr(0, self.find_last_of('\\') + 1) + name;
}

// Starts lease_holder.exe for the lease; its process handle, or null.
HANDLE StartHolder(const std::string& lease) {
    std::string commandLine = "\"" + HelperPath("lease_holder.exe") + "\" \"" + lease + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &pi))
        return nullptr;
    ::CloseHandle(pi.hThread);
    return pi.hProcess;
}

TEST(Win32Lease, ALiveHolderExcludesOthersAndItsEndFreesTheLease) {
    const std::string id = "Vesperon.lease-test." + std::to_string(::GetCurrentProcessId());
    const std::string lease = "Global\\" + id;
    HANDLE ready = ::CreateEventA(nullptr, TRUE, FALSE, (id + " ready").c_str());
    ASSERT_TRUE(ready);

    // Another process takes the lease: this one finds it held, from any thread.
    HANDLE holder = StartHolder(lease);
    ASSERT_TRUE(holder);
    ASSERT_EQ(::WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    os::LeaseHandle mine = 0;
    EXPECT_EQ(os::System().TakeLease(lease, mine), os::LeaseTake::Held);
    EXPECT_EQ(mine, 0);

    // Ended as a crash or a log-off ends it: the lease is free.
    ::TerminateProcess(holder, 99);
    ASSERT_EQ(::WaitForSingleObject(holder, 20000), WAIT_OBJECT_0);
    ::CloseHandle(holder);
    ASSERT_EQ(os::System().TakeLease(lease, mine), os::LeaseTake::Taken);

    // Held here, by another thread than the one that lets it go: a second program gives way.
    HANDLE second = StartHolder(lease);
    ASSERT_TRUE(second);
    ASSERT_EQ(::WaitForSingleObject(second, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(second, &code);
    EXPECT_EQ(code, 3u);
    ::CloseHandle(second);
    DWORD releaser = 0;
    HANDLE thread = ::CreateThread(
        nullptr, 0,
        [](void* lease) -> DWORD {
            os::System().ReleaseLease(*static_cast<os::LeaseHandle*>(lease));
            return 0;
        },
        &mine, 0, &releaser);
    ASSERT_TRUE(thread);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    os::LeaseHandle again = 0;
    EXPECT_EQ(os::System().TakeLease(lease, again), os::LeaseTake::Taken);
    os::System().ReleaseLease(again);
    ::CloseHandle(ready);
}

// The event file by its short 8.3 path, or relative to the current folder, is the same file: one
// lease for one occurrence. The record, not made yet, keeps its own name.
TEST(Win32Lease, OneEventFileHasOneLeaseHoweverItsPathIsGiven) {
    char temp[MAX_PATH];
    ASSERT_NE(::GetTempPathA(MAX_PATH, temp), 0u);
    const std::string folder =
        std::string(temp) + "Vesperon Long Folder " + std::to_string(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = folder + "\\Vesperon.ini";
    ::CloseHandle(
        ::CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    char shortFolder[MAX_PATH];
    ASSERT_NE(::GetShortPathNameA(folder.c_str(), shortFolder, MAX_PATH), 0u);
    ASSERT_NE(std::string(shortFolder), folder) << "no short name here";
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    EXPECT_EQ(lower(os::System().LongFullPath(std::string(shortFolder) + "\\new.done")),
              lower(folder + "\\new.done"));
    ::SetCurrentDirectoryA(shortFolder);
    const TDateTime day = EncodeDate(2026, 12, 13);
    const std::string lease = OccurrenceLeaseName("Action1", day, file);
    EXPECT_EQ(OccurrenceLeaseName("Action1", day, std::string(shortFolder) + "\\Vesperon.ini"),
              lease);
    EXPECT_EQ(OccurrenceLeaseName("Action1", day, "Vesperon.ini"), lease);
    ::SetCurrentDirectoryA(temp);
    ::DeleteFileA(file.c_str());
    ::RemoveDirectoryA(folder.c_str());
}

}  // namespace
