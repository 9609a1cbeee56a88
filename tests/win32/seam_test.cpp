/*
 * Checks the platform layer returned by os::System() against the real Windows system: the
 * program's path, the clock, searches for top-level windows by title with and without a property
 * mark, and a pause that a WakeSignal cuts short. The window test makes and destroys its own
 * popups, and the pause test wakes from a second thread.
 */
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

// The bounds only show that the clock gives a plausible date, not that it is accurate.
TEST(Win32Seam, ClockIsNearTheHostsDate) {
    TDateTime now = os::System().Now();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    EXPECT_LT(now, EncodeDate(2100, 1, 1));
}

TEST(Win32Seam, NoWindowHasAnAbsurdTitle) {
    EXPECT_EQ(os::System().FindTopLevelWindow(nullptr, "no window is titled this 7f3a"), 0u);
}

// The service's search for a desktop program passes over windows marked as standing aside.
TEST(Win32Seam, TheSearchForAnUnmarkedWindowPassesOverMarkedOnes) {
    const char* const title = "Vesperon seam test 41c2";
    const char* const mark = "VesperonSeamTestMark";
    // Both windows share the title, so marking whichever is found first must turn the search to
    // the other.
    HWND windows[2];
    for (HWND& window : windows) {
        window = ::CreateWindowExA(0, "STATIC", title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_TRUE(window);
    }
    os::Os& system = os::System();
    const auto handle = [](HWND window) { return reinterpret_cast<os::WindowHandle>(window); };
    const os::WindowHandle first = system.FindUnmarkedTopLevelWindow(title, mark);
    EXPECT_TRUE(first == handle(windows[0]) || first == handle(windows[1]));
    // The value 1 is non-null because GetProp gives null for a missing property.
    ASSERT_TRUE(::SetPropA(reinterpret_cast<HWND>(first), mark, reinterpret_cast<HANDLE>(1)));
    const os::WindowHandle other =
        first == handle(windows[0]) ? handle(windows[1]) : handle(windows[0]);
    EXPECT_EQ(system.FindUnmarkedTopLevelWindow(title, mark), other);
    ASSERT_TRUE(::SetPropA(reinterpret_cast<HWND>(other), mark, reinterpret_cast<HANDLE>(1)));
    EXPECT_EQ(system.FindUnmarkedTopLevelWindow(title, mark), 0u);
    EXPECT_NE(system.FindTopLevelWindow(nullptr, title), 0u) << "the plain search still finds them";
    ::RemovePropA(reinterpret_cast<HWND>(other), mark);
    // Taking the mark off brings the window back into the search.
    EXPECT_EQ(system.FindUnmarkedTopLevelWindow(title, mark), other);
    for (HWND window : windows) {
        ::RemovePropA(window, mark);
        ::DestroyWindow(window);
    }
}

TEST(Win32Seam, APauseEndsWhenWokenAndAWakeIsKeptForTheNextPause) {
    os::WakeSignal signal;
    const ULONGLONG start = ::GetTickCount64();
    std::thread waker([&signal] {
        ::Sleep(100);
        signal.Wake();
    });
    // The 60 s limit is far above the 5 s check below, so passing shows that the wake ended the
    // pause.
    os::System().SleepUnlessWoken(60000, signal);
    waker.join();
    EXPECT_LT(::GetTickCount64() - start, 5000u) << "the pause ran on after the wake";
    signal.Wake();  // nobody pauses: kept
    const ULONGLONG again = ::GetTickCount64();
    // The kept wake ends this pause at once and is used up, so Pending is false afterwards.
    os::System().SleepUnlessWoken(60000, signal);
    EXPECT_LT(::GetTickCount64() - again, 1000u);
    EXPECT_FALSE(signal.Pending());
    const ULONGLONG plain = ::GetTickCount64();
    // With no wake pending, the pause runs its full length; 150 ms leaves slack for the coarse
    // steps of the tick count.
    os::System().SleepUnlessWoken(200, signal);
    EXPECT_GE(::GetTickCount64() - plain, 150u);
}
