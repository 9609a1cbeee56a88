// The event editor's recurrence page as a real child dialog in a plain window: clicks, keys and
// the keys it saves.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/CommUnit.h"
#include "desktop/RecurrencePageRes.h"
#include "desktop/RecurrencePageWin32.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/forms/Application.h"
#include "platform/forms/Window.h"

namespace {

// The dialog a control sits in, for the keyboard navigation of dialogs; null for others.
HWND DialogOf(HWND control) {
    HWND parent = control ? ::GetParent(control) : nullptr;
    char name[16] = "";
    if (parent) ::GetClassNameA(parent, name, sizeof name);
    return std::string(name) == "#32770" ? parent : nullptr;
}

// Handles what is waiting in this thread's queue, for about Ms milliseconds, with the keyboard
// navigation of dialogs (Tab, mnemonics) as the program's message loop has it.
void Pump(int ms = 100) {
    const DWORD end = ::GetTickCount() + ms;
    do {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            HWND dialog = DialogOf(msg.hwnd);
            if (dialog && ::IsDialogMessageA(dialog, &msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(10);
    } while (static_cast<LONG>(end - ::GetTickCount()) > 0);
}

void SendMouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof input);
}

// A real left click at a point of a window (its client coordinates).
void ClickAt(HWND window, int x, int y) {
    POINT at{x, y};
    ::ClientToScreen(window, &at);
    ::SetCursorPos(at.x, at.y);
    Pump(50);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    Pump(50);
    SendMouse(MOUSEEVENTF_LEFTUP);
    Pump(150);
}

void ClickCentre(HWND window) {
    RECT r;
    ::GetClientRect(window, &r);
    ClickAt(window, r.right / 2, r.bottom / 2);
}

// A key pressed and released, with Alt held down when asked.
void PressKey(WORD key, bool alt = false) {
    INPUT input[4] = {};
    int n = 0;
    auto add = [&](WORD vk, DWORD flags) {
        input[n].type = INPUT_KEYBOARD;
        input[n].ki.wVk = vk;
        input[n++].ki.dwFlags = flags;
    };
    if (alt) add(VK_MENU, 0);
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    if (alt) add(VK_MENU, KEYEVENTF_KEYUP);
    ::SendInput(n, input, sizeof input[0]);
    Pump(150);
}

// A click as the button takes it from the mouse (BM_CLICK): it gets the focus, then the click.
void ClickButton(HWND button) {
    ::SendMessageA(button, BM_CLICK, 0, 0);
    Pump();
}

bool Shows(HWND control) {
    return ::IsWindowVisible(control) != FALSE;
}

// A plain window holding the page, as the editor's "Control PC" page does.
class RecurrencePageWin32 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { forms::Application().Initialize(); }

    void SetUp() override {
        forms::TWindowSetup setup;
        setup.Caption = "Recurrence page";
        setup.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
        ASSERT_TRUE(host.Create(setup));
        ASSERT_TRUE(page.Create(host.Handle(), RECT{8, 8, 0, 0}));
        RECT pageRect;
        ::GetWindowRect(page.Handle(), &pageRect);
        RECT frame{0, 0, pageRect.right - pageRect.left + 16, pageRect.bottom - pageRect.top + 16};
        ::AdjustWindowRectEx(&frame, setup.Style, FALSE, 0);
        ::SetWindowPos(host.Handle(), nullptr, 40, 40, frame.right - frame.left,
                       frame.bottom - frame.top, SWP_NOZORDER);
        ::ShowWindow(host.Handle(), SW_SHOW);
        ::SetForegroundWindow(host.Handle());
        page.SetDateDefaults(Date());
        Pump();
    }

    // The page's keys, saved into an empty section, as "key=value" lines separated by blanks.
    std::string Saved() {
        TIniFile ini;
        page.SaveEvent(ini, "Action1");
        std::string text;
        for (const std::string& line : ini.ReadSectionValues("Action1"))
            text += (text.empty() ? "" : " ") + line;
        return text;
    }

    void Load(const std::string& keys) {
        TIniFile ini;
        ini.SetText("[Action1]\r\n" + keys);
        page.LoadEvent(ini, "Action1");
        Pump();
    }

    HWND Item(int id) { return page.Item(id); }
    bool Checked(int id) { return ::SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

    forms::TWindow host;
    TRecurrencePage page;
};

TEST_F(RecurrencePageWin32, ANewEventSavesTheDailyPatternFromToday) {
    const std::string today = DateToStr(Date());
    EXPECT_TRUE(Checked(IDC_RadioButtonDaily));
    EXPECT_TRUE(Checked(IDC_RadioButtonDailyEveryDays));
    EXPECT_TRUE(Checked(IDC_RadioButtonNoEndDate));
    EXPECT_TRUE(Shows(Item(IDC_SpinEditDailyDay)));
    EXPECT_FALSE(Shows(Item(IDC_SpinEditWeeklyTaskInterval)));
    EXPECT_EQ(Saved(), "RPStartDate=" + today + " RPEndDate=" + today +
                           " RPEndType=0 RPRecurrenceType=0 RPInterval=1 RPDayOfWeekMask=" +
                           std::to_string(GetTodayWeekMask()));
    // Today's weekday box alone is checked, on the weekly page.
    for (int day = 1; day <= 7; ++day)
        EXPECT_EQ(Checked(IDC_CheckBoxWeeklySunday + day - 1), day == DayOfWeek(Date())) << day;
}

TEST_F(RecurrencePageWin32, OnceHidesTheRangeAndDailyShowsItWithIntervalOne) {
    // A click on the pattern already chosen changes nothing.
    page.SpinEditDailyDay.SetValue(5);
    ClickButton(page.RadioButtonDaily.Handle());
    EXPECT_EQ(page.SpinEditDailyDay.Text(), "5");

    ClickButton(page.RadioButtonOnce.Handle());
    Pump();
    EXPECT_TRUE(Checked(IDC_RadioButtonOnce));
    EXPECT_FALSE(Checked(IDC_RadioButtonDaily));
    EXPECT_FALSE(Shows(Item(IDC_GroupBoxRange)));
    EXPECT_FALSE(Shows(Item(IDC_DateTimePickerPatternStartDate)));
    EXPECT_TRUE(Shows(Item(IDC_DateTimePickerOnce)));

    ClickCentre(Item(IDC_RadioButtonDaily));  // by the mouse
    EXPECT_TRUE(Checked(IDC_RadioButtonDaily));
    EXPECT_TRUE(Shows(Item(IDC_GroupBoxRange)));
    EXPECT_TRUE(Shows(Item(IDC_DateTimePickerPatternEndDate)));
    EXPECT_FALSE(Shows(Item(IDC_DateTimePickerOnce)));
    EXPECT_EQ(page.SpinEditDailyDay.Text(), "1");

    // A click the program makes (the focus elsewhere) selects the button and does no more: the
    // range stays, the daily page too.
    page.SpinEditDailyDay.SetFocus();
    ::SendMessageA(page.Handle(), WM_COMMAND, MAKEWPARAM(IDC_RadioButtonOnce, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Item(IDC_RadioButtonOnce)));
    EXPECT_TRUE(Checked(IDC_RadioButtonOnce));
    EXPECT_TRUE(Shows(Item(IDC_GroupBoxRange)));
    EXPECT_TRUE(Shows(Item(IDC_SpinEditDailyDay)));
}

TEST_F(RecurrencePageWin32, ALinesControlsSelectItsLine) {
    ClickButton(page.RadioButtonMonthly.Handle());
    Pump();
    ASSERT_TRUE(Shows(Item(IDC_SpinEditMonthlyMonth2)));
    EXPECT_TRUE(Checked(IDC_RadioButtonMonthlyDay));

    ClickCentre(Item(IDC_SpinEditMonthlyMonth2));  // the "of every" box of the nth line
    EXPECT_TRUE(Checked(IDC_RadioButtonMonthlyNth));
    EXPECT_FALSE(Checked(IDC_RadioButtonMonthlyDay));

    // The up arrow of the day box: the day goes up and its line is selected.
    const int day = page.SpinEditMonthlyDayNum1.Value();
    HWND upDown = page.SpinEditMonthlyDayNum1.UpDown();
    RECT r;
    ::GetClientRect(upDown, &r);
    ClickAt(upDown, r.right / 2, r.bottom / 4);
    EXPECT_TRUE(Checked(IDC_RadioButtonMonthlyDay));
    EXPECT_FALSE(Checked(IDC_RadioButtonMonthlyNth));
    EXPECT_EQ(page.SpinEditMonthlyDayNum1.Value(), day < 31 ? day + 1 : 31);

    // Picking an item of a list selects its line.
    ClickButton(page.RadioButtonYearly.Handle());
    Pump();
    EXPECT_TRUE(Checked(IDC_RadioButtonYearlyEvery));
    page.ComboBoxYearlyWeekMask.SetFocus();
    PressKey(VK_DOWN);
    EXPECT_TRUE(Checked(IDC_RadioButtonYearlyNth));
    EXPECT_EQ(page.ComboBoxYearlyWeekMask.ItemIndex(), 1);
    EXPECT_EQ(Saved().substr(Saved().find("RPRecurrenceType")),
              "RPRecurrenceType=6 RPInstance=0 RPDayOfWeekMask=62 RPMonthOfYear=0");
}

TEST_F(RecurrencePageWin32, TheUsersEndDateSelectsEndByALoadedOneDoesNot) {
    Load("RPStartDate=1/6/2027\r\nRPEndDate=3/4/2027\r\nRPEndType=0\r\nRPRecurrenceType=0\r\n");
    EXPECT_TRUE(Checked(IDC_RadioButtonNoEndDate));
    EXPECT_EQ(DateToStr(page.DateTimePickerPatternEndDate.DateTime()),
              DateToStr(EncodeDate(2027, 3, 4)));

    ClickCentre(Item(IDC_DateTimePickerPatternEndDate));
    PressKey(VK_ESCAPE);  // a click may open the calendar
    page.DateTimePickerPatternEndDate.SetFocus();
    PressKey(VK_UP);
    EXPECT_TRUE(Checked(IDC_RadioButtonEndDate));
    EXPECT_FALSE(Checked(IDC_RadioButtonNoEndDate));
    EXPECT_NE(page.DateTimePickerPatternEndDate.DateTime(), EncodeDate(2027, 3, 4));
    EXPECT_NE(Saved().find("RPEndType=2"), std::string::npos);
}

TEST_F(RecurrencePageWin32, AWeeklyPatternWithoutADayIsRefused) {
    ClickButton(page.RadioButtonWeekly.Handle());
    Pump();
    EXPECT_EQ(page.ValidateInput(), "");
    ClickCentre(Item(IDC_CheckBoxWeeklySunday + DayOfWeek(Date()) - 1));
    EXPECT_EQ(page.ValidateInput(), "At least one day should be checked.");
    // With the daily page showing, the boxes don't matter.
    ClickButton(page.RadioButtonDaily.Handle());
    Pump();
    EXPECT_EQ(page.ValidateInput(), "");
}

TEST_F(RecurrencePageWin32, LoadsEveryWeekdayAsDaily) {
    Load("RPStartDate=1/6/2027\r\nRPRecurrenceType=1\r\nRPInterval=0\r\nRPDayOfWeekMask=62\r\n");
    EXPECT_TRUE(Checked(IDC_RadioButtonDaily));
    EXPECT_TRUE(Checked(IDC_RadioButtonDailyEveryWeekday));
    EXPECT_FALSE(Checked(IDC_RadioButtonDailyEveryDays));
    EXPECT_TRUE(Shows(Item(IDC_RadioButtonDailyEveryWeekday)));
    EXPECT_FALSE(Shows(Item(IDC_CheckBoxWeeklyMonday)));
    EXPECT_EQ(page.SpinEditDailyDay.Text(), "1");

    Load("RPStartDate=1/6/2027\r\nRPRecurrenceType=7\r\nRPOnceDate=3/10/2027\r\n");
    EXPECT_TRUE(Checked(IDC_RadioButtonOnce));
    EXPECT_TRUE(Shows(Item(IDC_DateTimePickerOnce)));
    EXPECT_TRUE(Shows(Item(IDC_GroupBoxRange)));
    page.btnGetToday.Click();
    Pump();
    EXPECT_EQ(DateOf(page.DateTimePickerOnce.DateTime()), Date());
}

// Tab walks the page without choosing anything; a mnemonic chooses its button.
TEST_F(RecurrencePageWin32, TheKeyboard) {
    page.RadioButtonOnce.SetFocus();
    Pump();
    const std::string before = Saved();
    // Over the other patterns, the daily lines and the start date to "N&o end date".
    HWND noEndDate = page.RadioButtonNoEndDate.Handle();
    for (int i = 0; i < 20 && ::GetFocus() != noEndDate; ++i) PressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), noEndDate);
    EXPECT_EQ(Saved(), before);
    EXPECT_TRUE(Checked(IDC_RadioButtonDaily));

    PressKey('M', true);  // "&Monthly"
    EXPECT_TRUE(Checked(IDC_RadioButtonMonthly));
    EXPECT_TRUE(Shows(Item(IDC_SpinEditMonthlyDayNum1)));
    PressKey('E', true);  // "Th&e"
    EXPECT_TRUE(Checked(IDC_RadioButtonMonthlyNth));
}

TEST_F(RecurrencePageWin32, ListsShowTwelveItemsWithoutScrolling) {
    ClickButton(page.RadioButtonYearly.Handle());
    for (forms::TComboBox* list : {&page.ComboBoxYearlyMonthNum1, &page.ComboBoxYearlyWeekMask,
                                   &page.ComboBoxYearlyWeekNum}) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(::GetComboBoxInfo(list->Handle(), &info));
        ::SendMessageA(list->Handle(), CB_SHOWDROPDOWN, TRUE, 0);
        Pump();
        RECT r;
        ::GetClientRect(info.hwndList, &r);
        const int itemHeight =
            static_cast<int>(::SendMessageA(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
        EXPECT_GE(r.bottom, itemHeight * list->Count()) << list->Count() << " items";
        ::SendMessageA(list->Handle(), CB_SHOWDROPDOWN, FALSE, 0);
        Pump();
    }
    EXPECT_EQ(page.ComboBoxYearlyMonthNum1.Count(), 12);
}

// Not a test: shows the page for a screenshot (scripts/screenshots/recurrence.sh) with the
// pattern VESPERON_SHOT_PATTERN names, until the window is closed or a minute has passed.
TEST_F(RecurrencePageWin32, DISABLED_ShowForScreenshot) {
    const char* name = std::getenv("VESPERON_SHOT_PATTERN");
    const std::string pattern = name ? name : "Daily";
    const char* const names[] = {"Daily", "Weekly", "Monthly", "Yearly", "Once"};
    TRecurrencePageState state = page.State();
    for (int i = 0; i < 5; ++i)
        if (pattern == names[i]) state.Pattern = state.PageShowing = static_cast<TPatternPage>(i);
    state.MonthlyNth = state.YearlyNth = true;
    state.ComboBoxMonthlyWeekMask = state.ComboBoxYearlyWeekMask = 2;  // "Weekend day"
    state.ComboBoxMonthlyInstance = 4;                                 // "last"
    state.SpinEditMonthlyMonth2 = 2;
    state.CheckBoxWeekly = {true, false, true, false, false, true, true};
    state.EndBy = true;
    state.DateTimePickerPatternEndDate = EncodeDate(2027, 9, 30);
    state.RangeVisible = state.Pattern != TPatternPage::Once;
    page.SetState(state);
    for (int i = 0; i < 600 && ::IsWindow(host.Handle()); ++i) Pump(100);
}

}  // namespace
