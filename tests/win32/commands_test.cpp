// The main window's New, Edit and Delete commands with the real editor, password prompt and
// confirmation box, in virtual time: the test's main thread runs the main window, and a driver
// thread answers each dialog the command opens, as a user would, by messages to its controls.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/EncryptUnit.h"
#include "desktop/PasswordFormRes.h"
#include "desktop/VesperonCenterFormWin32.h"
#include "desktop/VesperonEntryFormRes.h"
#include "desktop/VesperonRes.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/forms/Application.h"
#include "tests/support/EngineFixture.h"

namespace {

using Strings = std::vector<std::string>;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A visible dialog of this process with that caption; null when there is none.
HWND FindDialog(const char* caption) {
    for (HWND dialog = ::FindWindowExA(nullptr, nullptr, "#32770", caption); dialog;
         dialog = ::FindWindowExA(nullptr, dialog, "#32770", caption)) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(dialog, &process);
        if (process == ::GetCurrentProcessId() && ::IsWindowVisible(dialog)) return dialog;
    }
    return nullptr;
}

// FindDialog, waiting up to TimeoutMs for the dialog to show.
HWND WaitForDialog(const char* caption, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (HWND dialog = FindDialog(caption)) return dialog;
        ::Sleep(20);
    }
    return nullptr;
}

// The descendant of Dialog with that control id (the editor's controls sit on its pages).
HWND FindControl(HWND Dialog, int Id) {
    struct Search {
        int id;
        HWND found;
    } search{Id, nullptr};
    ::EnumChildWindows(
        Dialog,
        [](HWND child, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (::GetDlgCtrlID(child) != s->id) return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string TextOf(HWND window) {
    char text[512] = "";
    ::SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// A click on the control with that id, as the button itself sends it.
void Press(HWND Dialog, int Id) {
    ::PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(Dialog, Id)));
}

class EventCommands : public test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(forms::Application().Initialize());
        forms::Application().SetTitle("Vesperon");
        forms::SetExceptionHandler([this](const std::exception& e) { errors.push_back(e.what()); });
        eventFile = GetEventFilePath();
    }
    void TearDown() override {
        if (driver.joinable()) driver.join();
        form.reset();
        // The main window's end posts the quit of the program: it is not for the next test.
        MSG quit;
        while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        forms::SetExceptionHandler(nullptr);
        EngineFixture::TearDown();
    }
    // Creates the main window (hidden, as at start-up) and arms the day's events, as its first
    // date-timer tick does.
    void CreateMainWindow() {
        form = std::make_unique<TfrmVesperonCenter>();
        ASSERT_TRUE(form->Create());
        form->RescanEvents(false);
    }
    // Runs Steps on the driver thread, one after the other, while the main thread runs a
    // command; a step returns false to stop (its failure already recorded).
    void Drive(std::vector<std::function<bool()>> steps) {
        driver = std::thread([this, steps] {
            for (const auto& step : steps)
                if (!step()) {
                    // Leaves nothing modal behind, so that the command returns.
                    for (const char* caption : {"Vesperon", "Please enter the password", "Confirm"})
                        if (HWND open = FindDialog(caption)) ::PostMessageA(open, WM_CLOSE, 0, 0);
                    failedStep = true;
                    return;
                }
        });
    }
    void Command(int Id) {
        ::SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(Id, 0), 0);
        if (driver.joinable()) driver.join();
    }
    // The grid's first column.
    Strings GridSections() const {
        Strings sections;
        for (int row = 0; row < form->StringGridMain.Count(); ++row)
            sections.push_back(form->StringGridMain.Cell(row, 0));
        return sections;
    }
    static bool Armed(const std::string& section) {
        Strings armed = TimerThreadSections();
        return std::find(armed.begin(), armed.end(), section) != armed.end();
    }

    std::unique_ptr<TfrmVesperonCenter> form;
    std::thread driver;
    std::atomic<bool> failedStep{false};
    Strings errors;
    std::string eventFile;
};

// The editor's steps: the editor shows for Section, then OK.
std::function<bool()> EditorOk(const std::string& section,
                               std::function<void(HWND)> before = nullptr) {
    return [section, before] {
        HWND editor = WaitForDialog("Vesperon");
        EXPECT_NE(editor, nullptr) << "no editor for " << section;
        if (!editor) return false;
        EXPECT_EQ(TextOf(FindControl(editor, IDC_EditTitle)).substr(0, section.size()), section);
        if (before) before(editor);
        Press(editor, IDOK);
        return true;
    };
}

TEST_F(EventCommands, AFirstStartOpensTheEditorForAction1AndArmsTheSavedEvent) {
    CreateMainWindow();
    ASSERT_FALSE(std::ifstream(eventFile).good());
    std::string balloon;
    Drive({EditorOk("Action1", [&](HWND editor) {
        balloon = form->TrayIcon->IconData().szInfo;
        // Later today, so that the event is armed at once.
        SYSTEMTIME at{};
        at.wYear = 2026, at.wMonth = 12, at.wDay = 11, at.wHour = 11, at.wMinute = 30;
        ::SendMessageA(FindControl(editor, IDC_DateTimePickerStartTime), DTM_SETSYSTEMTIME,
                       GDT_VALID, reinterpret_cast<LPARAM>(&at));
    })});
    form->ActionShowExecute();  // the list is empty: the editor opens at once
    if (driver.joinable()) driver.join();
    EXPECT_FALSE(failedStep);
    EXPECT_EQ(balloon, "Start to create a new shutdown event, click OK to finish your edition.");

    TIniFile saved(eventFile);
    EXPECT_EQ(saved.ReadSections(), Strings{"Action1"});
    Strings keys = saved.ReadSection("Action1");
    ASSERT_EQ(keys.size(), 33u);  // 26, and the seven keys of the three activity conditions
    EXPECT_EQ(keys.front(), "Title");
    EXPECT_EQ(keys[10 - 1], "Password");
    EXPECT_EQ(saved.ReadString("Action1", "Password", "").size(), 2u);
    EXPECT_EQ(saved.ReadString("Action1", "StartTime", ""), "11:30:00 AM");
    EXPECT_EQ(GridSections(), Strings{"Action1"});
    EXPECT_EQ(form->SelectedSection(), "Action1");
    EXPECT_TRUE(Armed("Action1"));
    EXPECT_EQ(NextActionToActivate.strSection, "Action1");

    // A second New adds Action2 as the last, selected row.
    Drive({EditorOk("Action2")});
    Command(IDA_ActionNewAction);
    EXPECT_EQ(GridSections(), (Strings{"Action1", "Action2"}));
    EXPECT_EQ(form->SelectedSection(), "Action2");
}

TEST_F(EventCommands, AProtectedEventAsksForItsPasswordBeforeEditAndDelete) {
    WriteEventFile(Event("Action1", "11:30:00 AM",
                         "EnablePasswordProtection=1\nPassword=" +
                             EncryptString("Open Sesame", TaskPasswordKey) + "\n"));
    const std::string before = ReadFile(eventFile);
    CreateMainWindow();
    form->SelectSection("Action1");

    // A wrong password is refused with the text kept; Cancel then opens no editor.
    Drive({[] {
               HWND prompt = WaitForDialog("Please enter the password");
               if (!prompt) return ADD_FAILURE() << "no prompt", false;
               HWND edit = ::GetDlgItem(prompt, IDC_FrmPassword_EditPassword);
               ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("open sesame"));
               ::SendMessageA(prompt, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
               EXPECT_EQ(TextOf(edit), "open sesame");
               EXPECT_TRUE(::IsWindowVisible(prompt));
               Press(prompt, IDC_FrmPassword_BitBtnCancel);
               return true;
           },
           [] {
               ::Sleep(300);
               EXPECT_EQ(FindDialog("Vesperon"), nullptr) << "an editor opened";
               return true;
           }});
    Command(IDA_ActionEditAction);
    EXPECT_FALSE(failedStep);
    ASSERT_EQ(fake.messageBoxes.size(), 1u);
    EXPECT_EQ(fake.messageBoxes[0].text, "The password is not correct, please try it again.");
    EXPECT_EQ(ReadFile(eventFile), before);

    // The right password opens the editor; Delete asks again, then for confirmation: No keeps
    // the event, Yes erases it.
    auto password = [] {
        HWND prompt = WaitForDialog("Please enter the password");
        if (!prompt) return ADD_FAILURE() << "no prompt", false;
        ::SendMessageA(::GetDlgItem(prompt, IDC_FrmPassword_EditPassword), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>("Open Sesame"));
        Press(prompt, IDOK);
        return true;
    };
    auto confirm = [](int answer) {
        return [answer] {
            HWND box = WaitForDialog("Confirm");
            if (!box) return ADD_FAILURE() << "no confirmation", false;
            HWND text = ::GetDlgItem(box, 0xFFFF);
            if (text) {
                EXPECT_EQ(TextOf(text), "Do you want to delete the selected entry?");
            }
            // No is the default button.
            EXPECT_TRUE(::GetWindowLongA(::GetDlgItem(box, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON);
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
            return true;
        };
    };
    Drive({password, EditorOk("Action1")});
    Command(IDA_ActionEditAction);
    EXPECT_FALSE(failedStep);
    EXPECT_TRUE(Armed("Action1"));

    form->SelectSection("Action1");
    Drive({password, confirm(IDNO)});
    Command(IDA_ActionDelAction);
    EXPECT_EQ(TIniFile(eventFile).ReadSections(), Strings{"Action1"});
    EXPECT_TRUE(Armed("Action1"));

    form->SelectSection("Action1");
    Drive({password, confirm(IDYES)});
    Command(IDA_ActionDelAction);
    EXPECT_FALSE(failedStep);
    EXPECT_EQ(TIniFile(eventFile).ReadSections(), Strings{});
    EXPECT_EQ(GridSections(), Strings{});
    EXPECT_FALSE(Armed("Action1"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(EventCommands, DisablingAnArmedEventWritesEveryKeyAndStopsItsThread) {
    WriteEventFile(Event("Action1", "11:30:00 AM") + Event("Action2", "11:45:00 AM"));
    CreateMainWindow();
    ASSERT_TRUE(Armed("Action1"));
    form->SelectSection("Action1");
    Drive({EditorOk("Action1", [](HWND editor) { Press(editor, IDC_btnEnableThisEvent); })});
    Command(IDA_ActionEditAction);
    EXPECT_FALSE(failedStep);
    TIniFile saved(eventFile);
    EXPECT_EQ(saved.ReadString("Action1", "EnableThisEvent", ""), "0");
    EXPECT_GE(saved.ReadSection("Action1").size(), 26u);
    EXPECT_FALSE(Armed("Action1"));
    EXPECT_TRUE(Armed("Action2"));
}

TEST_F(EventCommands, WithoutAnEventRowEditAndDeleteDoNothing) {
    WriteEventFile(Event("Action1", "11:30:00 AM"));
    const std::string before = ReadFile(eventFile);
    CreateMainWindow();
    form->SelectSection("");
    Drive({[] {
        ::Sleep(500);
        for (const char* caption : {"Vesperon", "Please enter the password", "Confirm"})
            EXPECT_EQ(FindDialog(caption), nullptr) << caption << " opened";
        return true;
    }});
    ::PostMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(IDA_ActionEditAction, 0), 0);
    ::PostMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(IDA_ActionDelAction, 0), 0);
    // Enter and a double click in the grid, as the grid reports them.
    NMHDR header{form->StringGridMain.Handle(), IDC_StringGridMain, NM_RETURN};
    ::SendMessageA(form->Handle(), WM_NOTIFY, IDC_StringGridMain,
                   reinterpret_cast<LPARAM>(&header));
    header.code = NM_DBLCLK;
    ::SendMessageA(form->Handle(), WM_NOTIFY, IDC_StringGridMain,
                   reinterpret_cast<LPARAM>(&header));
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    driver.join();
    EXPECT_EQ(ReadFile(eventFile), before);
}

TEST_F(EventCommands, AnUnreadableStoredPasswordStopsTheCommandWithTheConversionError) {
    WriteEventFile(Event("Action1", "11:30:00 AM", "EnablePasswordProtection=1\nPassword=00G1\n"));
    const std::string before = ReadFile(eventFile);
    CreateMainWindow();
    for (int id : {IDA_ActionEditAction, IDA_ActionDelAction}) {
        form->SelectSection("Action1");
        Command(id);
    }
    EXPECT_EQ(errors, (Strings{"'$G1' is not a valid integer value",
                               "'$G1' is not a valid integer value"}));
    EXPECT_EQ(ReadFile(eventFile), before);
}

}  // namespace
