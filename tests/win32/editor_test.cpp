// The event editor and the password prompt as real dialogs: each test opens one modally and acts
// on it from the modal loop's idle turns, with real key presses where the keyboard is the point.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "common/EncryptUnit.h"
#include "desktop/PasswordFormRes.h"
#include "desktop/PasswordFormWin32.h"
#include "desktop/RecurrencePage.h"
#include "desktop/VesperonEntryFormRes.h"
#include "desktop/VesperonEntryFormWin32.h"
#include "engine/ShutdownEventUnit.h"
#include "platform/forms/Application.h"
#include "platform/win32/Win32Os.h"
#include "tests/support/FakeOs.h"

namespace {

using Strings = std::vector<std::string>;

// The recurrence keys of a new event: every day from today on.
void NewEventPattern(TIniFile& ini, const std::string& section) {
    // Its signature matches the recurrence callback SaveEventToFile takes, so the reader test's
    // saves write a day-by-day pattern from Date() into the same section as the event's own keys.
    SaveRecurrence(NewRecurrencePageState(Date()), ini, section);
}

// Reads in binary so the stored "\r\n" endings come back as written. A file that does not exist
// gives an empty string, which lets a test check that a cancelled new event left no file at all.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A key pressed and released on the keyboard.
void PressKey(WORD key) {
    // Zero-initialised, so the first record's dwFlags of 0 is a key press. Both records go in one
    // SendInput call, so the press and the release reach the input queue together and in order.
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof(INPUT));
}

// Text typed on the keyboard.
void TypeText(const std::string& text) {
    // VkKeyScanA packs the virtual key into the low byte and the shift state into the high byte,
    // with bit 0 of the high byte meaning Shift. On a US layout, 'S' gives 0x0153: Shift plus key
    // 0x53.
    for (char c : text) {
        SHORT scan = ::VkKeyScanA(c);
        bool shift = (scan >> 8) & 1;
        // Shift is held down around the key only when the layout needs it for this character.
        if (shift) {
            INPUT down{};
            down.type = INPUT_KEYBOARD;
            down.ki.wVk = VK_SHIFT;
            ::SendInput(1, &down, sizeof down);
        }
        // Only the low byte is the virtual key; the shift state was handled above.
        PressKey(static_cast<WORD>(scan & 0xFF));
        if (shift) {
            INPUT up{};
            up.type = INPUT_KEYBOARD;
            up.ki.wVk = VK_SHIFT;
            up.ki.dwFlags = KEYEVENTF_KEYUP;
            ::SendInput(1, &up, sizeof up);
        }
    }
}

// BM_CLICK makes the button act as if clicked without moving the real mouse. SendMessageA returns
// only after the button has handled it, so a step can check the click's effect right after it.
void Click(HWND button) {
    ::SendMessageA(button, BM_CLICK, 0, 0);
}

// The fixture for both dialogs. It gives each test a private folder with Bin and Config
// subfolders, runs the fake OS for the whole test, and drives a modal dialog through RunModal.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Done before any dialog is shown; an ASSERT here ends SetUp, so the test body does not
        // run.
        ASSERT_TRUE(forms::Application().Initialize());
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        // GetTempPathA returns a path that ends in a backslash, so no separator is added. The
        // process id and test name keep runs and tests apart, for example
        // "...\vesperon-editor-4120-EscapeWritesNothing...".
        folder = std::string(temp) + "vesperon-editor-" + std::to_string(::GetCurrentProcessId()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::CreateDirectoryA(folder.c_str(), nullptr);
        ::CreateDirectoryA((folder + "\\Bin").c_str(), nullptr);
        ::CreateDirectoryA((folder + "\\Config").c_str(), nullptr);
        // No file is written at this path; it only decides where the event file lives.
        fake.programFilePath = folder + "\\Bin\\Vesperon.exe";
        eventFile = folder + "\\Config\\Config.INI";
        // Called in both SetUp and TearDown, so each test starts from the same settings whatever
        // the last one changed.
        ResetFormatSettings();
    }
    // RemoveDirectoryA removes only empty folders, and no result is checked. Any other file a test
    // leaves keeps its folder in place, which is why the reader test deletes its own stop and
    // result files.
    void TearDown() override {
        ::DeleteFileA(eventFile.c_str());
        ::RemoveDirectoryA((folder + "\\Config").c_str());
        ::RemoveDirectoryA((folder + "\\Bin").c_str());
        ::RemoveDirectoryA(folder.c_str());
        ResetFormatSettings();
    }
    void WriteEventFile(const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, before any
        // dialog reads the file. Binary mode keeps the "\r\n" as given.
        std::ofstream(eventFile, std::ios::binary) << text;
    }
    // Runs Dialog modally; each step runs on an idle turn of its modal loop, one step a turn
    // and the first once the dialog shows. Steps left over when it closes fail the test.
    template <typename Dialog>
    INT_PTR RunModal(Dialog& dialog, std::deque<std::function<void()>> steps) {
        // The dialog's own idle handler is kept and run before each step, so the idle refresh of
        // enabled states that the tests check still happens.
        auto idle = dialog.OnIdle;
        // Captures dialog and steps by reference; this holds because ShowModal returns before
        // RunModal does.
        dialog.OnIdle = [&] {
            if (idle) idle();
            // Ending with -2 stops a dialog that should have closed from hanging the run, and
            // ADD_FAILURE records why it was closed.
            if (steps.empty()) {
                ADD_FAILURE() << "the dialog is still open after its last step";
                dialog.EndModal(-2);
                return;
            }
            // Copied and popped before it runs, so a step that closes the dialog leaves the queue
            // in a settled state.
            auto step = steps.front();
            steps.pop_front();
            step();
            // Wakes the loop for the next turn instead of waiting for its timer.
            if (dialog.Handle()) ::PostMessageA(dialog.Handle(), WM_NULL, 0, 0);
        };
        // Blocks until the dialog closes. Most tests then check the form's Cancelled field rather
        // than this result.
        INT_PTR result = dialog.ShowModal(nullptr);
        // Steps left over mean the dialog closed early, for example when an OK that should have
        // been refused was accepted.
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps did not run";
        return result;
    }
    // The message boxes shown so far, as their texts.
    Strings Boxes() const {
        Strings texts;
        for (const auto& box : fake.messageBoxes) texts.push_back(box.text);
        return texts;
    }

    // The fake's clock, names and boxes, with the program file in a folder of the test's own, so
    // the event file is <folder>\Config\Config.INI.
    test::FakeOs fake;  // Monday 12/9/2024 10:33:05 AM, United States formats
    // Declared after fake, so it is built after the fake and destroyed before it, and the fake
    // outlives its use as the system.
    os::ScopedOs scoped{fake};
    // Both are set in SetUp. Every test reads and writes eventFile, and TearDown removes it.
    std::string folder, eventFile;
};

// Each test gets a fresh editor form as a member, so its fields such as SectionName and EditMode
// are set in the test body before RunModal.
class EditorDialog : public DialogTest {
  protected:
    // Builds a new TIniFile from the file each time, so a check after the dialog closes sees what
    // the save wrote.
    TIniFile Saved() const { return TIniFile(eventFile); }
    // The editor set to edit [Action1] of File.
    void EditAction1(const std::string& file) {
        WriteEventFile(file);
        form.SectionName = "Action1";
        // As the tests use it, EditMode 1 opens an existing section and 0 makes a new event.
        form.EditMode = 1;
    }
    TFrmVesperonEntryPC form;
};

TEST_F(EditorDialog, ANewEventSavedWithEnterHasEveryKeyInOrder) {
    form.SectionName = "Action1";
    form.EditMode = 0;
    std::string shownTitle;
    // A single step: when it runs out, the dialog must already have closed.
    RunModal(form, {
                       [&] {
                           shownTitle = form.EditTitle.Text();
                           EXPECT_EQ(::GetFocus(), form.EditTitle.Handle());
                           EXPECT_EQ(form.Caption(), "Vesperon");
                           // A real Enter press in the focused title field, so the dialog's own
                           // keyboard handling is what saves it.
                           PressKey(VK_RETURN);
                       },
                   });
    // A new event's title defaults to its section name.
    EXPECT_EQ(shownTitle, "Action1");
    EXPECT_EQ(form.Cancelled, 0);
    std::string text = ReadFile(eventFile);
    // The stored password is encrypted, so its characters are not fixed text. The test checks that
    // its two characters decrypt to an empty password, then masks them with "@@" so the rest of
    // the file can be compared exactly.
    std::size_t password = text.find("Password=");
    ASSERT_NE(password, std::string::npos);
    EXPECT_EQ(DecryptString(text.substr(password + 9, 2), TaskPasswordKey), "");
    text.replace(password + 9, 2, "@@");
    // Checks the exact keys and their order. StartTime is the fake clock's time. The pattern keys
    // come from today: RPDayOfWeekMask=2 fits the bit scheme the weekly test shows, where
    // CheckBoxWeekly[3] (Wednesday) saves 8 = 1<<3, so bit 1 is Monday, the fake clock's day.
    EXPECT_EQ(text,
              "[Action1]\r\nTitle=Action1\r\nBehavior=0\r\nStartTime=10:33:05 AM\r\n"
              "EnableThisEvent=1\r\nCountDownTime=10\r\nEnableAbort=1\r\nEnableSoundAlarm=0\r\n"
              "SoundFile=\r\nEnablePasswordProtection=0\r\nPassword=@@\r\n"
              "CondEffectiveDuration=10\r\nCondEnableCheckCPUIdle=0\r\nCondCPUIdleLevel=1\r\n"
              "CondCPUIdleDuration=30\r\nCondCPUIdleUnit=0\r\nCondEnableCheckCPUBusy=0\r\n"
              "CondCPUBusyLevel=80\r\nCondCPUBusyDuration=5\r\nCondCPUBusyUnit=1\r\n"
              "CondEnableCheckUserIdle=0\r\nCondUserIdleDuration=15\r\n"
              "CondEnableCheckNetIdle=0\r\nCondNetIdleLevel=50\r\nCondNetIdleDuration=5\r\n"
              "CondEnableCheckProcess=0\r\nCondProcessName=\r\n"
              "ToDoNum=0\r\nRPStartDate=12/9/2024\r\nRPEndDate=12/9/2024\r\nRPEndType=0\r\n"
              "RPRecurrenceType=0\r\nRPInterval=1\r\nRPDayOfWeekMask=2\r\n");
}

// New reserves its name only while it is open: a quick timer set meanwhile (from the tray, a
// Postpone or VesperonCmd) keeps it, and the new event is saved under the next free name.
TEST_F(EditorDialog, ANewEventLeavesTheNameAQuickTimerTookWhileItWasOpen) {
    // Action1 is taken, so the form is opened as a new event named Action2.
    WriteEventFile("[Action1]\r\nTitle=Night\r\n");
    form.SectionName = "Action2";
    form.EditMode = 0;
    std::string timerText;
    RunModal(form, {[&] {
                 TQuickTimer timer;
                 // TDateTime counts in days, so 1.0/24 is one hour after the fake clock.
                 timer.dtRunAt = fake.now + 1.0 / 24;
                 std::string section, error;
                 // Run while the editor is open: the timer gets Action2, the name the editor was
                 // given.
                 ASSERT_TRUE(CreateQuickTimer(timer, section, error, eventFile)) << error;
                 EXPECT_EQ(section, "Action2");
                 // A snapshot of the file with the timer in it. The final check needs the save to
                 // have kept it unchanged as the file's start.
                 timerText = TIniFile(eventFile).GetText();
                 PressKey(VK_RETURN);
             }});
    EXPECT_EQ(form.Cancelled, 0);
    // The save moved the new event to the next free name instead of overwriting the timer.
    EXPECT_EQ(form.SectionName, "Action3");
    TIniFile saved = Saved();
    EXPECT_TRUE(IsQuickTimer(saved, "Action2"));
    EXPECT_EQ(saved.ReadString("Action2", "Title", ""), "Quick timer: Power Off Safely");
    EXPECT_EQ(saved.ReadString("Action3", "Title", ""), "Action3");
    // compare(0, n, timerText) == 0 holds only if the saved file starts with the snapshot byte for
    // byte.
    EXPECT_EQ(saved.GetText().compare(0, timerText.size(), timerText), 0);
}

TEST_F(EditorDialog, EscapeWritesNothingAfterTheToggleAndTheToDoButtons) {
    const std::string file =
        "[Action1]\r\nTitle=Keep\r\nToDoNum=2\r\nToDo1=C:\\a.exe\r\nToDo2=C:\\b.bat\r\n";
    WriteEventFile(file);
    form.SectionName = "Action1";
    form.EditMode = 1;
    RunModal(form, {[&] {
                        // The toggle, page switch and delete all change the open form but not the
                        // file.
                        Click(form.btnEnableThisEvent.Handle());
                        form.ShowPage(TFrmVesperonEntryPC::TabSheet2);
                        Click(form.btnDelAction.Handle());
                        // Deleting the selected entry takes the list from 2 entries to 1.
                        EXPECT_EQ(form.ListBoxToDo.Count(), 1);
                        // Escape is then pressed from the list box on a turn of its own, after
                        // these changes are in place.
                        form.ListBoxToDo.SetFocus();
                    },
                    [&] { PressKey(VK_ESCAPE); }});
    EXPECT_EQ(form.Cancelled, 1);
    // Byte-for-byte unchanged: cancelling after edits writes nothing.
    EXPECT_EQ(ReadFile(eventFile), file);
}

TEST_F(EditorDialog, AFailedSaveKeepsTheEditorOpenWithWhatWasTyped) {
    // The event file can't be made: a file stands where its folder should be.
    const std::string config = folder + "\\Config";
    // Succeeds only because Config is still empty; this test writes no event file first.
    ASSERT_TRUE(::RemoveDirectoryA(config.c_str()));
    // A plain file named Config now stands where the folder was.
    std::ofstream(config) << "not a folder";
    form.SectionName = "Action1";
    form.EditMode = 0;
    RunModal(form, {[&] {
                        // The first Enter fails. The dialog stays open with Cancelled still 1, and
                        // one box reports the file it could not create.
                        form.EditTitle.SetText("Typed by hand");
                        PressKey(VK_RETURN);
                    },
                    [&] {
                        EXPECT_EQ(form.Cancelled, 1);
                        EXPECT_EQ(form.EditTitle.Text(), "Typed by hand");
                        ASSERT_EQ(fake.messageBoxes.size(), 1u);
                        EXPECT_NE(
                            fake.messageBoxes[0].text.find("Fail to create file " + eventFile),
                            std::string::npos);
                        // The folder is back: the second try saves and closes.
                        ::DeleteFileA(config.c_str());
                        ::CreateDirectoryA(config.c_str(), nullptr);
                        // The second Enter finds the folder back, saves and closes; only now does
                        // Cancelled become 0.
                        PressKey(VK_RETURN);
                    }});
    EXPECT_EQ(form.Cancelled, 0);
    // The text set before the failed try is what was finally saved.
    EXPECT_NE(ReadFile(eventFile).find("Title=Typed by hand\r\n"), std::string::npos);
}

TEST_F(EditorDialog, StoredValuesOutOfRangeOpenClampedAndSaveBackSo) {
    WriteEventFile(
        "[Action1]\r\nTitle=Night\r\nBehavior=12\r\nCountDownTime=5000\r\nCondCPUIdleUnit=7\r\n"
        "ToDoNum=3\r\nToDo1=C:\\one.exe\r\nToDo2=  \r\nToDo3=C:\\three.bat\r\nToDo4=beyond\r\n");
    form.SectionName = "Action1";
    form.EditMode = 1;
    RunModal(form, {[&] {
                 EXPECT_EQ(form.EditTitle.Text(), "Night");
                 EXPECT_EQ(form.ComboBoxBehavior.ItemIndex(), -1);
                 EXPECT_EQ(form.SpinEditCountDownTime.Text(), "3600");
                 EXPECT_EQ(form.ComboBoxCPUIdleUnit.ItemIndex(), -1);
                 EXPECT_EQ(form.ListBoxToDo.Count(), 2);
                 // The first to-do is selected when the editor opens.
                 EXPECT_EQ(form.ListBoxToDo.ItemIndex(), 0);
                 Click(form.BitBtnOK.Handle());
             }});
    EXPECT_EQ(form.Cancelled, 0);
    TIniFile saved = Saved();
    // An unmatched choice is saved as index -1, not as the stored 12.
    EXPECT_EQ(saved.ReadString("Action1", "Behavior", ""), "-1");
    EXPECT_EQ(saved.ReadString("Action1", "CountDownTime", ""), "3600");
    EXPECT_EQ(saved.ReadString("Action1", "CondCPUIdleUnit", ""), "-1");
    EXPECT_EQ(saved.ReadString("Action1", "ToDoNum", ""), "2");
    EXPECT_EQ(saved.ReadString("Action1", "ToDo1", ""), "C:\\one.exe");
    EXPECT_EQ(saved.ReadString("Action1", "ToDo2", ""), "C:\\three.bat");
    EXPECT_FALSE(saved.ValueExists("Action1", "ToDo3"));
    EXPECT_EQ(saved.ReadString("Action1", "ToDo4", ""), "beyond");
}

TEST_F(EditorDialog, ADisabledEventOpensGreyedAndTheToggleSwitchesEverythingButItsMarks) {
    // Disabled, with the alarm checked, so the test can see that the disabled state wins over the
    // alarm's own rule.
    WriteEventFile("[Action1]\r\nTitle=Off\r\nEnableThisEvent=0\r\nEnableSoundAlarm=1\r\n");
    form.SectionName = "Action1";
    form.EditMode = 1;
    RunModal(form, {[&] {
                        EXPECT_EQ(form.btnEnableThisEvent.Text(), "Enable this event");
                        EXPECT_FALSE(form.EditTitle.Enabled());
                        EXPECT_FALSE(form.ComboBoxBehavior.Enabled());
                        EXPECT_FALSE(form.CheckBoxEnableSoundAlarm.Enabled());
                        // The idle refresh keeps its rules under the disabled state: a checked
                        // alarm does not make its group usable.
                        EXPECT_FALSE(form.EditSoundFile.Enabled());
                        // Only OK, Cancel, the toggle itself and the page control stay enabled, so
                        // a disabled event can still be saved, cancelled, switched on or browsed.
                        EXPECT_TRUE(form.BitBtnOK.Enabled());
                        EXPECT_TRUE(form.BitBtnCancel.Enabled());
                        EXPECT_TRUE(form.btnEnableThisEvent.Enabled());
                        EXPECT_TRUE(::IsWindowEnabled(form.PageControl1));
                        Click(form.btnEnableThisEvent.Handle());
                    },
                    [&] {
                        // One turn after the click, the toggle's caption and the controls' enabled
                        // states have followed.
                        EXPECT_EQ(form.btnEnableThisEvent.Text(), "Disable this event");
                        EXPECT_TRUE(form.EditTitle.Enabled());
                        EXPECT_TRUE(form.EditSoundFile.Enabled());
                        // Enabling the event does not enable the CPU idle controls while their box
                        // is clear.
                        EXPECT_FALSE(form.SpinEditCPUIdleLevel.Enabled());  // its box is clear
                        Click(form.btnEnableThisEvent.Handle());
                    },
                    [&] {
                        // Toggled back off, so the save below must store EnableThisEvent=0.
                        EXPECT_EQ(form.btnEnableThisEvent.Text(), "Enable this event");
                        Click(form.BitBtnOK.Handle());
                    }});
    TIniFile saved = Saved();
    EXPECT_EQ(saved.ReadString("Action1", "EnableThisEvent", ""), "0");
    EXPECT_EQ(saved.ReadSection("Action1").size(), 33u);  // every key, the pattern's included
}

TEST_F(EditorDialog, OptionGroupsFollowTheirBoxesAndTheIdleLevelTurnsYellowAbove10) {
    form.SectionName = "Action2";
    RunModal(form,
             {[&] {
                  // A fresh event starts with every option group off and its controls greyed.
                  EXPECT_FALSE(form.EditSoundFile.Enabled());
                  EXPECT_FALSE(form.EditPassword1.Enabled());
                  EXPECT_FALSE(form.ComboBoxCPUBusyUnit.Enabled());
                  // Both boxes are checked in one step; their groups are checked on the next,
                  // after another idle turn.
                  Click(form.CheckBoxEnableSoundAlarm.Handle());
                  Click(form.CheckBoxEnableCheckCPUBusy.Handle());
              },
              [&] {
                  EXPECT_TRUE(form.EditSoundFile.Enabled());
                  EXPECT_TRUE(form.btnOpen.Enabled());
                  // Test-play stays greyed until a sound file is named, even though the group is
                  // on.
                  EXPECT_FALSE(form.btnTestToPlay.Enabled());  // no file named yet
                  EXPECT_TRUE(form.ComboBoxCPUBusyUnit.Enabled());
                  EXPECT_TRUE(form.Label2CPUUsage.Enabled());
                  EXPECT_FALSE(form.ComboBoxCPUIdleUnit.Enabled());
                  form.EditSoundFile.SetText("C:\\bell.wav");
              },
              [&] {
                  EXPECT_TRUE(form.btnTestToPlay.Enabled());
                  // The readout of a checked CPU condition: 50.5 percent shows as "50%".
                  fake.processorCount = 1;
                  fake.idleTime = 1000, fake.systemTime = 1000;
                  form.Timer1Timer();
                  fake.idleTime = 1500, fake.systemTime = 2000;
                  form.Timer1Timer();
                  EXPECT_EQ(form.Label1CPUUsage.Text(), "50%");
                  EXPECT_EQ(form.Label2CPUUsage.Text(), "50%");
                  // The fake records the file instead of playing it.
                  Click(form.btnTestToPlay.Handle());
                  EXPECT_EQ(fake.sounds, Strings{"C:\\bell.wav"});

                  // WM_CTLCOLOREDIT goes to the page, the edit's parent, which sets the colour on
                  // the DC. The box is given RGB(1,2,3) first, so a handler that changed nothing
                  // would show up as that colour.
                  HWND page = form.Page(TFrmVesperonEntryPC::TabSheetConditions).Handle();
                  HDC dc = ::GetDC(form.SpinEditCPUIdleLevel.Handle());
                  // The background a box is painted with, as its page answers.
                  auto background = [&](forms::TSpinEdit& spin) {
                      ::SetBkColor(dc, RGB(1, 2, 3));
                      ::SendMessageA(page, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                     reinterpret_cast<LPARAM>(spin.Handle()));
                      return ::GetBkColor(dc);
                  };
                  // The threshold is strict: 11 turns yellow and 10 goes back to the window
                  // colour.
                  form.SpinEditCPUIdleLevel.SetValue(11);
                  EXPECT_EQ(form.IdleLevelColor(), RGB(255, 255, 0));
                  EXPECT_EQ(background(form.SpinEditCPUIdleLevel), RGB(255, 255, 0));
                  form.SpinEditCPUIdleLevel.SetValue(10);
                  EXPECT_EQ(form.IdleLevelColor(), ::GetSysColor(COLOR_WINDOW));
                  EXPECT_EQ(background(form.SpinEditCPUIdleLevel), ::GetSysColor(COLOR_WINDOW));
                  // Even a busy level of 99 keeps the window colour; only the idle level is
                  // coloured.
                  form.SpinEditCPUBusyLevel.SetValue(99);
                  EXPECT_EQ(background(form.SpinEditCPUBusyLevel), ::GetSysColor(COLOR_WINDOW));
                  ::ReleaseDC(form.SpinEditCPUIdleLevel.Handle(), dc);
                  Click(form.BitBtnCancel.Handle());
              }});
    EXPECT_EQ(form.Cancelled, 1);
    // The event was new and never saved, so Cancel leaves no file and ReadFile returns "".
    EXPECT_EQ(ReadFile(eventFile), "");
}

TEST_F(EditorDialog, ActivityGroupsFollowTheirBoxesSampleOnlyWhenCheckedAndAreSaved) {
    form.SectionName = "Action2";
    // Bytes counted before any tick. The later ticks see this grow by 24 KB.
    std::uint64_t bytes = 1 << 20;
    // 3 min 5 s of input idle (185000 ms); the label shows whole minutes, "3 min".
    fake.inputIdleMs = [](TDateTime) { return std::uint64_t(3 * 60000 + 5000); };
    fake.networkBytes = [&bytes](TDateTime) { return bytes; };
    // "EXPORT.EXE" runs in upper case, while the name typed below is "export.exe" in a list with
    // "; ".
    fake.processNames = [](TDateTime) { return Strings{"svchost.exe", "EXPORT.EXE"}; };
    RunModal(form, {[&] {
                        EXPECT_FALSE(form.SpinEditUserIdleDuration.Enabled());
                        EXPECT_FALSE(form.SpinEditNetIdleDuration.Enabled());
                        EXPECT_FALSE(form.EditProcessName.Enabled());
                        form.Timer1Timer();
                        // With every box clear, a tick queries none of the three sources and the
                        // labels keep their resting texts.
                        EXPECT_EQ(fake.inputQueries + fake.networkQueries + fake.processQueries, 0);
                        EXPECT_EQ(form.LabelUserIdle.Text(), "0 min");
                        EXPECT_EQ(form.LabelNetRate.Text(), "0 KB/s");
                        EXPECT_EQ(form.LabelProcessRunning.Text(), "no");
                        Click(form.CheckBoxEnableCheckUserIdle.Handle());
                        Click(form.CheckBoxEnableCheckNetIdle.Handle());
                        Click(form.CheckBoxEnableCheckProcess.Handle());
                    },
                    [&] {
                        EXPECT_TRUE(form.SpinEditUserIdleDuration.Enabled());
                        EXPECT_TRUE(form.SpinEditNetIdleLevel.Enabled());
                        EXPECT_TRUE(form.LabelNetRate.Enabled());
                        EXPECT_TRUE(form.EditProcessName.Enabled());
                        form.EditProcessName.SetText("export.exe; setup.exe");
                        form.SpinEditNetIdleLevel.SetValue(300);
                        // 5000 minutes is clamped to 1440, the minutes in a day (24 * 60), which
                        // is what gets saved.
                        form.SpinEditUserIdleDuration.SetValue(5000);  // clamped to a day
                        form.Timer1Timer();
                        // 2/86400 of a day is two seconds, so 24 KB over two seconds shows as "12
                        // KB/s".
                        fake.now += 2 / 86400.0;
                        bytes += 24 * 1024;
                        form.Timer1Timer();
                        EXPECT_EQ(form.LabelUserIdle.Text(), "3 min");
                        EXPECT_EQ(form.LabelNetRate.Text(), "12 KB/s");
                        // The typed list matches "EXPORT.EXE" though the case differs.
                        EXPECT_EQ(form.LabelProcessRunning.Text(), "yes");
                        Click(form.BitBtnOK.Handle());
                    }});
    EXPECT_EQ(form.Cancelled, 0);
    TIniFile saved(eventFile);
    EXPECT_EQ(saved.ReadString("Action2", "CondEnableCheckUserIdle", ""), "1");
    EXPECT_EQ(saved.ReadString("Action2", "CondUserIdleDuration", ""), "1440");
    EXPECT_EQ(saved.ReadString("Action2", "CondEnableCheckNetIdle", ""), "1");
    EXPECT_EQ(saved.ReadString("Action2", "CondNetIdleLevel", ""), "300");
    // The duration was never touched and keeps its default.
    EXPECT_EQ(saved.ReadString("Action2", "CondNetIdleDuration", ""), "5");
    EXPECT_EQ(saved.ReadString("Action2", "CondEnableCheckProcess", ""), "1");
    EXPECT_EQ(saved.ReadString("Action2", "CondProcessName", ""), "export.exe; setup.exe");
}

TEST_F(EditorDialog, ToDoButtonsFollowTheSelection) {
    form.SectionName = "Action1";
    // Three answers from the fake file dialog: a path padded with spaces, a second path, and an
    // empty answer as if the dialog were cancelled.
    std::deque<std::string> picks = {"  C:\\Tools\\a.exe ", "C:\\b.bat", ""};
    std::vector<std::string> filters;
    form.OpenDialogAppPath = [&](const std::string& filter) {
        filters.push_back(filter);
        std::string pick = picks.front();
        picks.pop_front();
        return pick;
    };
    // Spells the button states as one string (D delete, U up, d down, T test), so "DU-T" means
    // every button but Down is enabled.
    auto buttons = [&] {
        return std::string(form.btnDelAction.Enabled() ? "D" : "-") +
               (form.btnUp.Enabled() ? "U" : "-") + (form.btnDown.Enabled() ? "d" : "-") +
               (form.btnTestToDo.Enabled() ? "T" : "-");
    };
    RunModal(form, {[&] {
                        EXPECT_EQ(buttons(), "----");
                        // Three clicks give two entries: the padded path is trimmed and the empty
                        // answer adds nothing.
                        for (int i = 0; i < 3; ++i) Click(form.btnNewToDo.Handle());
                    },
                    [&] {
                        EXPECT_EQ(form.ListBoxToDo.Count(), 2);
                        EXPECT_EQ(form.ListBoxToDo.Item(0), "C:\\Tools\\a.exe");
                        // The newest entry is selected, so with two entries Up is allowed and Down
                        // is not.
                        EXPECT_EQ(form.ListBoxToDo.ItemIndex(), 1);
                        EXPECT_EQ(buttons(), "DU-T");
                        Click(form.btnUp.Handle());
                    },
                    [&] {
                        // Moving up swapped the two entries, and the selection moved with its
                        // entry to index 0.
                        EXPECT_EQ(form.ListBoxToDo.Item(0), "C:\\b.bat");
                        EXPECT_EQ(form.ListBoxToDo.ItemIndex(), 0);
                        EXPECT_EQ(buttons(), "D-dT");
                        Click(form.btnTestToDo.Handle());
                        // The test run goes through the fake shell. The delete then removes the
                        // selected C:\b.bat, leaving the trimmed first path.
                        Click(form.btnDelAction.Handle());
                    },
                    [&] {
                        EXPECT_EQ(buttons(), "D--T");  // one item: neither Up nor Down
                        Click(form.BitBtnOK.Handle());
                    }});
    // One filter per click, the empty answer included.
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].rfind("Exe Files(*.exe;*.com;*.bat)|*.exe;*.com;*.bat|Music Files(", 0),
              0u);
    // 19 is the length of "|All Files(*.*)|*.*", so this checks the filter's end.
    EXPECT_EQ(filters[0].substr(filters[0].size() - 19), "|All Files(*.*)|*.*");
    ASSERT_EQ(fake.shellCalls.size(), 1u);
    EXPECT_EQ(fake.shellCalls[0].operation, "Open");
    EXPECT_EQ(fake.shellCalls[0].file, "C:\\b.bat");
    // 1 is SW_SHOWNORMAL.
    EXPECT_EQ(fake.shellCalls[0].showCmd, 1);
    TIniFile saved = Saved();
    EXPECT_EQ(saved.ReadString("Action1", "ToDoNum", ""), "1");
    EXPECT_EQ(saved.ReadString("Action1", "ToDo1", ""), "C:\\Tools\\a.exe");
}

TEST_F(EditorDialog, DifferingPasswordsAreRefusedUntilTheyMatchAndTypedValuesAreClamped) {
    form.SectionName = "Action1";
    RunModal(form, {[&] {
                        form.ShowPage(TFrmVesperonEntryPC::TabSheetGeneral);
                        Click(form.CheckBoxEnablePasswordProtection.Handle());
                        form.EditPassword1.SetText("Secret");
                        // The two fields differ only in the case of the first letter, which is
                        // enough for OK to refuse.
                        form.EditPassword2.SetText("secret");
                        form.SpinEditCountDownTime.SetFocus();
                        // Emptied with focus in it, so the typed digits make up the whole value.
                        form.SpinEditCountDownTime.SetText("");
                    },
                    [&] { TypeText("5000"); }, [&] { Click(form.BitBtnOK.Handle()); },
                    [&] {
                        EXPECT_EQ(Boxes(), Strings{"Make sure the password is the same as the "
                                                   "password confirmation."});
                        EXPECT_EQ(fake.messageBoxes[0].caption, "Information");
                        // Leaving the spin edit for OK clamped what was typed.
                        EXPECT_EQ(form.SpinEditCountDownTime.Text(), "3600");
                        form.EditPassword2.SetText("Secret");
                        Click(form.BitBtnOK.Handle());
                    }});
    EXPECT_EQ(form.Cancelled, 0);
    TIniFile saved = Saved();
    // Stored encrypted, it decrypts with the task password key to what was typed.
    EXPECT_EQ(DecryptString(saved.ReadString("Action1", "Password", ""), TaskPasswordKey),
              "Secret");
    EXPECT_EQ(saved.ReadString("Action1", "CountDownTime", ""), "3600");
}

TEST_F(EditorDialog, TheRecurrencePageIsLoadedCheckedAndSavedWithTheEvent) {
    WriteEventFile(
        "[Action1]\r\nTitle=Weekly\r\nRPRecurrenceType=1\r\nRPInterval=2\r\n"
        "RPDayOfWeekMask=0\r\nRPStartDate=12/2/2024\r\nRPEndType=0\r\n");
    form.SectionName = "Action1";
    form.EditMode = 1;
    RunModal(form, {[&] {
                        EXPECT_TRUE(form.RecurrencePage.RadioButtonWeekly.Checked());
                        EXPECT_EQ(form.RecurrencePage.SpinEditWeeklyTaskInterval.Text(), "2");
                        Click(form.BitBtnOK.Handle());
                    },
                    [&] {
                        EXPECT_EQ(Boxes(), Strings{"At least one day should be checked."});
                        // Index 3 is Wednesday, and it saves as mask 8 (1<<3).
                        Click(form.RecurrencePage.CheckBoxWeekly[3].Handle());  // Wednesday
                        Click(form.BitBtnOK.Handle());
                    }});
    EXPECT_EQ(form.Cancelled, 0);
    TIniFile saved = Saved();
    EXPECT_EQ(saved.ReadString("Action1", "RPRecurrenceType", ""), "1");
    EXPECT_EQ(saved.ReadString("Action1", "RPInterval", ""), "2");
    EXPECT_EQ(saved.ReadString("Action1", "RPDayOfWeekMask", ""), "8");
    // The stored start date survives the load and save unchanged.
    EXPECT_EQ(saved.ReadString("Action1", "RPStartDate", ""), "12/2/2024");
}

// A click of the mouse on the middle of Control.
void MouseClick(HWND control) {
    // Moves the real cursor, so the control must be on screen and not covered.
    RECT r;
    ::GetWindowRect(control, &r);
    // Absolute mouse input maps the primary screen onto 0..65535. Dividing by width-1 maps the
    // last pixel to 65535: on a 1920-wide screen, x 960 becomes 960 * 65535 / 1919 = 32784.
    const int w = ::GetSystemMetrics(SM_CXSCREEN) - 1, h = ::GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT input[3] = {};
    for (INPUT& i : input) i.type = INPUT_MOUSE;
    input[0].mi.dx = ((r.left + r.right) / 2) * 65535 / w;
    input[0].mi.dy = ((r.top + r.bottom) / 2) * 65535 / h;
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // The press and release follow the move in the same call, so they land on the control's
    // centre.
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(3, input, sizeof(INPUT));
}

// The next runs under the pattern follow a click on a pattern's button and the toggle.
TEST_F(EditorDialog, TheNextRunsFollowThePattern) {
    // Every 3 days from 12/9 at 8:00 PM, later that day than the fake clock's 10:33 AM, so the
    // list starts today: 12/9, 12/12, 12/15, 12/18, 12/21.
    EditAction1(
        "[Action1]\r\nTitle=T\r\nBehavior=0\r\nStartTime=8:00:00 PM\r\n"
        "RPRecurrenceType=0\r\nRPInterval=3\r\nRPStartDate=12/9/2024\r\n");
    auto list = [&] {
        char text[1024] = "";
        ::GetDlgItemTextA(::GetParent(form.EditTitle.Handle()), IDC_lblNextRuns, text, sizeof text);
        return std::string(text);
    };
    RunModal(form,
             {[&] {
                  EXPECT_EQ(list(),
                            "Monday, 12/9/2024 8:00:00 PM\r\nThursday, 12/12/2024 8:00:00 "
                            "PM\r\nSunday, 12/15/2024 8:00:00 PM\r\nWednesday, "
                            "12/18/2024 8:00:00 PM\r\nSaturday, 12/21/2024 8:00:00 PM");
                  MouseClick(form.RecurrencePage.RadioButtonWeekly.Handle());
              },
              [] {},  // the click arrives
              [&] {
                  ASSERT_TRUE(form.RecurrencePage.RadioButtonWeekly.Checked());
                  // Every week on the start's weekday, Monday.
                  EXPECT_EQ(
                      list().rfind(
                          "Monday, 12/9/2024 8:00:00 PM\r\nMonday, 12/16/2024 8:00:00 PM\r\n", 0),
                      0u);
                  Click(form.btnEnableThisEvent.Handle());
              },
              [&] {
                  // Disabling the event replaces the list with this one line.
                  EXPECT_EQ(list(), "This event will not run.");
                  PressKey(VK_ESCAPE);
              }});
}

// OK asks before saving what is plainly not meant; No keeps the editor open with nothing
// written, Yes saves as before.
TEST_F(EditorDialog, AWarningAtOkIsAskedAndNoKeepsTheEditorOpen) {
    const std::string file =
        "[Action1]\r\nTitle=T\r\nBehavior=2\r\nStartTime=9:00:00 AM\r\n"
        "RPRecurrenceType=0\r\nRPInterval=1\r\nRPStartDate=12/9/2024\r\n";
    EditAction1(file);
    // The fake answers No to the first question.
    fake.questionAnswer = false;
    RunModal(form, {[&] { Click(form.BitBtnOK.Handle()); },
                    [&] {
                        ASSERT_EQ(fake.questions.size(), 1u);
                        EXPECT_NE(fake.questions[0].find("at once: Power Off Safely."),
                                  std::string::npos);
                        // Answering No wrote nothing and left the editor open.
                        EXPECT_EQ(ReadFile(eventFile), file);
                        fake.questionAnswer = true;
                        Click(form.BitBtnOK.Handle());
                    }});
    EXPECT_EQ(form.Cancelled, 0);
    // The second OK asks again, and Yes saves.
    EXPECT_EQ(fake.questions.size(), 2u);
    EXPECT_EQ(Saved().ReadString("Action1", "StartTime", ""), "9:00:00 AM");
    // Only questions were asked; no message box appeared.
    EXPECT_TRUE(fake.messageBoxes.empty());
}

TEST_F(EditorDialog, AnUnreadablePasswordIsReportedBeforeTheEditorShowsAndNothingIsWritten) {
    // A stored password that DecryptString can't read.
    const std::string file = "[Action1]\r\nTitle=T\r\nPassword=00G1\r\n";
    WriteEventFile(file);
    form.SectionName = "Action1";
    form.EditMode = 1;
    RunModal(form, {[&] {
                 EXPECT_EQ(form.EditPassword1.Text(), "");
                 EXPECT_EQ(form.EditPassword2.Text(), "");
                 // The editor opens with both fields empty and protection off, after one box that
                 // names the password.
                 EXPECT_FALSE(form.CheckBoxEnablePasswordProtection.Checked());
                 PressKey(VK_ESCAPE);
             }});
    ASSERT_EQ(fake.messageBoxes.size(), 1u);
    EXPECT_NE(fake.messageBoxes[0].text.find("password"), std::string::npos);
    // The report and the Escape leave the file untouched.
    EXPECT_EQ(ReadFile(eventFile), file);
}

// An event file another program holds open without read sharing: the editor's OK and Delete
// write nothing and say why, with the system's reason.
TEST_F(EditorDialog, ASaveAndADeleteOfAFileThatCantBeReadWriteNothingAndSayWhy) {
    const std::string file = "[Action1]\r\nTitle=One\r\n[Action2]\r\nTitle=Two\r\n";
    WriteEventFile(file);
    // Share mode 0 makes every other open of the file fail with a sharing violation until the
    // handle is closed.
    HANDLE held = ::CreateFileA(eventFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The box text is three parts joined by "\r": the file, the system's reason, and what to do.
    const std::string expected = "Fail to read file " + eventFile + ".\r" +
                                 SystemErrorText(ERROR_SHARING_VIOLATION) +
                                 "\rThe events are not changed: please try again when the file "
                                 "can be read.";

    form.SectionName = "Action2";
    form.EditMode = 1;
    RunModal(form, {[&] { PressKey(VK_RETURN); },
                    [&] {
                        // The failed save keeps the editor open with what was typed.
                        EXPECT_TRUE(form.Visible());
                        PressKey(VK_ESCAPE);
                    }});
    std::string reason;
    // A delete meets the same failure, and SaveFailureMessage builds exactly the text the editor
    // showed.
    EXPECT_EQ(DeleteEventFromFile(eventFile, "Action1", &reason), TSaveResult::ReadFailed);
    EXPECT_EQ(SaveFailureMessage(TSaveResult::ReadFailed, eventFile, reason), expected);
    ::CloseHandle(held);

    EXPECT_EQ(Boxes(), Strings{expected});
    EXPECT_EQ(ReadFile(eventFile), file);
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "\\Config\\*.tmp").c_str(), &found);
    // A save that fails part way must not leave a .tmp file in the Config folder.
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file was left behind";
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

// Another program holds the record of done tasks past the second a save waits for it: the OK
// writes nothing (the edited event would stay done today) and says so; once let go, OK saves.
TEST_F(EditorDialog, ASaveWhoseRecordOfDoneTasksIsHeldElsewhereWritesNothingAndSaysWhy) {
    const std::string file = "[Action1]\r\nTitle=One\r\n";
    WriteEventFile(file);
    // Action1 is recorded as done today, so a save that went through would clear it.
    ASSERT_TRUE(MarkOccurrenceDone("Action1", fake.now));
    HANDLE held = ::CreateFileA((GetDoneRecordPath(eventFile) + ".lock").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OVERLAPPED at = {};
    // An exclusive lock on the first byte of the lock file. LOCKFILE_FAIL_IMMEDIATELY makes the
    // test fail at once instead of waiting if the lock can't be taken.
    ASSERT_TRUE(
        ::LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    form.SectionName = "Action1";
    form.EditMode = 1;
    RunModal(form, {[&] {
                        form.EditTitle.SetText("Two");
                        PressKey(VK_RETURN);
                    },
                    [&] {
                        EXPECT_TRUE(form.Visible());
                        EXPECT_EQ(Boxes(),
                                  Strings{RecordFailureMessage(
                                      eventFile, "it is in use; please try again in a moment")});
                        // Still the original text: the title typed in the first step was not
                        // written.
                        EXPECT_EQ(ReadFile(eventFile), file);
                        ::CloseHandle(held);
                        PressKey(VK_RETURN);
                    }});
    EXPECT_EQ(form.Cancelled, 0);
    EXPECT_NE(ReadFile(eventFile).find("Title=Two\r\n"), std::string::npos);
    // The successful save took Action1 out of the done record.
    EXPECT_EQ(ReadDoneRecord(eventFile).count("Action1"), 0u);
}

// The editor's save path replaces the file in one step: a reader in another process, reading all
// the while, never sees the saved section with only some of its keys.
TEST_F(DialogTest, AReaderInAnotherProcessNeverSeesHalfASavedSection) {
    TVesperonEntryValues values = NewEventValues("Action1", fake.now);
    values.slToDo = {"C:\\a.exe", "C:\\b.exe"};
    WriteEventFile("[Action0]\r\nTitle=Before\r\n");
    ASSERT_EQ(SaveEventToFile(eventFile, "Action1", values, NewEventPattern), TSaveResult::Saved);
    const std::size_t keys = TIniFile(eventFile).ReadSection("Action1").size();
    ASSERT_EQ(keys, 35u);

    std::string self = os::System().ProgramFilePath();
    std::string stop = folder + "\\stop", result = folder + "\\reads.txt";
    // The reader gets the event file, the section, the expected key count, a stop file to watch
    // for, and a file to write its counts to.
    std::string commandLine = "\"" + self.substr(0, self.find_last_of('\\') + 1) +
                              "event_file_reader.exe\" \"" + eventFile + "\" Action1 " +
                              std::to_string(keys) + " \"" + stop + "\" \"" + result + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &si, &pi));
    ::CloseHandle(pi.hThread);
    ::Sleep(300);            // the reader is reading
    fake.realPauses = true;  // a replace the reader holds up is retried in real time
    int failed = 0;
    // Each of the 1000 saves changes the title and one of the two to-dos in turn, so a reader that
    // saw only part of a save would find mixed values.
    for (int i = 0; i < 1000; ++i) {
        values.strTitle = "Save " + std::to_string(i);
        values.slToDo[i % 2] = "C:\\run" + std::to_string(i) + ".exe";
        if (SaveEventToFile(eventFile, "Action1", values, NewEventPattern) != TSaveResult::Saved)
            ++failed;
    }
    // The stop file ends the reader, which gets up to 20 seconds to exit.
    std::ofstream(stop) << "stop";
    EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    // Starts at 99, so a failed GetExitCodeProcess can't pass as 0.
    DWORD code = 99;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(failed, 0);
    // Start at -1, so a missing or short result file fails the checks.
    long reads = 0, torn = -1, unreadable = -1;
    std::ifstream(result) >> reads >> torn >> unreadable;
    std::printf("reads %ld, torn %ld, unreadable %ld\n", reads, torn, unreadable);
    // More than 100 reads means the reader really overlapped the saves.
    EXPECT_GT(reads, 100);
    EXPECT_EQ(unreadable, 0);
    ::DeleteFileA(stop.c_str());
    ::DeleteFileA(result.c_str());
}

// --- The password prompt -------------------------------------------------------------------------

class PasswordDialog : public DialogTest {
  protected:
    TFrmPassword prompt;
};

TEST_F(PasswordDialog, OnlyTheExactPasswordIsAcceptedAndAWrongOneStaysForAnotherTry) {
    // The expected password has a space inside and one at the end; the comparison is exact, case
    // and blanks included.
    prompt.ExpectedPassword = "Se cret ";
    RunModal(prompt,
             {[&] {
                  EXPECT_EQ(prompt.Caption(), "Please enter the password");
                  EXPECT_EQ(::GetFocus(), prompt.EditPassword.Handle());
                  // The field shows '*' in place of each typed character.
                  EXPECT_EQ(::SendMessageA(prompt.EditPassword.Handle(), EM_GETPASSWORDCHAR, 0, 0),
                            '*');
                  // Real key presses of the lowercase form, which must be refused.
                  TypeText("se cret ");
              },
              [&] { PressKey(VK_RETURN); },
              [&] {
                  EXPECT_EQ(Boxes(), Strings{"The password is not correct, please try it again."});
                  // The refused text stays in the field, and PasswordAccepted stays false.
                  EXPECT_EQ(prompt.EditPassword.Text(), "se cret ");
                  EXPECT_FALSE(prompt.PasswordAccepted);
                  PressKey(VK_ESCAPE);  // does nothing
              },
              [&] {
                  // Escape left the prompt open, so the next try is still possible.
                  ASSERT_TRUE(prompt.Visible());
                  prompt.EditPassword.SetText("Se cret");
                  Click(prompt.BitBtnOK.Handle());
              },
              [&] {
                  EXPECT_EQ(fake.messageBoxes.size(), 2u);  // trailing blank missing
                  // Only the exact text, trailing blank included, is accepted.
                  prompt.EditPassword.SetText("Se cret ");
                  Click(prompt.BitBtnOK.Handle());
              }});
    EXPECT_TRUE(prompt.PasswordAccepted);
}

TEST_F(PasswordDialog, CancelAndTheCloseBoxRefuse) {
    // Runs the refusal twice, once by Cancel and once by the close box, each on its own new
    // prompt.
    for (int closeBox = 0; closeBox < 2; ++closeBox) {
        TFrmPassword p;
        p.ExpectedPassword = "";
        RunModal(p, {[&] {
                     if (closeBox)
                         ::SendMessageA(p.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
                     else
                         Click(p.BitBtnCancel.Handle());
                 }});
        EXPECT_FALSE(p.PasswordAccepted) << closeBox;
    }
    // Refusing shows no message box.
    EXPECT_TRUE(fake.messageBoxes.empty());

    // Protection on with an empty password: OK with an empty field is accepted.
    prompt.ExpectedPassword = "";
    // With an empty expected password, Enter in the empty field is accepted.
    RunModal(prompt, {[&] { PressKey(VK_RETURN); }});
    EXPECT_TRUE(prompt.PasswordAccepted);
}

}  // namespace
