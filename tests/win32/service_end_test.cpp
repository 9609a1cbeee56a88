// The service's end: its worker and timer threads are waited for a few seconds at most after the
// stop, and what the record of done tasks could not take is written before the process ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/CommUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "service/SPVesperon.h"
#include "tests/support/FakeOs.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The worker is stuck in a cycle (its arming does not come back) as the service stops: the wait
// for it is given up after its limit, and the done the record could not take is written all the
// same, its lease let go.
TEST(ServiceEnd, AWorkerThatDoesNotEndInTimeLeavesNoDoneUnwritten) {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string folder =
        std::string(temp) + "vesperon-service-end-" + std::to_string(::GetCurrentProcessId());
    for (const char* sub : {"", "\\Bin", "\\Bin\\Log", "\\Config"})
        ::CreateDirectoryA((folder + sub).c_str(), nullptr);
    test::FakeOs fake;
    os::ScopedOs scoped{fake};
    fake.programFilePath = folder + "\\Bin\\VesperonServiceApplication.exe";
    fake.now = EncodeDate(2026, 12, 12) + EncodeTime(22, 0, 0, 0);
    SetEngineHost(TEngineHost::Service);
    const std::string record = GetDoneRecordPath();

    // A timer thread carried Action1 out while another program held the record and its line
    // could not be added: the done and its lease are held in this process.
    fake.lockedFiles = {record + ".lock"};
    fake.unappendableFiles = {record};
    ASSERT_TRUE(BeginOccurrenceAction("Action1", fake.now));
    ASSERT_EQ(fake.leases.size(), 1u);
    fake.lockedFiles.clear();
    fake.unappendableFiles.clear();

    std::atomic<bool> stuck{false}, letGo{false};
    TThreadVesperon::TEngine engine;
    engine.StartTimerThreads = [&](os::WindowHandle, bool) {
        stuck = true;
        for (int i = 0; i < 3000 && !letGo; ++i) ::Sleep(10);
        return true;
    };
    engine.StopTimerThreads = [] {};
    engine.LastScanDate = [] { return TDateTime(0); };
    {
        TServiceVesperon service;
        service.WorkerThread = (new TThreadVesperon(engine))->Link();
        service.WorkerThread->Resume();
        for (int i = 0; i < 500 && !stuck; ++i) ::Sleep(10);
        ASSERT_TRUE(stuck);

        bool stopped = false;
        service.ServiceStop(stopped);
        const DWORD start = ::GetTickCount();
        service.WaitForWorkerEnd();
        const DWORD took = ::GetTickCount() - start;
        std::printf("WaitForWorkerEnd with a stuck worker: %lu ms\n",
                    static_cast<unsigned long>(took));
        EXPECT_LT(took, 10000u) << "bounded";
        EXPECT_EQ(ReadFile(record), "2026-12-12 Action1\r\n");
        EXPECT_TRUE(fake.leases.empty());

        letGo = true;
        EXPECT_TRUE(service.WorkerThread->WaitUntilDestroyed(10000));
    }
    for (const std::string& file : {record, record + ".lock", GetLogFilePath()})
        ::DeleteFileA(file.c_str());
    for (const char* sub : {"\\Config", "\\Bin\\Log", "\\Bin", ""})
        ::RemoveDirectoryA((folder + sub).c_str());
}

}  // namespace
