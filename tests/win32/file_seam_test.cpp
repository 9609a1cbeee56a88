// The seam's file stamp and file lock against the real API, and the record of done occurrences
// kept through them: the lock excludes another process, the stamp is the file's UTC time.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/ShutdownEventUnit.h"
#include "platform/Os.h"
#include "platform/win32/Win32Os.h"
#include "tests/support/FakeOs.h"

namespace {

// Removes a folder with everything in it.
void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + "\\" + name);
            else
                ::DeleteFileA((path + "\\" + name).c_str());
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryA(path.c_str());
}

// A fresh folder under the temporary folder, removed with its files at the end.
class TempFolder {
  public:
    TempFolder() {
        char base[MAX_PATH];
        ::GetTempPathA(MAX_PATH, base);
        path_ = std::string(base) + "vesperon-file-seam-" +
                std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64());
        RemoveTree(path_);
        ::CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() { RemoveTree(path_); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

std::string HelperPath(const char* name) {
    std::string self = os::System().ProgramFilePath();
    return self.substr(0, self.find_last_of('\\') + 1) + name;
}

// The access list of a file or folder as its bytes, or nothing when it can't be read.
std::vector<BYTE> AccessList(const std::string& path) {
    const SECURITY_INFORMATION parts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    ::GetFileSecurityA(path.c_str(), parts, nullptr, 0, &size);
    std::vector<BYTE> list(size);
    if (size == 0 || !::GetFileSecurityA(path.c_str(), parts, list.data(), size, &size))
        list.clear();
    return list;
}

// Sets the Unix mode of a file or folder of the Wine prefix: Wine derives the access lists its
// security calls report from the Unix mode (it keeps none of its own). False outside Wine.
bool SetUnixMode(const std::string& path, const char* mode) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return false;
    std::wstring wide(path.begin(), path.end());
    char* name = unixName(wide.c_str());
    if (!name) return false;
    // The Unix program gets its arguments split at spaces, unquoted: a path with a space fails.
    std::string command = std::string("/bin/chmod ") + mode + " " + name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    const std::vector<BYTE> before = AccessList(path);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &pi))
        return false;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    // Wine hands back no handle to wait on for a Unix program (the wait fails at once): wait
    // until the access list shows the new mode instead. Every mode set here differs from the one
    // before it.
    for (int tries = 0; tries < 200 && AccessList(path) == before; ++tries) ::Sleep(50);
    return true;
}

// What an account may do follows the rights on the file and its folder: a Config folder that
// every account reads and only some change, as the installation makes it.
TEST(Win32FileSeam, AccessRightsFollowTheRightsOnFileAndFolder) {
    TempFolder folder;
    const std::string events = folder.Path() + "\\Config.INI";
    const std::string missing = folder.Path() + "\\Config.INI.done";
    std::ofstream(events, std::ios::binary) << "[Action1]\r\n";
    os::Os& system = os::System();
    using os::FileAccess;
    EXPECT_TRUE(system.MayAccessFile(events, FileAccess::Read));
    EXPECT_TRUE(system.MayAccessFile(events, FileAccess::Replace));
    EXPECT_TRUE(system.MayAccessFile(missing, FileAccess::Replace));
    {
        // A file another program holds without sharing is in use, not forbidden.
        HANDLE held = ::CreateFileA(events.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(system.MayAccessFile(events, FileAccess::Read));
        ::CloseHandle(held);
    }

    if (!SetUnixMode(folder.Path(), "555") || !SetUnixMode(events, "444"))
        GTEST_SKIP()
            << "SKIPPED: the rights are set through Wine's Unix modes, and this is not Wine";
    EXPECT_TRUE(system.MayAccessFile(events, FileAccess::Read));
    EXPECT_TRUE(system.MayAccessFile(missing, FileAccess::Read)) << "a missing file reads empty";
    EXPECT_FALSE(system.MayAccessFile(events, FileAccess::Replace));
    EXPECT_FALSE(system.MayAccessFile(missing, FileAccess::Replace));

    ASSERT_TRUE(SetUnixMode(events, "000"));
    EXPECT_FALSE(system.MayAccessFile(events, FileAccess::Read));
    SetUnixMode(folder.Path(), "755");
    SetUnixMode(events, "644");
}

// Every account's program appends to one log: a writer that shares the file with other writers
// does not keep them out, and one that shares nothing is waited for a little.
TEST(Win32FileSeam, AppendsReachALogOtherProgramsAppendToMeanwhile) {
    TempFolder folder;
    const std::string log = folder.Path() + "\\Vesperon.exe.log";
    HANDLE other = ::CreateFileA(log.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(other, "a\r\n", 3, &written, nullptr));
    EXPECT_TRUE(os::System().AppendToFile(log, "b\r\n"));
    ASSERT_TRUE(::WriteFile(other, "c\r\n", 3, &written, nullptr));
    ::CloseHandle(other);

    HANDLE exclusive = ::CreateFileA(log.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    std::thread release([exclusive] {
        ::Sleep(60);
        ::CloseHandle(exclusive);
    });
    EXPECT_TRUE(os::System().AppendToFile(log, "d\r\n"));
    release.join();
    std::ifstream in(log, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\nb\r\nc\r\nd\r\n");
}

TEST(Win32FileSeam, StampIsTheUtcLastWriteTimeAndSize) {
    TempFolder folder;
    const std::string path = folder.Path() + "\\Config.INI";
    std::ofstream(path, std::ios::binary) << "[Action1]\r\n";
    // 29 March 2026 01:30 UTC, the morning clocks go forward in much of Europe.
    SYSTEMTIME utc = {2026, 3, 0, 29, 1, 30, 0, 0};
    FILETIME written;
    ASSERT_TRUE(::SystemTimeToFileTime(&utc, &written));
    HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
    ::CloseHandle(file);

    os::FileStamp stamp;
    ASSERT_TRUE(os::System().FileWriteStamp(path, stamp));
    EXPECT_EQ(stamp.lastWriteUtc,
              static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) |
                                        written.dwLowDateTime));
    EXPECT_EQ(stamp.size, 11u);
    EXPECT_FALSE(os::System().FileWriteStamp(folder.Path() + "\\none.INI", stamp));
}

TEST(Win32FileSeam, LockExcludesAnotherHandleAndAnotherProcess) {
    TempFolder folder;
    const std::string path = folder.Path() + "\\Config.INI.done.lock";
    const os::FileLockHandle first = os::System().HoldFileLock(path, 0);
    ASSERT_NE(first, 0);
    EXPECT_EQ(os::System().HoldFileLock(path, 100), 0) << "a second handle of this process";
    os::System().ReleaseFileLock(first);

    const std::string meeting = "vesperon file lock " + std::to_string(::GetCurrentProcessId());
    HANDLE held = ::CreateEventA(nullptr, TRUE, FALSE, (meeting + " held").c_str());
    HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, (meeting + " release").c_str());
    std::string commandLine =
        "\"" + HelperPath("file_lock_holder.exe") + "\" \"" + path + "\" \"" + meeting + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &si, &pi));
    ::CloseHandle(pi.hThread);
    ASSERT_EQ(::WaitForSingleObject(held, 20000), WAIT_OBJECT_0) << "the helper took no lock";
    EXPECT_EQ(os::System().HoldFileLock(path, 200), 0) << "held by the other process";
    ::SetEvent(release);
    // Released by the other process while this one waits for it.
    const os::FileLockHandle after = os::System().HoldFileLock(path, 20000);
    EXPECT_NE(after, 0);
    os::System().ReleaseFileLock(after);
    EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(held);
    ::CloseHandle(release);
}

// The record through the real seam: a program file in a temporary folder, so that the record
// lies in its Config folder; replaced in one step each time.
TEST(Win32FileSeam, RecordIsKeptBesideTheEventFile) {
    TempFolder folder;
    ::CreateDirectoryA((folder.Path() + "\\Bin").c_str(), nullptr);
    ::CreateDirectoryA((folder.Path() + "\\Config").c_str(), nullptr);
    struct RecordOs : test::FakeOs {
        bool ReplaceFileAtomically(const std::string& source, const std::string& target) override {
            return os::System().ReplaceFileAtomically(source, target);
        }
    } fake;
    fake.now = EncodeDate(2026, 12, 11) + EncodeTime(10, 0, 0, 0);
    fake.programFilePath = folder.Path() + "\\Bin\\VesperonServiceApplication.exe";
    os::ScopedOs scoped(fake);

    EXPECT_EQ(GetDoneRecordPath(), folder.Path() + "\\Config\\Config.INI.done");
    EXPECT_TRUE(MarkOccurrenceDone("Action1", fake.now));
    EXPECT_TRUE(MarkOccurrenceDone("Action2", fake.now - 1));
    EXPECT_FALSE(MarkOccurrenceDone("Action1", fake.now));
    std::ifstream in(GetDoneRecordPath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "2026-12-11 Action1\r\n2026-12-10 Action2\r\n");
    in.close();
    ClearEventDoneRecord("Action1");
    EXPECT_TRUE(MarkOccurrenceDone("Action1", fake.now));
}

}  // namespace

// Reads tell a missing file from one that is there but can't be read, with the system's reason;
// a file another program holds without read sharing is Busy (waited out by the INI layer).
TEST(Win32FileSeam, ReadsTellMissingFromUnreadable) {
    TempFolder folder;
    const std::string path = folder.Path() + "\\Config.INI";
    std::string reason;
    EXPECT_TRUE(os::System().WriteFileToDisk(path, "[A]\r\nk=v\r\n", reason)) << reason;
    std::string text;
    EXPECT_EQ(os::System().ReadWholeFile(path, text, reason), os::FileRead::Done);
    EXPECT_EQ(text, "[A]\r\nk=v\r\n");
    EXPECT_EQ(os::System().ReadWholeFile(folder.Path() + "\\none.ini", text, reason),
              os::FileRead::Missing);
    EXPECT_EQ(os::System().ReadWholeFile(folder.Path() + "\\none\\x.ini", text, reason),
              os::FileRead::Missing);

    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    text = "unchanged";
    EXPECT_EQ(os::System().ReadWholeFile(path, text, reason), os::FileRead::Busy);
    EXPECT_EQ(reason, SystemErrorText(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(text, "unchanged");
    ::CloseHandle(held);
}

// A reader that holds the record open for a moment does not make the lock holder's replace fail:
// the replace is tried again meanwhile. (Wine, like Windows without POSIX rename semantics,
// refuses to replace a file that is open at all, even when delete is shared.)
TEST(Win32FileSeam, AReaderOfTheRecordHoldsUpItsReplaceButDoesNotMakeItFail) {
    TempFolder folder;
    ::CreateDirectoryA((folder.Path() + "\\Bin").c_str(), nullptr);
    ::CreateDirectoryA((folder.Path() + "\\Config").c_str(), nullptr);
    struct RecordOs : test::FakeOs {
        bool ReplaceFileAtomically(const std::string& source, const std::string& target) override {
            ++replaceAttempts;
            return os::System().ReplaceFileAtomically(source, target);
        }
        void SleepMs(unsigned ms) override { ::Sleep(ms); }  // the retry waits in real time
    } fake;
    fake.now = EncodeDate(2026, 12, 11) + EncodeTime(10, 0, 0, 0);
    fake.programFilePath = folder.Path() + "\\Bin\\Vesperon.exe";
    os::ScopedOs scoped(fake);
    EXPECT_TRUE(MarkOccurrenceDone("Action1", fake.now - 1));
    HANDLE reader = ::CreateFileA(GetDoneRecordPath().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread closer([reader] {
        ::Sleep(200);
        ::CloseHandle(reader);
    });
    fake.replaceAttempts = 0;
    EXPECT_TRUE(MarkOccurrenceDone("Action2", fake.now));
    closer.join();
    std::printf("replace attempts while a reader held the record for 200 ms: %d\n",
                fake.replaceAttempts.load());
    std::string text, reason;
    ASSERT_EQ(os::System().ReadWholeFile(GetDoneRecordPath(), text, reason), os::FileRead::Done);
    EXPECT_EQ(text, "2026-12-10 Action1\r\n2026-12-11 Action2\r\n");
}
