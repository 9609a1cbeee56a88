// The main window, the countdown dialog and the tray icon on the real API, with the program file
// in a folder of the test's own and a virtual clock; power requests go to a simulation file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "desktop/CountdownForm.h"
#include "desktop/QuickTimerForm.h"
#include "desktop/VesperonCenterFormWin32.h"
#include "desktop/VesperonRes.h"
#include "platform/Thread.h"
#include "platform/forms/Application.h"
#include "tests/support/FakeOs.h"
#include "tests/win32/helpers/UnansweringViewer.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Handles messages until Done is true or Seconds have passed; a WM_QUIT is taken and ignored.
bool PumpUntil(const std::function<bool()>& Done, double Seconds = 3) {
    DWORD end = ::GetTickCount() + static_cast<DWORD>(Seconds * 1000);
    while (!Done()) {
        if (static_cast<LONG>(::GetTickCount() - end) > 0) return false;
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        forms::Application().Idle();
        ::Sleep(10);
    }
    return true;
}

// Sends VesperonCmd's Text to Window from another thread, as from its process, while this thread
// handles messages; the answer (99 when none came). Answered, when given, is set once it came.
DWORD_PTR SendCommand(HWND Window, const std::string& Text, std::atomic<bool>* Answered = nullptr) {
    DWORD_PTR answer = 99;
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        COPYDATASTRUCT data{};
        data.dwData = kDesktopCommandParam;
        data.cbData = static_cast<DWORD>(Text.size() + 1);
        data.lpData = const_cast<char*>(Text.c_str());
        const bool answered =
            ::SendMessageTimeoutA(Window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                  SMTO_ABORTIFHUNG, 5000, &answer) != 0;
        if (Answered) *Answered = answered;
        sent = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return sent.load(); }, 6)) << Text;
    sender.join();
    return answer;
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(forms::Application().Initialize());
        forms::Application().SetTitle("Vesperon");
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "vesperon-main-" + std::to_string(::GetCurrentProcessId()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* sub : {"", "\\Bin", "\\Bin\\Log", "\\Config"})
            ::CreateDirectoryA((folder + sub).c_str(), nullptr);
        fake.programFilePath = folder + "\\Bin\\Vesperon.exe";
        // Late in the day: the events below have passed, so no timer thread is armed.
        fake.now = EncodeDate(2026, 12, 12) + EncodeTime(23, 50, 0, 0);
        eventFile = folder + "\\Config\\Config.INI";
        logFile = folder + "\\Bin\\Log\\Vesperon.exe.log";
        powerFile = folder + "\\power.txt";
        const char* previous = std::getenv("VESPERON_SIMULATE_POWER");
        savedPower = previous ? previous : "";
        _putenv_s("VESPERON_SIMULATE_POWER", powerFile.c_str());
    }
    void TearDown() override {
        form.reset();
        // Counts a test began and no window ended are process-wide: left, they would keep the
        // same sections of the same day from being armed in a later test.
        EndAllOccurrenceCounts();
        PumpUntil([] { return false; }, 0.1);
        _putenv_s("VESPERON_SIMULATE_POWER", savedPower.c_str());
        for (const std::string& file :
             {eventFile, logFile, powerFile, eventFile + ".done", eventFile + ".done.lock"})
            ::DeleteFileA(file.c_str());
        for (const char* sub : {"\\Config", "\\Bin\\Log", "\\Bin", ""})
            ::RemoveDirectoryA((folder + sub).c_str());
    }
    void WriteEventFile(const std::string& text) {
        std::ofstream(eventFile, std::ios::binary) << text;
    }
    TfrmVesperonCenter& CreateForm() {
        form = std::make_unique<TfrmVesperonCenter>();
        EXPECT_TRUE(form->Create());
        return *form;
    }
    // Sends the section name as a timer thread does, but without the terminating zero.
    void SendDueEvent(const std::string& section) {
        COPYDATASTRUCT data{};
        data.cbData = static_cast<DWORD>(section.size());
        data.lpData = const_cast<char*>(section.data());
        ::SendMessageA(form->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }

    // Announces the section as a timer thread does: its count begins, then the window hears of it.
    void AnnounceDueEvent(const std::string& section) {
        EXPECT_TRUE(BeginOccurrenceCount(section, fake.now)) << section;
        SendDueEvent(section);
    }
    std::string DoneRecord() { return ReadFile(eventFile + ".done"); }
    // Whether the log holds Text once; the log, when not.
    ::testing::AssertionResult LoggedOnce(const std::string& Text) {
        const std::string log = ReadFile(logFile);
        const std::size_t first = log.find(Text);
        if (first != std::string::npos && first == log.rfind(Text))
            return ::testing::AssertionSuccess();
        const char* what = first == std::string::npos ? "not logged: " : "logged more than once: ";
        return ::testing::AssertionFailure() << what << Text << "\n" << log;
    }
    // Handles messages as the program's loop does (Escape reaches a modeless dialog so).
    static bool RunLoopUntil(const std::function<bool()>& Done, double Seconds = 3) {
        DWORD end = ::GetTickCount() + static_cast<DWORD>(Seconds * 1000);
        while (!Done()) {
            if (static_cast<LONG>(::GetTickCount() - end) > 0) return false;
            forms::Application().ProcessMessages();
            forms::Application().Idle();
            ::Sleep(10);
        }
        return true;
    }
    static void PressEscape() {
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_KEYBOARD;
        input[0].ki.wVk = input[1].ki.wVk = VK_ESCAPE;
        input[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ASSERT_EQ(::SendInput(2, input, sizeof(INPUT)), 2u);
    }

    test::FakeOs fake;
    os::ScopedOs scoped{fake};
    std::string folder, eventFile, logFile, powerFile, savedPower;
    std::unique_ptr<TfrmVesperonCenter> form;
};

TEST_F(MainWindowTest, StartsHiddenWithTheTrayIconAndListsTheEvents) {
    WriteEventFile(
        "[Action2]\nTitle=Night\nBehavior=6\nStartTime=22:30:00\n"
        "[Settings]\nX=1\n"
        "[Action5]\nTitle=Noon\nStartTime=12:00:00\nEnableThisEvent=0\n");
    TfrmVesperonCenter& main = CreateForm();
    EXPECT_FALSE(::IsWindowVisible(main.Handle()));
    EXPECT_EQ(main.Caption(), "Vesperon");
    // Marked from its creation, the window loses the mark when the account may carry the
    // events out, and the service is told that a desktop program runs.
    EXPECT_FALSE(::GetPropA(main.Handle(), kStandsAsideProperty));
    EXPECT_EQ(fake.namedMutexes.count(kDesktopRunningMutexName), 1u);
    EXPECT_EQ(main.TrayIcon->IconData().uID, 100u);
    EXPECT_EQ(main.TrayIcon->IconData().uCallbackMessage, 2024u);
    EXPECT_EQ(main.TrayIcon->IconData().cbSize, NOTIFYICONDATAA_V2_SIZE);
    EXPECT_STREQ(main.TrayIcon->IconData().szInfo,
                 "Double-click here to re-open Vesperon software");

    ASSERT_EQ(main.StringGridMain.Count(), 2);
    EXPECT_EQ(main.StringGridMain.ColumnCaption(0), "No");
    EXPECT_EQ(main.StringGridMain.ColumnCaption(4), "Frequence");
    EXPECT_EQ(main.StringGridMain.Cell(0, 0), "Action2");
    EXPECT_EQ(main.StringGridMain.Cell(0, 2), "Power Off By Force");
    EXPECT_EQ(main.StringGridMain.Cell(1, 1), "Noon");
    EXPECT_FALSE(main.Rows()[1].Enabled);
    EXPECT_EQ(main.NextSectionName, "Action3");
    EXPECT_EQ(main.PrintTitle(), "Created by Vesperon");

    // With events the grid selects whole rows and says how to edit them.
    forms::Application().Idle();
    EXPECT_EQ(main.GridHint, "Click the Edit button to edit the selected action.");
    EXPECT_TRUE(::SendMessageA(main.StringGridMain.Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) &
                LVS_EX_FULLROWSELECT);
    // Ctrl+C copies the header and the cells as lines of tab-separated cells.
    main.ActionList1.ExecuteCommand(IDA_ActionCopyToClipboard);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE data = ::GetClipboardData(CF_TEXT);
    std::string text = data ? static_cast<const char*>(::GlobalLock(data)) : "";
    if (data) ::GlobalUnlock(data);
    ::CloseClipboard();
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "No\tTitle\tShutdown Event\tActivation Time\tFrequence\tNext run");
    EXPECT_NE(text.find("Action5\tNoon\t"), std::string::npos);
}

TEST_F(MainWindowTest, AnEmptyListInvitesANewEvent) {
    TfrmVesperonCenter& main = CreateForm();
    EXPECT_EQ(main.StringGridMain.Count(), 0);
    EXPECT_EQ(main.NextSectionName, "Action1");
    forms::Application().Idle();
    EXPECT_EQ(main.GridHint, "Click the New button to create a new action.");
}

TEST_F(MainWindowTest, TheQuickTimerLeadsTheMenusAndCancelFollowsTheFile) {
    WriteEventFile("[Action1]\nTitle=Backup\nStartTime=23:00:00\n");
    TfrmVesperonCenter& main = CreateForm();
    HMENU shutdown = ::GetSubMenu(main.MainMenu1, 1);
    EXPECT_EQ(::GetMenuItemID(shutdown, 0), static_cast<UINT>(IDA_ActionQuickTimer));
    EXPECT_EQ(::GetMenuItemID(shutdown, 1), 0u) << "a separator below it";
    EXPECT_EQ(::GetMenuItemID(main.PopupMenuTrayIcon, 0), static_cast<UINT>(IDA_ActionQuickTimer));
    EXPECT_EQ(::GetMenuItemID(main.PopupMenuTrayIcon, 1),
              static_cast<UINT>(IDA_ActionCancelQuickTimer));
    EXPECT_EQ(::GetMenuItemID(main.PopupMenuTrayIcon, 3), static_cast<UINT>(IDA_ActionShow));
    char text[64] = {};
    ::GetMenuStringA(main.PopupMenuTrayIcon, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Shut down &in...\tCtrl+T");
    forms::Application().Idle();
    EXPECT_FALSE(main.ActionList1.Find(IDA_ActionCancelQuickTimer)->Enabled);

    TQuickTimer timer;
    timer.dtRunAt = fake.now + 1.0 / 24;
    std::string section, error;
    ASSERT_TRUE(CreateQuickTimer(timer, section, error, eventFile)) << error;
    main.LoadEventGrid();
    forms::Application().Idle();
    ASSERT_TRUE(main.ActionList1.Find(IDA_ActionCancelQuickTimer)->Enabled);
    ::SendMessageA(main.Handle(), WM_COMMAND, MAKEWPARAM(IDA_ActionCancelQuickTimer, 0), 0);
    EXPECT_EQ(ReadFile(eventFile), "[Action1]\r\nTitle=Backup\r\nStartTime=23:00:00\r\n");
    EXPECT_EQ(main.Rows().size(), 1u);
    forms::Application().Idle();
    EXPECT_FALSE(main.ActionList1.Find(IDA_ActionCancelQuickTimer)->Enabled);
}

TEST_F(MainWindowTest, ShutdownMenuCommandsAndHotKeysRequestTheirPowerActions) {
    TfrmVesperonCenter& main = CreateForm();
    for (int id = IDA_ActionLogOffSafely; id <= IDA_ActionSuspend; ++id)
        ::SendMessageA(main.Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    std::string requests = ReadFile(powerFile);
    for (int behavior = 1; behavior <= 10; ++behavior)
        EXPECT_NE(("\n" + requests).find("\n" + std::to_string(behavior) + " "), std::string::npos)
            << behavior << " in\n"
            << requests;
    EXPECT_EQ(requests.rfind("1 ", 0), 0u);

    ::DeleteFileA(powerFile.c_str());
    struct Case {
        WORD modifiers, key;
        LRESULT result;
        const char* request;
    } cases[] = {{9, 'P', 1, "2 ExitWindowsEx"},
                 {10, 'S', 1, "8 ExitWindowsEx"},
                 {11, 'P', 0, nullptr},
                 {9, 'H', 0, nullptr}};
    for (const Case& c : cases) {
        ::DeleteFileA(powerFile.c_str());
        LRESULT result =
            ::SendMessageA(main.Handle(), WM_HOTKEY, 0, MAKELPARAM(c.modifiers, c.key));
        EXPECT_EQ(result, c.result) << c.modifiers << " " << c.key;
        std::string line = ReadFile(powerFile);
        if (c.request)
            EXPECT_EQ(line.rfind(c.request, 0), 0u) << line;
        else
            EXPECT_EQ(line, "");
    }
}

TEST_F(MainWindowTest, CloseHidesOnlyExitAndTheSessionEndEndTheProgram) {
    // An event, so that showing the window opens no editor for a first event.
    WriteEventFile("[Action1]\nTitle=Night\nStartTime=22:30:00\n");
    TfrmVesperonCenter& main = CreateForm();
    main.ActionShowExecute();
    EXPECT_TRUE(::IsWindowVisible(main.Handle()));
    ::SendMessageA(main.Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(::IsWindow(main.Handle()));
    EXPECT_FALSE(::IsWindowVisible(main.Handle()));

    // A session end that is cancelled leaves the close box hiding.
    EXPECT_EQ(::SendMessageA(main.Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_TRUE(main.CanExit);
    ::SendMessageA(main.Handle(), WM_ENDSESSION, FALSE, 0);
    EXPECT_FALSE(main.CanExit);
    main.ActionShowExecute();
    ::SendMessageA(main.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(main.Handle()));

    main.ActionList1.ExecuteCommand(IDA_ActionExit);
    EXPECT_TRUE(PumpUntil([&] { return main.Handle() == nullptr; }));
}

TEST_F(MainWindowTest, ADueEventCountsDownAndTakesItsPowerAction) {
    WriteEventFile(
        "[Action1]\nTitle=Soon\nBehavior=2\nStartTime=23:50:03\nCountDownTime=3\n"
        "EnableAbort=0\n");
    TfrmVesperonCenter& main = CreateForm();
    SendDueEvent("Action1");
    ASSERT_TRUE(main.FrmCountdown);
    TFrmCountdown& countdown = *main.FrmCountdown;
    EXPECT_TRUE(::IsWindowVisible(countdown.Handle()));
    EXPECT_FALSE(::IsWindowEnabled(countdown.BitBtnAbort.Handle()));
    EXPECT_FALSE(::IsWindowEnabled(countdown.BitBtnPostpone.Handle())) << "no Abort, no Postpone";
    ASSERT_TRUE(PumpUntil([&] { return countdown.Caption() == "Countdown Time Left: 3 s"; }));
    EXPECT_EQ(ReadFile(powerFile), "");

    fake.now += EncodeTime(0, 0, 3, 0);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(countdown.Handle()); }));
    EXPECT_EQ(ReadFile(powerFile).rfind("2 ExitWindowsEx", 0), 0u);
    // The count's history is in the log as soon as the count ends.
    std::string log = ReadFile(logFile);
    EXPECT_NE(log.find("Computer will Power Off Safely after 3 s"), std::string::npos) << log;
    EXPECT_NE(log.find("Computer Power Off Safely at time: 23:50:03"), std::string::npos) << log;
}

// The "Next run" column and the tray tip move on without a reload of the file: when a count
// begins and ends, as the minutes pass, and when the date changes. An occurrence whose start has
// passed and that nothing arms does not run.
TEST_F(MainWindowTest, TheNextRunsMoveOnWithCountsMinutesAndTheDate) {
    WriteEventFile(
        "[Action1]\nTitle=Tonight\nBehavior=2\nStartTime=23:49:00\nCountDownTime=100\n"
        "EnableAbort=0\nRPRecurrenceType=7\nRPOnceDate=12/12/2026\nRPStartDate=12/1/2026\n"
        "[Action3]\nTitle=Midnight\nBehavior=3\nStartTime=00:00:10\nRPRecurrenceType=7\n"
        "RPOnceDate=12/13/2026\nRPStartDate=12/1/2026\n");
    TfrmVesperonCenter& main = CreateForm();
    auto nextRun = [&](int row) { return main.StringGridMain.Cell(row, 5); };
    auto waitFor = [&](int row, const std::string& text) {
        EXPECT_TRUE(PumpUntil([&] { return nextRun(row) == text; })) << nextRun(row);
    };
    waitFor(0, "This event will not run.");
    waitFor(1, "Sunday, 12/13/2026 12:00:10 AM");
    EXPECT_EQ(std::string(main.TrayIcon->IconData().szTip),
              "Computer will Reboot Safely\rAt Sunday, 12/13/2026 12:00:10 AM");

    // Its count runs: it runs now; a minute later, still now.
    AnnounceDueEvent("Action1");
    ASSERT_TRUE(main.FrmCountdown);
    waitFor(0, "Saturday, 12/12/2026 11:50:00 PM");
    fake.now += EncodeTime(0, 1, 1, 0);
    waitFor(0, "Saturday, 12/12/2026 11:51:01 PM");
    // The count ends: done.
    fake.now += EncodeTime(0, 0, 40, 0);
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(powerFile).rfind("2 ExitWindowsEx", 0) == 0; }));
    waitFor(0, "This event will not run.");

    // After midnight the once event's start has passed before the day's scan: it will not run.
    fake.now = EncodeDate(2026, 12, 13) + EncodeTime(0, 0, 30, 0);
    waitFor(1, "This event will not run.");
    EXPECT_TRUE(PumpUntil([&] {
        return std::string(main.TrayIcon->IconData().szTip)
                   .rfind("Vesperon, my work partner.", 0) == 0;
    })) << main.TrayIcon->IconData().szTip;
}

// Sorted by "Next run", the grid keeps its scrolling and its selection as the minutes pass: a
// changed cell that leaves the order as it was changes just that cell; a new order fills the grid
// again with the same rows on top and the same events selected.
TEST_F(MainWindowTest, SortedByNextRunTheGridKeepsItsViewAsTheMinutesPass) {
    std::string file;
    for (int i = 1; i <= 40; ++i)
        file += "[Action" + std::to_string(i) +
                "]\nTitle=Late\nBehavior=1\nStartTime=23:58:" + (i < 10 ? "0" : "") +
                std::to_string(i) + "\nRPStartDate=12/1/2026\n";
    WriteEventFile(file);
    TfrmVesperonCenter& main = CreateForm();
    ::ShowWindow(main.Handle(), SW_SHOWNOACTIVATE);
    forms::TListView& grid = main.StringGridMain;
    auto sectionsOf = [&](const std::vector<int>& rows) {
        std::vector<std::string> sections;
        for (int row : rows) sections.push_back(grid.Cell(row, 0));
        return sections;
    };
    auto topRow = [&] {
        return static_cast<int>(::SendMessageA(grid.Handle(), LVM_GETTOPINDEX, 0, 0));
    };
    NMLISTVIEW click{};
    click.hdr.hwndFrom = grid.Handle();
    click.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(grid.Handle()));
    click.hdr.code = LVN_COLUMNCLICK;
    click.iSubItem = 5;
    ::SendMessageA(main.Handle(), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
    ASSERT_EQ(grid.Cell(0, 0), "Action1");
    ASSERT_EQ(grid.Cell(39, 0), "Action40");
    grid.Select(29);
    RECT item{};
    item.left = LVIR_BOUNDS;
    ::SendMessageA(grid.Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    ::SendMessageA(grid.Handle(), LVM_SCROLL, 0, 20 * (item.bottom - item.top));
    const int top = topRow();
    ASSERT_GT(top, 0) << "the grid scrolls";
    const std::vector<std::string> selected = sectionsOf(grid.SelectedRows());
    ASSERT_EQ(selected, std::vector<std::string>{"Action30"});

    // The other program carried the last one out: it stays last.
    ASSERT_TRUE(MarkOccurrenceDone("Action40", fake.now));
    fake.now += EncodeTime(0, 1, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return grid.Cell(39, 5) == "Sunday, 12/13/2026 11:58:40 PM"; }))
        << grid.Cell(39, 5);
    EXPECT_EQ(topRow(), top);
    EXPECT_EQ(sectionsOf(grid.SelectedRows()), selected);

    // The first one: it goes to tomorrow, before the last, and the rows move up under the view.
    ASSERT_TRUE(MarkOccurrenceDone("Action1", fake.now));
    fake.now += EncodeTime(0, 1, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return grid.Cell(38, 0) == "Action1"; })) << grid.Cell(38, 0);
    EXPECT_EQ(grid.Cell(0, 0), "Action2");
    EXPECT_EQ(topRow(), top);
    EXPECT_EQ(sectionsOf(grid.SelectedRows()), selected);
}

// Hovering over the tray icon renews the tip's clock text only: the event file and the record
// are read when the next runs are computed (once a minute, after a scan, a save or a count).
TEST_F(MainWindowTest, HoveringOverTheTrayIconRenewsOnlyTheClockText) {
    WriteEventFile("");
    TfrmVesperonCenter& main = CreateForm();
    ASSERT_TRUE(PumpUntil([&] { return main.TrayIcon != nullptr; }));
    WriteEventFile("[Action1]\nBehavior=2\nStartTime=23:55:00\nRPStartDate=12/1/2026\n");
    fake.now += EncodeTime(0, 0, 5, 0);  // the same minute
    ::SendMessageA(main.Handle(), kTrayIconMessage, 0, WM_MOUSEMOVE);
    EXPECT_EQ(std::string(main.TrayIcon->IconData().szTip),
              "Vesperon, my work partner.\r" + DateTimeToStr(fake.now) + ", Saturday");
}

TEST_F(MainWindowTest, AbortTakesNoActionAndLogsAtOnce) {
    WriteEventFile("[Action1]\nTitle=Soon\nBehavior=4\nStartTime=23:50:10\nCountDownTime=10\n");
    TfrmVesperonCenter& main = CreateForm();
    SendDueEvent("Action1");
    TFrmCountdown& countdown = *main.FrmCountdown;
    ASSERT_TRUE(PumpUntil([&] { return countdown.Caption() == "Countdown Time Left: 10 s"; }));
    ASSERT_TRUE(::IsWindowEnabled(countdown.BitBtnAbort.Handle()));
    countdown.BitBtnAbort.Click();
    EXPECT_FALSE(::IsWindowVisible(countdown.Handle()));
    fake.now += EncodeTime(0, 0, 20, 0);
    PumpUntil([] { return false; }, 0.8);
    EXPECT_EQ(ReadFile(powerFile), "");
    EXPECT_NE(ReadFile(logFile).find("operator has aborted the shutdown action."),
              std::string::npos);
    // Nothing of it is written again when the program ends.
    std::string before = ReadFile(logFile);
    form.reset();
    EXPECT_EQ(ReadFile(logFile), before);
}

TEST_F(MainWindowTest, EscapeAbortsWhenAbortIsAllowedAndDoesNothingOtherwise) {
    struct Case {
        const char* enableAbort;
        bool aborted;
    } cases[] = {{"1", true}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enableAbort);
        WriteEventFile("[Action1]\nBehavior=4\nStartTime=23:50:05\nCountDownTime=5\nEnableAbort=" +
                       std::string(c.enableAbort) + "\n");
        ::DeleteFileA(powerFile.c_str());
        ::DeleteFileA((eventFile + ".done").c_str());
        TfrmVesperonCenter& main = CreateForm();
        AnnounceDueEvent("Action1");
        ASSERT_TRUE(main.FrmCountdown);
        TFrmCountdown& countdown = *main.FrmCountdown;
        ASSERT_TRUE(
            RunLoopUntil([&] { return countdown.Caption() == "Countdown Time Left: 5 s"; }));
        ASSERT_EQ(::GetForegroundWindow(), countdown.Handle());
        PressEscape();
        RunLoopUntil([&] { return !::IsWindowVisible(countdown.Handle()); }, 1);
        EXPECT_EQ(::IsWindowVisible(countdown.Handle()) == FALSE, c.aborted);
        fake.now += EncodeTime(0, 0, 5, 0);
        RunLoopUntil([&] { return !::IsWindowVisible(countdown.Handle()); }, 2);
        EXPECT_EQ(ReadFile(powerFile).empty(), c.aborted) << ReadFile(powerFile);
        // Either way the occurrence is done.
        EXPECT_EQ(DoneRecord(), "2026-12-12 Action1\r\n");
        form.reset();
        fake.now -= EncodeTime(0, 0, 5, 0);
    }
}

// An event deleted or disabled while it waits behind another count is not carried out: the
// defaults of a section that is gone would log the user off.
TEST_F(MainWindowTest, AWaitingEventDeletedOrDisabledMeanwhileIsNotCarriedOut) {
    const std::string action1 = "[Action1]\nBehavior=0\nStartTime=23:50:00\nCountDownTime=2\n";
    const std::string action2 = "[Action2]\nBehavior=2\nStartTime=23:50:00\nCountDownTime=3\n";
    struct Case {
        const char* name;
        std::string fileMeanwhile;
    } cases[] = {
        {"deleted", action1},
        {"disabled", action1 + action2 + "EnableThisEvent=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEventFile(action1 + action2);
        ::DeleteFileA(powerFile.c_str());
        ::DeleteFileA((eventFile + ".done").c_str());
        TfrmVesperonCenter& main = CreateForm();
        AnnounceDueEvent("Action1");
        AnnounceDueEvent("Action2");
        ASSERT_TRUE(main.FrmCountdown);
        TFrmCountdown& countdown = *main.FrmCountdown;
        ASSERT_TRUE(
            RunLoopUntil([&] { return countdown.Caption().find(" Left: ") != std::string::npos; }));
        WriteEventFile(c.fileMeanwhile);
        fake.now += EncodeTime(0, 0, 2, 0);
        ASSERT_TRUE(RunLoopUntil([&] { return !::IsWindowVisible(countdown.Handle()); }));
        fake.now += EncodeTime(0, 0, 3, 0);
        RunLoopUntil([] { return false; }, 1);
        EXPECT_EQ(ReadFile(powerFile), "");
        form.reset();
    }
}

TEST_F(MainWindowTest, AnEventDueDuringACountIsCountedAfterItHoweverItEnds) {
    // Action1's count ends by its Do Nothing action, by Abort or by Escape; Action2, due in the
    // same minute, waits for it and then takes its own action.
    struct Case {
        const char* name;
        const char* action1;
        std::function<void(TFrmCountdown&)> end;
    } cases[] = {
        {"Do Nothing", "Behavior=0\nCountDownTime=2\n",
         [this](TFrmCountdown&) { fake.now += EncodeTime(0, 0, 2, 0); }},
        {"Abort", "Behavior=4\nCountDownTime=30\n",
         [](TFrmCountdown& countdown) { countdown.BitBtnAbort.Click(); }},
        {"Escape", "Behavior=4\nCountDownTime=30\n", [](TFrmCountdown&) { PressEscape(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEventFile("[Action1]\nStartTime=23:50:00\n" + std::string(c.action1) +
                       "[Action2]\nBehavior=2\nStartTime=23:50:00\nCountDownTime=3\n");
        ::DeleteFileA(powerFile.c_str());
        ::DeleteFileA((eventFile + ".done").c_str());
        TfrmVesperonCenter& main = CreateForm();
        AnnounceDueEvent("Action1");
        AnnounceDueEvent("Action2");
        ASSERT_TRUE(main.FrmCountdown);
        TFrmCountdown& countdown = *main.FrmCountdown;
        EXPECT_EQ(countdown.SectionName, "Action1");
        EXPECT_EQ(countdown.Waiting(), 1u);
        ASSERT_TRUE(
            RunLoopUntil([&] { return countdown.Caption().find(" Left: ") != std::string::npos; }));
        c.end(countdown);
        ASSERT_TRUE(RunLoopUntil([&] { return countdown.EventRecord.strSection == "Action2"; }));
        EXPECT_TRUE(::IsWindowVisible(countdown.Handle()));
        EXPECT_EQ(ReadFile(powerFile), "");
        ASSERT_TRUE(
            RunLoopUntil([&] { return countdown.Caption() == "Countdown Time Left: 3 s"; }));
        fake.now += EncodeTime(0, 0, 3, 0);
        ASSERT_TRUE(RunLoopUntil([&] { return !::IsWindowVisible(countdown.Handle()); }));
        EXPECT_EQ(ReadFile(powerFile).rfind("2 ExitWindowsEx", 0), 0u) << ReadFile(powerFile);
        EXPECT_EQ(ReadFile(powerFile).find('\n'), ReadFile(powerFile).size() - 1) << "one request";
        EXPECT_EQ(DoneRecord(), "2026-12-12 Action1\r\n2026-12-12 Action2\r\n");
        form.reset();
    }
}

TEST_F(MainWindowTest, TheEndOfTheProgramCutsItsCountsShortAndLeavesThemToBeCarriedOut) {
    WriteEventFile(
        "[Action1]\nBehavior=4\nStartTime=23:50:00\nCountDownTime=30\n"
        "[Action2]\nBehavior=2\nStartTime=23:50:00\nCountDownTime=3\n");
    TfrmVesperonCenter& main = CreateForm();
    AnnounceDueEvent("Action1");
    AnnounceDueEvent("Action2");
    ASSERT_TRUE(main.FrmCountdown);
    ASSERT_TRUE(
        RunLoopUntil([&] { return main.FrmCountdown->Caption() == "Countdown Time Left: 30 s"; }));
    fake.now += EncodeTime(0, 0, 5, 0);
    form.reset();
    EXPECT_EQ(ReadFile(powerFile), "");
    EXPECT_EQ(DoneRecord(), "begun 2026-12-12 Action1\r\nbegun 2026-12-12 Action2\r\n");
    EXPECT_FALSE(IsOccurrenceCounting("Action1", fake.now));
    std::string log = ReadFile(logFile);
    EXPECT_NE(log.find("The countdown of Action1 is cut short"), std::string::npos) << log;
    EXPECT_NE(log.find("The shutdown event Action2 waited for its countdown"), std::string::npos)
        << log;
}

// The session ends during a count with another waiting, as Windows ends it: each top-level window
// is asked, then told. A shut-down ends both occurrences for good, each line added at once while
// another program holds the record (one short wait at most); a log-off leaves both begun for the
// program that takes over. Either way the program requests no power action of its own, then or
// when the count would have reached zero.
TEST_F(MainWindowTest, TheSessionsEndDuringACountRequestsNothingAndLosesNothing) {
    struct TCase {
        LPARAM how;
        bool done;
    };
    for (const TCase& end : {TCase{0, true}, TCase{ENDSESSION_LOGOFF, false}}) {
        SCOPED_TRACE(end.done ? "shut-down" : "log-off");
        WriteEventFile(
            "[Action1]\nBehavior=2\nStartTime=23:50:00\nCountDownTime=30\nEnableAbort=0\n"
            "[Action2]\nBehavior=3\nStartTime=23:50:00\nCountDownTime=3\n");
        TfrmVesperonCenter& main = CreateForm();
        AnnounceDueEvent("Action1");
        AnnounceDueEvent("Action2");
        ASSERT_TRUE(main.FrmCountdown);
        const HWND countdown = main.FrmCountdown->Handle();
        ASSERT_TRUE(RunLoopUntil(
            [&] { return main.FrmCountdown->Caption() == "Countdown Time Left: 30 s"; }));
        const std::string record = eventFile + ".done";
        fake.lockedFiles = {record + ".lock"};
        fake.lockWaitMs = 0;
        const DWORD start = ::GetTickCount();
        EXPECT_EQ(::SendMessageA(countdown, WM_QUERYENDSESSION, 0, end.how), TRUE);
        EXPECT_EQ(::SendMessageA(main.Handle(), WM_QUERYENDSESSION, 0, end.how), TRUE);
        ::SendMessageA(countdown, WM_ENDSESSION, TRUE, end.how);
        ::SendMessageA(main.Handle(), WM_ENDSESSION, TRUE, end.how);
        const DWORD took = ::GetTickCount() - start;
        // Under Wine the tray icon's removal alone takes seconds; the record is waited for once,
        // briefly, on the fake's clock.
        std::printf("The session's end took %lu ms\n", static_cast<unsigned long>(took));
        EXPECT_LT(took, 10000u);
        EXPECT_LE(fake.lockWaitMs, 1500u);
        EXPECT_FALSE(::IsWindow(countdown));
        // The count would have reached zero by now.
        fake.now += EncodeTime(0, 0, 40, 0);
        PumpUntil([] { return false; }, 1);
        EXPECT_EQ(ReadFile(powerFile), "");
        fake.lockedFiles.clear();
        // The file itself holds the lines: nothing of this program is left to write them.
        const std::string written = DoneRecord();
        for (const std::string section : {"Action1", "Action2"}) {
            EXPECT_NE(written.find("begun 2026-12-12 " + section + "\r\n"), std::string::npos);
            EXPECT_EQ(
                ("\n" + written).find("\n2026-12-12 " + section + "\r\n") != std::string::npos,
                end.done)
                << section << "\n"
                << written;
        }
        EXPECT_TRUE(fake.leases.empty());
        EXPECT_FALSE(IsOccurrenceCounting("Action1", fake.now));
        const std::string log = ReadFile(logFile);
        EXPECT_NE(log.find(end.done ? "The computer shuts down during the countdown of Action1"
                                    : "The countdown of Action1 is cut short"),
                  std::string::npos)
            << log;
        form.reset();
        ::DeleteFileA(record.c_str());
        ::DeleteFileA(logFile.c_str());
    }
}

// WinMain's end: a timer thread still ending its occurrence (it lapsed) after the main window
// went can't record it (another program holds the record, and its line can't be added); the
// program's last try takes the held done only once the thread has ended, logs that the record
// never took it, and lets its lease go.
TEST_F(MainWindowTest,
       WhatAThreadEndingAfterTheWindowCouldNotRecordIsTakenByTheProgramsEndAfterIt) {
    WriteEventFile(
        "[Action1]\nTitle=Backup\nBehavior=6\nStartTime=08:00:00\nRPRecurrenceType=0\n"
        "RPInterval=1\nRPStartDate=12/1/2026\nCondEnableCheckProcess=1\n"
        "CondProcessName=backup.exe\nCondEffectiveDuration=1\n");
    fake.now = EncodeDate(2026, 12, 12) + EncodeTime(8, 59, 50, 0);
    fake.processNames = [](TDateTime) { return std::vector<std::string>{"backup.exe"}; };
    // The program starts: its first scan of the day arms a waiting event whose start has passed
    // (the tests before this one scanned the day in this process).
    LastScanDate = 0;
    // The timer thread, as it takes the lapsed occurrence, waits until the window is gone.
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<bool> lapsing{false}, windowGone{false};
    fake.onTakeLease = [&](const std::string&) {
        if (std::this_thread::get_id() == testThread) return;
        lapsing = true;
        for (int i = 0; i < 1000 && !windowGone; ++i) ::Sleep(10);
    };
    CreateForm();
    ASSERT_TRUE(PumpUntil([&] { return lapsing.load(); }, 15)) << ReadFile(logFile);
    const std::string record = eventFile + ".done";
    fake.lockedFiles = {record + ".lock"};
    fake.unappendableFiles = {record};
    form.reset();
    // The thread goes on only while the program's end waits for it, and can't record the lapse:
    // its done is held, and taken by the end only once the thread has ended.
    std::thread release([&] {
        ::Sleep(300);
        windowGone = true;
    });
    const bool ended = EndTimerThreadsAndCounts(10000);
    release.join();
    fake.onTakeLease = nullptr;
    EXPECT_TRUE(ended);
    EXPECT_EQ(DoneRecord(), "") << "the record stayed locked";
    EXPECT_TRUE(fake.leases.empty()) << "the held done was taken after the thread ended";
    EXPECT_NE(ReadFile(logFile).find("Task [Action1] of 12/12/2026 has lapsed, but the record of "
                                     "done tasks never took it"),
              std::string::npos)
        << ReadFile(logFile);

    fake.lockedFiles.clear();
    fake.unappendableFiles.clear();
}

TEST_F(MainWindowTest, ACountTakenOverDoesNotOpenTheToDoItemsTheCountCutShortOpened) {
    WriteEventFile(
        "[Action1]\nBehavior=2\nStartTime=23:50:00\nCountDownTime=3\nToDoNum=2\n"
        "ToDo1=C:\\Tools\\backup.cmd\nToDo2=C:\\notes.txt\n");
    CreateForm();
    AnnounceDueEvent("Action1");
    ASSERT_TRUE(RunLoopUntil([&] { return fake.shellCalls.size() == 2; }));
    EXPECT_EQ(DoneRecord(), "begun 2026-12-12 Action1\r\nopened 2026-12-12 Action1\r\n");
    form.reset();  // the program ends during the count

    // The program starts again and takes the count over: the items are not opened again, the
    // action is taken once.
    TfrmVesperonCenter& main = CreateForm();
    AnnounceDueEvent("Action1");
    ASSERT_TRUE(main.FrmCountdown);
    TFrmCountdown& countdown = *main.FrmCountdown;
    ASSERT_TRUE(RunLoopUntil([&] { return countdown.Caption() == "Countdown Time Left: 3 s"; }));
    fake.now += EncodeTime(0, 0, 3, 0);
    ASSERT_TRUE(RunLoopUntil([&] { return !::IsWindowVisible(countdown.Handle()); }));
    EXPECT_EQ(fake.shellCalls.size(), 2u);
    EXPECT_EQ(ReadFile(powerFile).rfind("2 ExitWindowsEx", 0), 0u);
    EXPECT_EQ(DoneRecord(), "2026-12-12 Action1\r\n");
    const std::string log = ReadFile(logFile);
    EXPECT_NE(log.find("were started by its earlier countdown: they are not started again."),
              std::string::npos)
        << log;
}

// A run asked for now (VesperonCmd /run) opens its items and marks nothing: today's scheduled
// count still opens them, and the run does not skip them after that count opened them.
TEST_F(MainWindowTest, ARunNowOpensItsToDoItemsAndLeavesTheScheduledOccurrenceAlone) {
    WriteEventFile(
        "[Action1]\nBehavior=2\nStartTime=23:50:00\nCountDownTime=3\nToDoNum=2\n"
        "ToDo1=C:\\Tools\\backup.cmd\nToDo2=C:\\notes.txt\n");
    TfrmVesperonCenter& main = CreateForm();
    ASSERT_EQ(main.RunEventNow("Action1"), kDesktopCommandTaken);
    ASSERT_TRUE(RunLoopUntil([&] { return fake.shellCalls.size() == 2; }));
    EXPECT_EQ(DoneRecord(), "") << "the run marks nothing";
    ASSERT_TRUE(main.FrmCountdown);
    TFrmCountdown& countdown = *main.FrmCountdown;
    fake.now += EncodeTime(0, 0, 3, 0);
    ASSERT_TRUE(RunLoopUntil([&] { return !::IsWindowVisible(countdown.Handle()); }));

    AnnounceDueEvent("Action1");
    ASSERT_TRUE(RunLoopUntil([&] { return fake.shellCalls.size() == 4; }))
        << "the scheduled count opens its items too";
    EXPECT_EQ(DoneRecord(), "begun 2026-12-12 Action1\r\nopened 2026-12-12 Action1\r\n");
    fake.now += EncodeTime(0, 0, 3, 0);
    ASSERT_TRUE(RunLoopUntil([&] { return !::IsWindowVisible(countdown.Handle()); }));

    ASSERT_EQ(main.RunEventNow("Action1"), kDesktopCommandTaken);
    ASSERT_TRUE(RunLoopUntil([&] { return fake.shellCalls.size() == 6; }))
        << "a run after the scheduled count opens its items again";
    EXPECT_EQ(DoneRecord(), "2026-12-12 Action1\r\n");
}

// VesperonCmd's /run and /cancel from another thread, as from its process: each is answered by
// its deadline on the machine's tick (the fake's, which setting the clock does not move), and a
// command whose deadline has passed is left alone.
TEST_F(MainWindowTest, RunAndCancelOfVesperonCmdAreAnsweredByTheirDeadline) {
    // Passed even with the clock set back: no scan arms it, so no timer moves the tick meanwhile.
    WriteEventFile("[Action1]\nBehavior=2\nStartTime=21:00:00\nCountDownTime=30\n");
    TfrmVesperonCenter& main = CreateForm();
    const auto send = [&](const std::string& text) { return SendCommand(main.Handle(), text); };
    const std::uint64_t tick = fake.tickMs;
    fake.now -= 1 / 24.0;  // the clock set back an hour: a late command is still late
    EXPECT_EQ(send(DesktopCommandBy("Run", tick - 1, "Action1")), 0u);
    EXPECT_FALSE(main.FrmCountdown) << "a late run is left alone";
    EXPECT_EQ(send(DesktopCommandBy("Run", tick + 4000, "Action1")), kDesktopCommandTaken);
    ASSERT_TRUE(main.FrmCountdown);
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(main.FrmCountdown->Handle()) != 0; }));
    EXPECT_NE(ReadFile(logFile).find("Task [] is run now from the command line."),
              std::string::npos);
    EXPECT_EQ(send(DesktopCommandBy("Cancel", tick - 1)), 0u);
    EXPECT_TRUE(::IsWindowVisible(main.FrmCountdown->Handle())) << "a late cancel is left alone";
    EXPECT_EQ(send(DesktopCommandBy("Cancel", tick + 4000)), kDesktopCommandTaken);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(main.FrmCountdown->Handle()); }))
        << "the countdown is aborted";
    EXPECT_EQ(ReadFile(powerFile), "") << "nothing was carried out";
}

// While the window is shown: waits (up to 3 s) until the command's sender has its answer, then
// moves the machine's tick past the command's deadline.
std::atomic<bool> g_answered{false};
bool g_answeredBeforeShown = false;
HWND g_countdownWindow = nullptr;
std::function<void()> g_afterAnswer;
LRESULT CALLBACK WaitForTheAnswerOnShow(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->hwnd == g_countdownWindow &&
        message->message == WM_SHOWWINDOW && message->wParam) {
        for (int waited = 0; !g_answered && waited < 3000; waited += 5) ::Sleep(5);
        g_answeredBeforeShown = g_answered;
        if (g_afterAnswer) g_afterAnswer();
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// A /run is judged against its deadline once more once the event file is read (which may wait
// for a file another process holds), and answered before its countdown is shown: a deadline
// that passes after the answer changes nothing.
TEST_F(MainWindowTest, ARunIsAnsweredBeforeItIsCarriedOutAndLeftAloneOnceItsDeadlinePassed) {
    // Passed: no scan arms it, so no timer moves the tick meanwhile.
    WriteEventFile("[Action1]\nBehavior=2\nStartTime=21:00:00\nCountDownTime=30\n");
    TfrmVesperonCenter& main = CreateForm();
    g_answeredBeforeShown = false;
    // Held by another program for the run's first reads, whose pauses carry the tick past the
    // deadline. Held from here on only: nothing is read between the command's first look at its
    // deadline and the run's read, so it is the run's read that waits.
    const std::uint64_t deadline = fake.TickMs() + 100;
    fake.busyReads[eventFile] = 20;
    EXPECT_EQ(SendCommand(main.Handle(), DesktopCommandBy("Run", deadline, "Action1")), 0u);
    EXPECT_EQ(fake.busyReads[eventFile], 0) << "the run read the file, past its first look";
    EXPECT_GT(fake.TickMs(), deadline) << "the read waited past the deadline";
    EXPECT_FALSE(main.FrmCountdown && ::IsWindowVisible(main.FrmCountdown->Handle()))
        << "a run answered late is left alone";
    const std::string log = ReadFile(logFile);
    EXPECT_EQ(log.find("is run now from the command line"), std::string::npos);
    EXPECT_EQ(log.find("can't be run now from the command line"), std::string::npos)
        << "the file was read once it was let go";

    // The countdown's window exists by now (made for the run left alone, or here).
    ASSERT_FALSE(main.ShowCountdown("Action1", true, [] { return false; }));
    ASSERT_TRUE(main.FrmCountdown);
    g_countdownWindow = main.FrmCountdown->Handle();
    g_answered = false;
    g_afterAnswer = [&] { fake.tickMs += 2000; };
    HHOOK hook = ::SetWindowsHookExA(WH_CALLWNDPROC, WaitForTheAnswerOnShow, nullptr,
                                     ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const DWORD_PTR answer = SendCommand(
        main.Handle(), DesktopCommandBy("Run", fake.TickMs() + 1000, "Action1"), &g_answered);
    ::UnhookWindowsHookEx(hook);
    g_afterAnswer = nullptr;
    EXPECT_EQ(answer, kDesktopCommandTaken);
    EXPECT_TRUE(g_answeredBeforeShown) << "the sender had its answer before the countdown showed";
    EXPECT_TRUE(::IsWindowVisible(main.FrmCountdown->Handle()));
    EXPECT_NE(ReadFile(logFile).find("is run now from the command line"), std::string::npos);
    EXPECT_EQ(ReadFile(powerFile), "") << "nothing was carried out";
}

TEST_F(MainWindowTest, PostponeSetsAQuickTimerWhichDeletesItselfOnceCarriedOut) {
    const std::string daily =
        "[Action1]\r\nTitle=Backup\r\nBehavior=3\r\nStartTime=23:50:00\r\n"
        "CountDownTime=10\r\nToDoNum=1\r\nToDo1=C:\\none.cmd\r\n";
    WriteEventFile(daily);
    TfrmVesperonCenter& main = CreateForm();
    SendDueEvent("Action1");
    TFrmCountdown& countdown = *main.FrmCountdown;
    std::vector<std::string> created;
    // The main window would arm the new timer: a timer thread has no place on this fake clock.
    countdown.OnQuickTimersChanged = [&](const std::string& section) {
        created.push_back(section);
        main.LoadEventGrid();
    };
    ASSERT_TRUE(PumpUntil([&] { return countdown.Caption() == "Countdown Time Left: 10 s"; }));
    ASSERT_TRUE(::IsWindowEnabled(countdown.BitBtnPostpone.Handle()));
    EXPECT_EQ(countdown.ComboPostpone.Text(), "10 minutes");
    countdown.ComboPostpone.SetItemIndex(0);  // 5 minutes
    countdown.BitBtnPostpone.Click();
    EXPECT_FALSE(::IsWindowVisible(countdown.Handle()));
    fake.now += EncodeTime(0, 0, 20, 0);
    PumpUntil([] { return false; }, 0.8);
    EXPECT_EQ(ReadFile(powerFile), "");
    EXPECT_NE(ReadFile(logFile).find("operator has postponed the shutdown action by 5 minutes."),
              std::string::npos);
    ASSERT_EQ(created, std::vector<std::string>{"Action2"});
    const std::string withTimer = ReadFile(eventFile);
    EXPECT_EQ(withTimer.compare(0, daily.size(), daily), 0) << "the user's event stays";
    TIniFile file(eventFile);
    EXPECT_TRUE(IsQuickTimer(file, "Action2"));
    EXPECT_EQ(file.ReadInteger("Action2", "Behavior", 0), 3);
    EXPECT_EQ(file.ReadInteger("Action2", "CountDownTime", 0), 10);
    EXPECT_EQ(file.ReadInteger("Action2", "ToDoNum", -1), 0)
        << "its ToDo items are not opened again";
    EXPECT_NEAR(QuickTimerRunAt(file, "Action2"),
                EncodeDate(2026, 12, 12) + EncodeTime(23, 55, 0, 0), 1.5 / 86400);
    ASSERT_EQ(main.Rows().size(), 2u);

    // The quick timer falls due: counted down, carried out, gone from the file and the grid.
    fake.now = QuickTimerRunAt(file, "Action2");
    SendDueEvent("Action2");
    ASSERT_TRUE(PumpUntil([&] { return countdown.Caption() == "Countdown Time Left: 10 s"; }));
    EXPECT_EQ(countdown.EventRecord.strFLDTitle, "Quick timer: Reboot Safely");
    fake.now += EncodeTime(0, 0, 10, 0);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(countdown.Handle()); }));
    EXPECT_EQ(ReadFile(powerFile).rfind("3 ExitWindowsEx", 0), 0u);
    EXPECT_EQ(ReadFile(eventFile), daily);
    EXPECT_EQ(main.Rows().size(), 1u);
}

TEST_F(MainWindowTest, AnEventThatCanNotBeReadIsLoggedAndNotCarriedOut) {
    WriteEventFile("[Action1]\nBehavior=2\nPassword=not hex\n");
    TfrmVesperonCenter& main = CreateForm();
    SendDueEvent("Action1");
    TFrmCountdown& countdown = *main.FrmCountdown;
    EXPECT_FALSE(::IsWindowVisible(countdown.Handle()));
    fake.now += EncodeTime(0, 0, 5, 0);
    PumpUntil([] { return false; }, 0.8);
    EXPECT_EQ(ReadFile(powerFile), "");
    EXPECT_NE(ReadFile(logFile).find("Action1 could not be read"), std::string::npos);
}

// The two events the window shows in the tests of a changed file, the change another hand makes
// to it, and what is logged when the change can't be read.
const char kTwoEvents[] =
    "[Action1]\nTitle=Backup\nStartTime=23:55:00\n"
    "[Action2]\nTitle=Night\nStartTime=23:58:00\n";
const char kFirstEventAlone[] = "[Action1]\nTitle=Backup\nStartTime=23:55:00\n";
const char kUnreadableChange[] = "The changed event file can't be read (";

// The watch on the event file reads another hand's change within a second; a changed file that
// can't be read leaves the events shown and armed as they were, and is read once it can be.
TEST_F(MainWindowTest, AChangedEventFileThatCanNotBeReadYetIsReadOnceItCanBe) {
    WriteEventFile(kTwoEvents);
    TfrmVesperonCenter& main = CreateForm();
    ASSERT_EQ(main.StringGridMain.Count(), 2);
    fake.refusedReads.insert(eventFile);
    WriteEventFile(kFirstEventAlone);  // another hand's change
    PumpUntil([] { return false; }, 2.5);
    EXPECT_EQ(main.StringGridMain.Count(), 2) << "what was read stays";
    ASSERT_TRUE(LoggedOnce(kUnreadableChange));
    fake.refusedReads.clear();
    ASSERT_TRUE(PumpUntil([&] { return main.StringGridMain.Count() == 1; }))
        << "read again once it can be, with no new change";
}

// Another process holds the changed event file without read sharing: the window's tick tries it
// once a second without waiting (the fake's pauses move its clock, so a wait shows), and reads it
// once it is let go. The cost of a reload on a held file is printed, waited for and tried once.
TEST_F(MainWindowTest, AHeldEventFileDoesNotHoldTheWindowUpEachSecond) {
    WriteEventFile(kTwoEvents);
    TfrmVesperonCenter& main = CreateForm();
    ASSERT_EQ(main.StringGridMain.Count(), 2);
    // The first tick's scan of the day is done before the file is held (it would wait for it).
    ASSERT_TRUE(PumpUntil([&] { return DateOf(LastScanDate) == DateOf(fake.now); }));
    WriteEventFile(kFirstEventAlone);  // another hand's change
    HANDLE held = ::CreateFileA(eventFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Held on one tick only (another program's replace under way): not said.
    EXPECT_FALSE(main.ReloadEvents(false));
    EXPECT_EQ(ReadFile(logFile).find(kUnreadableChange), std::string::npos);
    const TDateTime before = fake.now;
    PumpUntil([] { return false; }, 2.5);
    EXPECT_EQ(main.StringGridMain.Count(), 2) << "what was read stays";
    EXPECT_EQ(fake.now, before) << "the ticks waited for the held file: "
                                << (fake.now - before) * 86400000.0 << " ms";
    ASSERT_TRUE(LoggedOnce(kUnreadableChange));

    fake.realPauses = true;
    for (const bool wait : {true, false}) {
        LARGE_INTEGER frequency, start, end;
        ::QueryPerformanceFrequency(&frequency);
        ::QueryPerformanceCounter(&start);
        EXPECT_FALSE(main.ReloadEvents(wait));
        ::QueryPerformanceCounter(&end);
        std::printf("reload of a held event file, %s: %.1f ms\n",
                    wait ? "waited for (before: each tick)" : "tried once (the tick now)",
                    (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
    }
    fake.realPauses = false;

    ::CloseHandle(held);
    ASSERT_TRUE(PumpUntil([&] { return main.StringGridMain.Count() == 1; }))
        << "read once it is let go, with no new change";
}

// Closes whatever dialog this thread shows by then (a test that fails must not hang on it).
bool g_dialogClosed = false;
void CALLBACK CloseOpenDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = ::GetActiveWindow();
    if (!dialog) return;
    g_dialogClosed = true;
    ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

// An account that may read the events but not record what was done of them leaves them to the
// service while it runs: the windows the service looks for are marked, the program lets go of the
// mutex and says why once, and New, Edit and Delete refuse, writing nothing. Without the service
// it carries the events out unrecorded; with the rights back it records them again.
TEST_F(MainWindowTest, AnAccountThatMayNotRecordWhatWasDoneLeavesTheEventsToTheService) {
    const std::string events = "[Action1]\nTitle=Night\nBehavior=6\nStartTime=22:30:00\n";
    WriteEventFile(events);
    fake.unreplaceableFiles = {eventFile, eventFile + ".done"};
    fake.namedMutexes.insert(kDesktopRunningMutexName);  // as another claim would leave it
    TfrmVesperonCenter& main = CreateForm();
    os::Os& system = os::System();
    EXPECT_EQ(system.FindUnmarkedTopLevelWindow("Vesperon", kStandsAsideProperty), 0u)
        << "the main window and the application window are both marked";
    EXPECT_TRUE(::GetPropA(main.Handle(), kStandsAsideProperty));
    EXPECT_EQ(fake.namedMutexes.count(kDesktopRunningMutexName), 0u);
    EXPECT_STREQ(main.TrayIcon->IconData().szTip,
                 "This account may not change the events: the service runs them.");
    PumpUntil([] { return false; }, 1.5);  // the date timer asks again: nothing more is said
    const std::string line = "This account may not change the shutdown events in " + eventFile;
    std::string log = ReadFile(logFile);
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;

    const std::string refused =
        "Only the account that installed Vesperon and administrators may change the shutdown "
        "events.\rNothing was changed.";
    main.ActionNewActionExecute();
    main.SelectSection("Action1");
    g_dialogClosed = false;
    const UINT_PTR closer = ::SetTimer(nullptr, 0, 2000, CloseOpenDialog);
    main.ActionEditActionExecute();
    ::KillTimer(nullptr, closer);
    EXPECT_FALSE(g_dialogClosed) << "the editor opened";
    main.ActionDelActionExecute();
    ASSERT_EQ(fake.messageBoxes.size(), 3u);
    for (const auto& box : fake.messageBoxes) EXPECT_EQ(box.text, refused);
    EXPECT_EQ(ReadFile(eventFile), events);
    EXPECT_EQ(main.StringGridMain.Count(), 1);

    const auto marked = [&] { return ::GetPropA(main.Handle(), kStandsAsideProperty) != nullptr; };
    fake.serviceRunning = false;
    ASSERT_TRUE(PumpUntil([&] { return !marked(); })) << "carries without the service";
    EXPECT_EQ(fake.namedMutexes.count(kDesktopRunningMutexName), 1u);
    EXPECT_NE(ReadFile(logFile).find("the Vesperon service is not running: Vesperon carries them "
                                     "out without that record."),
              std::string::npos);
    EXPECT_STRNE(main.TrayIcon->IconData().szTip,
                 "This account may not change the events: the service runs them.");
    fake.serviceRunning = true;
    ASSERT_TRUE(PumpUntil(marked)) << "the service runs again";
    EXPECT_EQ(fake.namedMutexes.count(kDesktopRunningMutexName), 0u);

    fake.unreplaceableFiles.clear();
    fake.now += EncodeTime(0, 0, 10, 0);  // the rights are asked again ten seconds on
    ASSERT_TRUE(PumpUntil([&] { return !::GetPropA(main.Handle(), kStandsAsideProperty); }));
    EXPECT_EQ(fake.namedMutexes.count(kDesktopRunningMutexName), 1u);
    EXPECT_NE(ReadFile(logFile).find("This account reads the shutdown events in " + eventFile),
              std::string::npos);
}

// A service that stops while this account stands aside leaves the events to the program at the
// next tick: one due seconds later is carried out, not found passed by a later re-check.
TEST_F(MainWindowTest, AnEventDueJustAfterTheServiceStopsIsCarriedOut) {
    WriteEventFile(
        "[Action1]\nTitle=Soon\nBehavior=0\nStartTime=23:50:05\nCountDownTime=30\n"
        "RPRecurrenceType=0\nRPInterval=1\nRPStartDate=12/1/2026\n");
    fake.unreplaceableFiles = {eventFile + ".done"};
    TfrmVesperonCenter& main = CreateForm();
    ASSERT_TRUE(::GetPropA(main.Handle(), kStandsAsideProperty)) << "the service carries them";
    EXPECT_TRUE(TimerThreadSections().empty());
    fake.serviceRunning = false;
    fake.now += EncodeTime(0, 0, 2, 0);  // the rights themselves are not asked again yet
    // The timer thread begins the occurrence's count and announces it (this fake delivers no
    // announcement to the window).
    ASSERT_TRUE(PumpUntil([&] {
        return ReadFile(logFile).find("The conditions of Task Soon are satisfied now!") !=
               std::string::npos;
    })) << ReadFile(logFile);
    EXPECT_EQ(CountingSections(DateOf(fake.now)), std::vector<std::string>{"Action1"});
    EXPECT_FALSE(::GetPropA(main.Handle(), kStandsAsideProperty));
}

// Postpone ends the count only once the postponed timer is in the event file: when it can't be
// written the dialog says so, with no message box over the count, and leaves Abort or letting it
// run; an account that may not change the events is offered no Postpone at all.
TEST_F(MainWindowTest, APostponeThatCanNotBeWrittenLosesNothing) {
    const std::string daily =
        "[Action1]\r\nTitle=Backup\r\nBehavior=3\r\nStartTime=23:50:00\r\nCountDownTime=10\r\n";
    WriteEventFile(daily);
    TfrmVesperonCenter& main = CreateForm();
    AnnounceDueEvent("Action1");
    TFrmCountdown& countdown = *main.FrmCountdown;
    const auto label = [&] {
        char text[512] = {};
        ::GetDlgItemTextA(countdown.Handle(), IDC_Label1, text, sizeof text);
        return std::string(text);
    };
    ASSERT_TRUE(PumpUntil([&] { return countdown.Caption() == "Countdown Time Left: 10 s"; }));
    const std::string usualLabel = label();
    ASSERT_TRUE(::IsWindowEnabled(countdown.BitBtnPostpone.Handle()));
    fake.refusedReads.insert(eventFile);  // the file can't be read any more
    countdown.BitBtnPostpone.Click();
    EXPECT_TRUE(countdown.Counting());
    EXPECT_TRUE(::IsWindowVisible(countdown.Handle()));
    EXPECT_TRUE(fake.messageBoxes.empty()) << "nothing covers the count";
    EXPECT_EQ(label(), kPostponeFailedText);
    EXPECT_NE(countdown.MemoHistory.Text().find(
                  "The shutdown action can't be postponed: the countdown goes on."),
              std::string::npos);
    EXPECT_TRUE(::IsWindowEnabled(countdown.BitBtnAbort.Handle()));
    EXPECT_FALSE(::IsWindowEnabled(countdown.BitBtnPostpone.Handle()));
    EXPECT_FALSE(::IsWindowEnabled(countdown.ComboPostpone.Handle()));
    EXPECT_NE(ReadFile(logFile).find(
                  "The postponed task [Backup] can't be set: Fail to read file " + eventFile),
              std::string::npos);
    EXPECT_EQ(DoneRecord(), "begun 2026-12-12 Action1\r\n");
    EXPECT_EQ(ReadFile(eventFile), daily);

    fake.now += EncodeTime(0, 0, 10, 0);  // the user lets it run
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(countdown.Handle()); }));
    EXPECT_EQ(ReadFile(powerFile).rfind("3 ExitWindowsEx", 0), 0u) << ReadFile(powerFile);
    EXPECT_EQ(ReadFile(powerFile).find('\n'), ReadFile(powerFile).size() - 1) << "one request";
    EXPECT_EQ(DoneRecord(), "2026-12-12 Action1\r\n");
    EXPECT_EQ(ReadFile(logFile).find("has postponed"), std::string::npos);

    fake.refusedReads.clear();
    fake.unreplaceableFiles = {eventFile};  // may not change the events, may record them
    ::DeleteFileA((eventFile + ".done").c_str());
    AnnounceDueEvent("Action1");
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(countdown.Handle()); }));
    EXPECT_EQ(label(), usualLabel) << "the next count starts afresh";
    EXPECT_TRUE(::IsWindowEnabled(countdown.BitBtnAbort.Handle()));
    EXPECT_FALSE(::IsWindowEnabled(countdown.BitBtnPostpone.Handle()));
    EXPECT_FALSE(::IsWindowEnabled(countdown.ComboPostpone.Handle()));
}

// An occurrence the other program carried out during the count is not taken again by a
// postponed timer: none is written when it was done before the click, and the one written is
// deleted when it was done meanwhile.
TEST_F(MainWindowTest, APostponeOfAnOccurrenceCarriedOutMeanwhileSetsNoTimer) {
    const std::string daily =
        "[Action1]\r\nTitle=Backup\r\nBehavior=3\r\nStartTime=23:50:00\r\nCountDownTime=10\r\n";
    struct Case {
        const char* name;
        bool doneBeforeClick;
    };
    for (const Case c : {Case{"done before the click", true}, Case{"done meanwhile", false}}) {
        SCOPED_TRACE(c.name);
        WriteEventFile(daily);
        ::DeleteFileA((eventFile + ".done").c_str());
        ::DeleteFileA(logFile.c_str());
        TfrmVesperonCenter& main = CreateForm();
        AnnounceDueEvent("Action1");
        TFrmCountdown& countdown = *main.FrmCountdown;
        std::vector<std::string> created;
        countdown.OnQuickTimersChanged = [&](const std::string& section) {
            created.push_back(section);
        };
        ASSERT_TRUE(PumpUntil([&] { return countdown.Caption() == "Countdown Time Left: 10 s"; }));
        const auto otherProgramCarriesItOut = [&] {
            std::ofstream(eventFile + ".done", std::ios::binary) << "2026-12-12 Action1\r\n";
        };
        bool timerWritten = false;
        if (c.doneBeforeClick)
            otherProgramCarriesItOut();
        else
            fake.afterReplace = [&](const std::string& target) {
                if (target != eventFile || timerWritten) return;
                timerWritten = true;
                otherProgramCarriesItOut();
            };
        countdown.BitBtnPostpone.Click();
        fake.afterReplace = nullptr;
        EXPECT_EQ(timerWritten, !c.doneBeforeClick);
        EXPECT_FALSE(countdown.Counting());
        EXPECT_FALSE(::IsWindowVisible(countdown.Handle()));
        EXPECT_EQ(ReadFile(eventFile), daily) << "no timer left";
        EXPECT_EQ(created, std::vector<std::string>{""});
        EXPECT_EQ(DoneRecord(), "2026-12-12 Action1\r\n");
        const std::string log = ReadFile(logFile);
        EXPECT_NE(log.find("The shutdown event Action1 was carried out for "), std::string::npos)
            << log;
        EXPECT_EQ(log.find("has postponed"), std::string::npos);
        fake.now += EncodeTime(0, 15, 0, 0);
        PumpUntil([] { return false; }, 0.8);
        EXPECT_EQ(ReadFile(powerFile), "");
        form.reset();
        fake.now = EncodeDate(2026, 12, 12) + EncodeTime(23, 50, 0, 0);
    }
}

// Presses OK in whatever dialog this thread shows by then.
void CALLBACK PressOkInOpenDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = ::GetActiveWindow();
    if (!dialog) return;
    g_dialogClosed = true;
    ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

// A program that stands aside for the service (here: its account can't read the events) writes
// a quick timer for the service and arms no timer thread of its own; the dialog offers the
// action used last, kept in the registry. An account that may not change the events is told so
// before any dialog opens.
TEST_F(MainWindowTest, AQuickTimerOfAProgramThatStandsAsideIsLeftToTheService) {
    const std::string events = "[Action1]\r\nTitle=Night\r\nBehavior=6\r\nStartTime=22:30:00\r\n";
    WriteEventFile(events);
    fake.unreadableFiles = {eventFile};
    fake.now = EncodeDate(2026, 12, 12) + EncodeTime(20, 0, 0, 0);  // the timer falls today
    SaveQuickTimerBehavior(sbHibernate);  // chosen in an earlier run of the program
    TfrmVesperonCenter& main = CreateForm();
    ASSERT_FALSE(main.ScheduleAccess().Carries());
    g_dialogClosed = false;
    UINT_PTR presser = ::SetTimer(nullptr, 0, 500, PressOkInOpenDialog);
    main.ActionQuickTimerExecute();
    ::KillTimer(nullptr, presser);
    ASSERT_TRUE(g_dialogClosed);
    TIniFile file(eventFile);
    ASSERT_TRUE(IsQuickTimer(file, "Action2"));
    EXPECT_EQ(file.ReadInteger("Action2", "Behavior", 0), sbHibernate);
    EXPECT_NEAR(QuickTimerRunAt(file, "Action2"), fake.now + EncodeTime(0, 30, 0, 0), 1.5 / 86400);
    EXPECT_TRUE(TimerThreadSections().empty()) << "the service carries it out";
    EXPECT_STREQ(main.TrayIcon->IconData().szTip,
                 "This account can't read the events: the service runs them.");

    const std::string withTimer = ReadFile(eventFile);
    fake.unreplaceableFiles = {eventFile};
    g_dialogClosed = false;
    presser = ::SetTimer(nullptr, 0, 500, PressOkInOpenDialog);
    main.ActionQuickTimerExecute();
    ::KillTimer(nullptr, presser);
    EXPECT_FALSE(g_dialogClosed) << "no dialog opened";
    ASSERT_EQ(fake.messageBoxes.size(), 1u);
    EXPECT_EQ(fake.messageBoxes[0].text,
              "Only the account that installed Vesperon and administrators may change the "
              "shutdown events.\rNothing was changed.");
    EXPECT_EQ(ReadFile(eventFile), withTimer);
}

// A program that runs for weeks: the countdown's history box keeps its latest lines.
TEST_F(MainWindowTest, TheHistoryBoxKeepsTheLatestLinesPastItsLimit) {
    WriteEventFile("[Action1]\nTitle=Soon\nBehavior=0\nStartTime=23:50:03\nCountDownTime=3\n");
    TfrmVesperonCenter& main = CreateForm();
    SendDueEvent("Action1");
    ASSERT_TRUE(main.FrmCountdown);
    forms::TMemo& history = main.FrmCountdown->MemoHistory;
    const std::size_t limit =
        static_cast<std::size_t>(::SendMessageA(history.Handle(), EM_GETLIMITTEXT, 0, 0));
    for (int count = 1; count <= 1000; ++count)
        history.AddLine("12/12/2026 11:50:03 PM Computer will Do Nothing after 3 s, count " +
                        std::to_string(count));
    const std::vector<std::string> lines = history.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "12/12/2026 11:50:03 PM Computer will Do Nothing after 3 s, count 1000");
    EXPECT_NE(lines.front().find("Computer will"), std::string::npos) << "whole lines only";
    EXPECT_LE(history.Text().size(), limit);
    EXPECT_GT(history.Text().size(), limit - 200) << "only as many lines go as must";
}

// A "Debug Server" window that never answers holds neither the save of an Edit of an armed event
// nor the program's end up for much more than one line's limit (half a second): after one line
// has waited out its limit, the viewer is left alone for five seconds of the clock. The times are
// printed; what is checked is how many lines waited.
TEST_F(MainWindowTest, AViewerThatNeverAnswersHoldsNeitherAnEditNorTheEndUp) {
    std::string events;
    for (int i = 1; i <= 2; ++i)
        events += "[Action" + std::to_string(i) + "]\nTitle=Night " + std::to_string(i) +
                  "\nBehavior=6\nStartTime=23:00:00\nRPRecurrenceType=0\nRPInterval=1\n"
                  "RPStartDate=12/1/2026\n";
    WriteEventFile(events);
    // Two threads pause a second each: the clock moves two seconds a second, from 8 o'clock (so
    // the viewer is left alone for about two and a half seconds at a time).
    fake.now = EncodeDate(2026, 12, 12) + EncodeTime(8, 0, 0, 0);
    fake.realPauses = true;
    TfrmVesperonCenter& main = CreateForm();
    ASSERT_TRUE(PumpUntil([] { return TimerThreadSections().size() == 2; }, 15))
        << ReadFile(logFile);
    const auto WriteTime = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExA(eventFile.c_str(), GetFileExInfoStandard, &data);
        return (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) |
               data.ftLastWriteTime.dwLowDateTime;
    };
    // An Edit saved with OK, in real milliseconds; the event stays armed.
    const auto editAndSave = [&] {
        main.SelectSection("Action1");
        g_dialogClosed = false;
        const ULONGLONG saved = WriteTime();
        const DWORD start = ::GetTickCount();
        const UINT_PTR presser = ::SetTimer(nullptr, 0, 300, PressOkInOpenDialog);
        main.ActionEditActionExecute();
        ::KillTimer(nullptr, presser);
        const DWORD took = ::GetTickCount() - start;
        EXPECT_TRUE(g_dialogClosed);
        EXPECT_NE(WriteTime(), saved) << "saved";
        const std::vector<std::string> armed = TimerThreadSections();
        EXPECT_NE(std::find(armed.begin(), armed.end(), "Action1"), armed.end());
        return took;
    };
    const DWORD alone = editAndSave();

    UnansweringViewer viewer;
    ASSERT_TRUE(viewer.Handle());
    fake.realTraceViewer = true;
    const DWORD withViewer = editAndSave();
    const int editSends = fake.traceViewerSends, editWaits = fake.traceViewerSendsFailed;
    const DWORD endStart = ::GetTickCount();
    form.reset();
    EXPECT_TRUE(EndTimerThreads(10000));
    const DWORD end = ::GetTickCount() - endStart;
    const int endSends = fake.traceViewerSends - editSends,
              endWaits = fake.traceViewerSendsFailed - editWaits;
    std::printf(
        "Edit and save (300 ms of it the dialog's wait): %lu ms alone, %lu ms with a viewer that "
        "never answers (%d lines sent, %d waited out); then the end: %lu ms (%d sent, %d waited "
        "out; the fake's pauses of a second are not cut short)\n",
        static_cast<unsigned long>(alone), static_cast<unsigned long>(withViewer), editSends,
        editWaits, static_cast<unsigned long>(end), endSends, endWaits);
    EXPECT_GE(editSends, 1) << "the viewer was found";
    EXPECT_LE(editWaits, 2);
    EXPECT_LE(endWaits, 2);
}

TEST_F(MainWindowTest, TheIconComesBackWhenTheTaskbarIsCreatedAgain) {
    TfrmVesperonCenter& main = CreateForm();
    NOTIFYICONDATAA gone = main.TrayIcon->IconData();
    ASSERT_TRUE(::Shell_NotifyIconA(NIM_DELETE, &gone));  // as a restarted taskbar forgets it
    ::SendMessageA(main.Handle(), ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    NOTIFYICONDATAA probe = main.TrayIcon->IconData();
    probe.uFlags = NIF_TIP;
    EXPECT_TRUE(::Shell_NotifyIconA(NIM_MODIFY, &probe));
}

TEST(FormsLayer, AnExceptionInAHandlerIsReportedAndTheWindowGoesOn) {
    ASSERT_TRUE(forms::Application().Initialize());
    std::string reported;
    forms::SetExceptionHandler([&](const std::exception& e) { reported = e.what(); });
    forms::TWindow window;
    int calls = 0;
    window.OnMessage(WM_USER + 1, [&](forms::TMessage&) -> LRESULT {
        ++calls;
        throw std::runtime_error("Password is not a valid hexadecimal value");
    });
    forms::TWindowSetup setup;
    setup.ClassName = "VesperonTestHost";
    ASSERT_TRUE(window.Create(setup));
    ::SendMessageA(window.Handle(), WM_USER + 1, 0, 0);
    EXPECT_EQ(reported, "Password is not a valid hexadecimal value");
    ::SendMessageA(window.Handle(), WM_USER + 1, 0, 0);
    EXPECT_EQ(calls, 2);
    forms::SetExceptionHandler(nullptr);
}

TEST(CrashHandler, AnUnhandledCrashWritesAMinidumpAndALogLine) {
    std::string self = os::System().ProgramFilePath();
    std::string dir = self.substr(0, self.find_last_of('\\'));
    std::string logDir = dir + "\\Log";
    ::CreateDirectoryA(logDir.c_str(), nullptr);
    std::string logFile = logDir + "\\crash_helper.exe.log";
    ::DeleteFileA(logFile.c_str());
    // Files already bearing the names of the next seconds' dumps (anyone may add files to the
    // folder) are left alone: the dump takes another name.
    std::vector<std::string> planted;
    FILETIME startTime;
    ::GetSystemTimeAsFileTime(&startTime);
    for (int second = 0; second < 10; ++second) {
        ULARGE_INTEGER t{{startTime.dwLowDateTime, startTime.dwHighDateTime}};
        t.QuadPart += 10000000ull * static_cast<unsigned>(second);
        FILETIME utc{t.LowPart, t.HighPart}, local;
        SYSTEMTIME st;
        ::FileTimeToLocalFileTime(&utc, &local);
        ::FileTimeToSystemTime(&local, &st);
        char name[64];
        std::snprintf(name, sizeof name, "\\crash_helper.exe-%04u%02u%02u-%02u%02u%02u.dmp",
                      st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
        planted.push_back(logDir + name);
        std::ofstream(planted.back(), std::ios::binary) << "kept";
    }
    std::string command = "\"" + dir + "\\crash_helper.exe\"";
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &si, &pi));
    ASSERT_EQ(::WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    EXPECT_EQ(code, 0xC0000005u);
    std::string log = ReadFile(logFile);
    EXPECT_NE(log.find("crash_helper.exe stopped on an unhandled exception 0xC0000005"),
              std::string::npos)
        << log;
    size_t at = log.find("a minidump was written to ");
    ASSERT_NE(at, std::string::npos) << log;
    std::string dump = log.substr(at + 26);
    dump = dump.substr(0, dump.find_first_of("\r\n"));
    WIN32_FILE_ATTRIBUTE_DATA info{};
    ASSERT_TRUE(::GetFileAttributesExA(dump.c_str(), GetFileExInfoStandard, &info)) << dump;
    EXPECT_GT(info.nFileSizeLow, 0u);
    for (const std::string& file : planted) {
        EXPECT_NE(dump, file);
        EXPECT_EQ(ReadFile(file), "kept") << file;
        ::DeleteFileA(file.c_str());
    }
    ::DeleteFileA(dump.c_str());
    ::DeleteFileA(logFile.c_str());
}

}  // namespace
