#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/Os.h"

TEST(Win32Seam, ProgramFileNamesAnExe) {
    std::string path = os::System().ProgramFilePath();
    ASSERT_GT(path.size(), 4u);
    EXPECT_EQ(path.substr(path.size() - 4), ".exe");
    EXPECT_NE(path.find('\\'), std::string::npos);
}

TEST(Win32Seam, ClockIsNearTheHostsDate) {
    TDateTime now = os::System().Now();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    EXPECT_LT(now, EncodeDate(2100, 1, 1));
}

TEST(Win32Seam, NoWindowHasAnAbsurdTitle) {
    EXPECT_EQ(os::System().FindTopLevelWindow(nullptr, "no window is titled this 7f3a"), 0u);
}

TEST(Win32Seam, APauseEndsWhenWokenAndAWakeIsKeptForTheNextPause) {
    os::WakeSignal signal;
    const ULONGLONG start = ::GetTickCount64();
    std::thread waker([&signal] {
        ::Sleep(100);
        signal.Wake();
    });
    os::System().SleepUnlessWoken(60000, signal);
    waker.join();
    EXPECT_LT(::GetTickCount64() - start, 5000u) << "the pause ran on after the wake";
    signal.Wake();  // nobody pauses: kept
    const ULONGLONG again = ::GetTickCount64();
    os::System().SleepUnlessWoken(60000, signal);
    EXPECT_LT(::GetTickCount64() - again, 1000u);
    EXPECT_FALSE(signal.Pending());
    const ULONGLONG plain = ::GetTickCount64();
    os::System().SleepUnlessWoken(200, signal);
    EXPECT_GE(::GetTickCount64() - plain, 150u);
}
