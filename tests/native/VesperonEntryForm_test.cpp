/*
 * Tests the event editor's value layer and its writes to the event file. NewEventValues seeds a
 * TVesperonEntryValues, LoadEventValues and SaveEventValues map it to and from one INI section,
 * and SaveEventToFile and DeleteEventFromFile apply a section change to a file on disk, taking a
 * lock file beside it. The EntryForm fixture runs loads and saves through in-memory TIniFile text
 * against the FakeOs clock. EntryFormOnDisk writes into a real temporary folder through
 * FlakyReplaceOs, which can refuse reads of one path and fail atomic replaces a set number of
 * times. The pure rules (password check, option groups, to-do commands, readouts) need no fixture.
 */
#include "desktop/VesperonEntryForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/EncryptUnit.h"
#include "desktop/PasswordForm.h"
#include "desktop/RecurrencePage.h"
#include "engine/ShutdownEventUnit.h"
#include "tests/support/FakeOs.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// The recurrence keys of a new event: every day from today on.
void NewEventPattern(TIniFile& ini, const std::string& section) {
    // Builds the recurrence page state for today and writes its keys into the section. With the
    // fake clock at 12/9/2024 it yields the RP keys that end kNewEventSection. Its signature fits
    // the pattern callback SaveEventToFile takes.
    SaveRecurrence(NewRecurrencePageState(Date()), ini, section);
}

// Wraps INI text in a TIniFile so tests can state file contents as literal strings.
TIniFile Ini(const std::string& text) {
    TIniFile ini;
    ini.SetText(text);
    return ini;
}

// The fake's clock stands at Monday 12/9/2024 10:33:05 AM, United States formats.
class EntryForm : public ::testing::Test {
  protected:
    // Resetting on both sides keeps any format change made by a test, or by the code it runs, from
    // reaching the next test.
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
    // Starts from the new-event values and lets LoadEventValues read the Action1 section over
    // them. Missing keys take LoadEventValues' own defaults (Behavior 1, empty title), not the
    // new-event ones. The out flag receives LoadEventValues' result, which tells whether the
    // stored password could be read.
    TVesperonEntryValues Load(const std::string& text, bool* passwordRead = nullptr) {
        TVesperonEntryValues values = NewEventValues("Action1", fake.now);
        bool read = LoadEventValues(Ini(text), "Action1", fake.now, values);
        if (passwordRead) *passwordRead = read;
        return values;
    }
    // Returns the whole text after the save, so tests can check that other sections and unrelated
    // keys survive it.
    static std::string Save(const std::string& text, const TVesperonEntryValues& values) {
        TIniFile ini = Ini(text);
        SaveEventValues(ini, "Action1", values);
        return ini.GetText();
    }
    test::FakeOs fake;
    // Declared after the fake, so it installs that fake for the whole test and is destroyed before
    // it.
    os::ScopedOs scoped{fake};
};

// A fake whose replace of a file fails a given number of times before it works, and whose reads
// of the file `unreadable` are refused.
struct FlakyReplaceOs : test::FakeOs {
    // failures is how many more replaces fail before one is passed on. attempts counts every
    // replace call, failed or not.
    int failures = 0;
    int attempts = 0;
    std::string unreadable;
    os::FileRead ReadWholeFile(const std::string& path, std::string& text,
                               std::string& reason) override {
        // Every other path reads through the base fake unchanged.
        if (path != unreadable) return FakeOs::ReadWholeFile(path, text, reason);
        reason = "Access is denied.";
        return os::FileRead::Failed;
    }
    bool ReplaceFileAtomically(const std::string& source, const std::string& target) override {
        // Counted before the failure check, so a test can tell that no replace was tried at all
        // (attempts stays 0) from one that failed.
        ++attempts;
        if (failures > 0) {
            --failures;
            return false;
        }
        return FakeOs::ReplaceFileAtomically(source, target);
    }
};

class EntryFormOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFormatSettings();
        // The folder name joins the run's random seed and the test's name, so each test of each
        // run gets its own folder. Any leftover folder is removed before it is made again.
        dir =
            fs::temp_directory_path() /
            ("vesperon-entry-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // create_directories returns false when the folder already exists, so this also proves the
        // removal worked.
        ASSERT_TRUE(fs::create_directories(dir));
        path = (dir / "Config.INI").string();
    }
    void TearDown() override {
        fs::remove_all(dir);
        ResetFormatSettings();
    }
    // Binary mode writes the \r\n line ends of the expectations byte for byte.
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The record of done occurrences sits beside the event file with a .done suffix. A file that
    // doesn't exist reads as empty text.
    std::string ReadRecord() const {
        std::ifstream in(path + ".done", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The folder's files in name order.
    Strings Files() const {
        Strings names;
        // Sorting removes the dependence on the directory iterator's order, which the standard
        // leaves unspecified.
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    FlakyReplaceOs fake;
    os::ScopedOs scoped{fake};
    fs::path dir;
    std::string path;
};

// The exact text a new Action1 produces when saved into no file, with the fake clock at 10:33:05
// AM on 12/9/2024. It holds the keys in the order SaveEventValues writes them, then the recurrence
// keys NewEventPattern adds.
const char kNewEventSection[] =
    "[Action1]\r\n"
    "Title=Action1\r\n"
    "Behavior=0\r\n"
    "StartTime=10:33:05 AM\r\n"
    "EnableThisEvent=1\r\n"
    "CountDownTime=10\r\n"
    "EnableAbort=1\r\n"
    "EnableSoundAlarm=0\r\n"
    "SoundFile=\r\n"
    "EnablePasswordProtection=0\r\n"
    "Password=@@\r\n"  // the two scrambled characters of the empty password
    "CondEffectiveDuration=10\r\n"
    "CondEnableCheckCPUIdle=0\r\n"
    "CondCPUIdleLevel=1\r\n"
    "CondCPUIdleDuration=30\r\n"
    "CondCPUIdleUnit=0\r\n"
    "CondEnableCheckCPUBusy=0\r\n"
    "CondCPUBusyLevel=80\r\n"
    "CondCPUBusyDuration=5\r\n"
    "CondCPUBusyUnit=1\r\n"
    "CondEnableCheckUserIdle=0\r\n"
    "CondUserIdleDuration=15\r\n"
    "CondEnableCheckNetIdle=0\r\n"
    "CondNetIdleLevel=50\r\n"
    "CondNetIdleDuration=5\r\n"
    "CondEnableCheckProcess=0\r\n"
    "CondProcessName=\r\n"
    "ToDoNum=0\r\n"
    "RPStartDate=12/9/2024\r\n"
    "RPEndDate=12/9/2024\r\n"
    "RPEndType=0\r\n"
    "RPRecurrenceType=0\r\n"
    "RPInterval=1\r\n"
    "RPDayOfWeekMask=2\r\n";  // Monday

// The scrambled empty password carries a random seed: compare every line but that one's value.
std::string MaskPassword(std::string text) {
    // Searching from the line break keeps EnablePasswordProtection= from matching.
    std::size_t at = text.find("\r\nPassword=");
    if (at == std::string::npos) return text;
    // 11 is the length of "\r\nPassword=", so at now points at the value.
    at += 11;
    std::size_t end = text.find("\r\n", at);
    // end - at is the value's length. It is checked, and the value decrypted, before anything is
    // replaced.
    EXPECT_EQ(end - at, 2u) << "an empty password scrambles to two characters";
    EXPECT_EQ(DecryptString(text.substr(at, end - at), TaskPasswordKey), "");
    // Only the value is replaced, so the caller can compare the rest of the text byte for byte.
    return text.replace(at, end - at, "@@");
}

TEST_F(EntryFormOnDisk, ANewEventSavedUnchangedWritesEveryKeyInOrderIntoANewFile) {
    TVesperonEntryValues values = NewEventValues("Action1", fake.now);
    // No file exists yet, so this save creates it and writes the whole section plus the recurrence
    // keys.
    EXPECT_EQ(SaveEventToFile(path, "Action1", values, NewEventPattern), TSaveResult::Saved);
    EXPECT_EQ(MaskPassword(Read()), kNewEventSection);
    // Beside the event file only the lock every change of it takes.
    EXPECT_EQ(Files(), (Strings{"Config.INI", "Config.INI.lock"}));

    // Saved again, every key is replaced in place.
    values.strTitle = "Backup";
    ASSERT_EQ(SaveEventToFile(path, "Action1", values, NewEventPattern), TSaveResult::Saved);
    std::string expected = kNewEventSection;
    // 13 is the length of "Title=Action1". Only that value changes: the key keeps its place
    // instead of moving to the section's end.
    expected.replace(expected.find("Title=Action1"), 13, "Title=Backup");
    EXPECT_EQ(MaskPassword(Read()), expected);
}

TEST_F(EntryForm, MissingKeysLoadAsTheEditorDefaults) {
    bool passwordRead = false;
    TVesperonEntryValues v = Load("[Action1]\r\n", &passwordRead);
    // A section with no Password key still counts as a readable password.
    EXPECT_TRUE(passwordRead);
    EXPECT_EQ(v.strTitle, "");
    // Behavior reads 1 here, though a new event saves 0.
    EXPECT_EQ(v.iBehavior, 1);
    // A missing start time takes the now passed to LoadEventValues.
    EXPECT_EQ(v.dtStartTime, fake.now);
    EXPECT_TRUE(v.bEnableThisEvent);
    EXPECT_EQ(v.iCountDownTime, 10);
    EXPECT_TRUE(v.bEnableAbort);
    EXPECT_FALSE(v.bEnableSoundAlarm);
    EXPECT_EQ(v.strSoundFile, "");
    EXPECT_FALSE(v.bEnablePasswordProtection);
    EXPECT_EQ(v.strPassword1, "");
    EXPECT_EQ(v.strPassword2, "");
    EXPECT_EQ(v.iCondEffectiveDuration, 10);
    EXPECT_FALSE(v.bCondEnableCheckCPUIdle);
    EXPECT_EQ(v.iCondCPUIdleLevel, 1);
    EXPECT_EQ(v.iCondCPUIdleDuration, 30);
    EXPECT_EQ(v.iCondCPUIdleUnit, 0);
    EXPECT_FALSE(v.bCondEnableCheckCPUBusy);
    EXPECT_EQ(v.iCondCPUBusyLevel, 80);
    EXPECT_EQ(v.iCondCPUBusyDuration, 5);
    EXPECT_EQ(v.iCondCPUBusyUnit, 1);
    EXPECT_EQ(v.slToDo, Strings{});
    EXPECT_EQ(v.iToDoIndex, -1);
}

TEST_F(EntryForm, StoredValuesLoadAndSaveBackAsTheControlsHoldThem) {
    // The inner and trailing spaces show that the password round-trips untrimmed.
    const std::string password = EncryptString("Se cret ", TaskPasswordKey);
    TVesperonEntryValues v = Load(
        "[Action1]\r\nTitle=Nightly\r\nBehavior=9\r\nStartTime=11:45:00 PM\r\n"
        "EnableThisEvent=0\r\nCountDownTime=30\r\nEnableAbort=0\r\nEnableSoundAlarm=1\r\n"
        "SoundFile=C:\\bell.wav\r\nEnablePasswordProtection=1\r\nPassword=" +
        password +
        "\r\nCondEffectiveDuration=2\r\nCondEnableCheckCPUIdle=1\r\nCondCPUIdleLevel=7\r\n"
        "CondCPUIdleDuration=40\r\nCondCPUIdleUnit=2\r\nCondEnableCheckCPUBusy=1\r\n"
        "CondCPUBusyLevel=95\r\nCondCPUBusyDuration=6\r\nCondCPUBusyUnit=0\r\n"
        "CondEnableCheckUserIdle=1\r\nCondUserIdleDuration=20\r\nCondEnableCheckNetIdle=1\r\n"
        "CondNetIdleLevel=300\r\nCondNetIdleDuration=9\r\nCondEnableCheckProcess=1\r\n"
        "CondProcessName=export.exe;setup.exe\r\n");
    EXPECT_EQ(v.strTitle, "Nightly");
    EXPECT_EQ(v.iBehavior, 9);
    // Parsed in the United States time format the fixture resets to. EXPECT_NEAR allows for
    // floating rounding of the time fraction.
    EXPECT_NEAR(v.dtStartTime, EncodeTime(23, 45, 0, 0), 1e-9);
    EXPECT_FALSE(v.bEnableThisEvent);
    EXPECT_EQ(v.iCountDownTime, 30);
    EXPECT_FALSE(v.bEnableAbort);
    EXPECT_TRUE(v.bEnableSoundAlarm);
    EXPECT_EQ(v.strSoundFile, "C:\\bell.wav");
    EXPECT_TRUE(v.bEnablePasswordProtection);
    // Both boxes hold the password, so OK passes unless the user changes one of them.
    EXPECT_EQ(v.strPassword1, "Se cret ");
    EXPECT_EQ(v.strPassword2, "Se cret ");
    EXPECT_EQ(ValidatePassword(v), "");
    EXPECT_EQ(v.iCondEffectiveDuration, 2);
    EXPECT_TRUE(v.bCondEnableCheckCPUIdle);
    EXPECT_EQ(v.iCondCPUIdleLevel, 7);
    EXPECT_EQ(v.iCondCPUIdleDuration, 40);
    EXPECT_EQ(v.iCondCPUIdleUnit, 2);
    EXPECT_TRUE(v.bCondEnableCheckCPUBusy);
    EXPECT_EQ(v.iCondCPUBusyLevel, 95);
    EXPECT_EQ(v.iCondCPUBusyDuration, 6);
    EXPECT_EQ(v.iCondCPUBusyUnit, 0);

    // Saving into empty text writes a fresh section. Reloading it then checks the keys the first
    // block did not examine.
    TIniFile saved = Ini(Save("", v));
    EXPECT_EQ(saved.ReadString("Action1", "StartTime", ""), "11:45:00 PM");
    EXPECT_EQ(saved.ReadString("Action1", "EnableThisEvent", ""), "0");
    EXPECT_EQ(DecryptString(saved.ReadString("Action1", "Password", ""), TaskPasswordKey),
              "Se cret ");
    // A clock of 0 is enough here because the saved section holds every key, StartTime included.
    TVesperonEntryValues again = NewEventValues("Action1", 0);
    ASSERT_TRUE(LoadEventValues(saved, "Action1", 0, again));
    EXPECT_EQ(again.strTitle, v.strTitle);
    EXPECT_EQ(again.iCondCPUBusyLevel, v.iCondCPUBusyLevel);
    EXPECT_TRUE(again.bCondEnableCheckUserIdle && again.bCondEnableCheckNetIdle &&
                again.bCondEnableCheckProcess);
    EXPECT_EQ(again.iCondUserIdleDuration, 20);
    EXPECT_EQ(again.iCondNetIdleLevel, 300);
    EXPECT_EQ(again.iCondNetIdleDuration, 9);
    EXPECT_EQ(again.strCondProcessName, "export.exe;setup.exe");
    // A reloaded password fills both boxes, so the second box now equals the original first box.
    EXPECT_EQ(again.strPassword2, v.strPassword1);
}

// Each case stores one key, loads it and saves it back. The loaded value must be clamped to its
// control's range and saved as that clamped number, so a bad stored value is repaired by the next
// save.
TEST_F(EntryForm, ValuesOutOfRangeAreBroughtIntoTheirControls) {
    struct Case {
        const char* key;
        const char* stored;
        // Pointer to the int member the key loads into, read below as v.*c.field.
        int TVesperonEntryValues::*field;
        int loaded;
    } cases[] = {
        {"CountDownTime", "5000", &TVesperonEntryValues::iCountDownTime, 3600},
        {"CountDownTime", "-5", &TVesperonEntryValues::iCountDownTime, 0},
        {"CondEffectiveDuration", "3601", &TVesperonEntryValues::iCondEffectiveDuration, 3600},
        {"CondCPUIdleLevel", "0", &TVesperonEntryValues::iCondCPUIdleLevel, 1},
        {"CondCPUBusyLevel", "101", &TVesperonEntryValues::iCondCPUBusyLevel, 100},
        {"CondCPUIdleDuration", "99999", &TVesperonEntryValues::iCondCPUIdleDuration, 3600},
        {"CondCPUBusyDuration", "-1", &TVesperonEntryValues::iCondCPUBusyDuration, 0},
        {"CondUserIdleDuration", "0", &TVesperonEntryValues::iCondUserIdleDuration, 1},
        {"CondNetIdleLevel", "1000001", &TVesperonEntryValues::iCondNetIdleLevel, 1000000},
        {"CondNetIdleDuration", "1441", &TVesperonEntryValues::iCondNetIdleDuration, 1440},
        {"CondNetIdleLevel", "fast", &TVesperonEntryValues::iCondNetIdleLevel, 50},
        // A list given an index it has no item for shows no selection and saves -1.
        {"Behavior", "12", &TVesperonEntryValues::iBehavior, -1},
        {"Behavior", "-3", &TVesperonEntryValues::iBehavior, -1},
        {"Behavior", "10", &TVesperonEntryValues::iBehavior, 10},
        {"CondCPUIdleUnit", "3", &TVesperonEntryValues::iCondCPUIdleUnit, -1},
        {"CondCPUBusyUnit", "-1", &TVesperonEntryValues::iCondCPUBusyUnit, -1},
        // Unreadable numbers read as the missing-key value.
        {"CountDownTime", "ten", &TVesperonEntryValues::iCountDownTime, 10},
        {"Behavior", "", &TVesperonEntryValues::iBehavior, 1},
    };
    for (const Case& c : cases) {
        TVesperonEntryValues v =
            Load(std::string("[Action1]\r\n") + c.key + "=" + c.stored + "\r\n");
        // For example, CountDownTime=5000 loads as 3600 and saves as 3600. The streamed key and
        // text name the failing case.
        EXPECT_EQ(v.*c.field, c.loaded) << c.key << "=" << c.stored;
        // The "?" default would show if the save dropped the key.
        EXPECT_EQ(Ini(Save("", v)).ReadString("Action1", c.key, "?"), std::to_string(c.loaded))
            << c.key << "=" << c.stored;
    }
}

TEST_F(EntryForm, ToDoItemsLoadWithoutBlanksAndSaveBackRenumbered) {
    TVesperonEntryValues v = Load(
        "[Action1]\r\nToDoNum=3\r\nToDo1=C:\\a.exe\r\nToDo2=   \r\nToDo3=C:\\c.bat\r\n"
        "ToDo5=beyond the count\r\nTodo4=also beyond\r\nToDo0=zero\r\nToDo02=not a number\r\n");
    EXPECT_EQ(v.slToDo, (Strings{"C:\\a.exe", "C:\\c.bat"}));
    // A non-empty list loads with its first item selected.
    EXPECT_EQ(v.iToDoIndex, 0);

    TIniFile saved = Ini(
        Save("[Action1]\r\nToDoNum=3\r\nToDo1=C:\\a.exe\r\nToDo2=   \r\nToDo3=C:\\c.bat\r\n"
             "ToDo5=beyond the count\r\nTodo4=also beyond\r\nToDo0=zero\r\nToDo02=not a number\r\n"
             "[Action2]\r\nToDoNum=1\r\nToDo1=other\r\n",
             v));
    EXPECT_EQ(saved.ReadInteger("Action1", "ToDoNum", -1), 2);
    EXPECT_EQ(saved.ReadString("Action1", "ToDo1", ""), "C:\\a.exe");
    EXPECT_EQ(saved.ReadString("Action1", "ToDo2", ""), "C:\\c.bat");
    EXPECT_FALSE(saved.ValueExists("Action1", "ToDo3"));
    // Keys above the old count, and keys that only look like items, are neither shown nor
    // deleted; the other section is untouched.
    EXPECT_EQ(saved.ReadString("Action1", "ToDo5", ""), "beyond the count");
    EXPECT_EQ(saved.ReadString("Action1", "ToDo4", ""), "also beyond");
    EXPECT_EQ(saved.ReadString("Action1", "ToDo0", ""), "zero");
    EXPECT_EQ(saved.ReadString("Action1", "ToDo02", ""), "not a number");
    EXPECT_EQ(saved.ReadString("Action2", "ToDo1", ""), "other");

    // A later save of five items overwrites them.
    for (const char* item : {"C:\\x", "C:\\y", "C:\\z"}) AddToDo(v, item);
    TIniFile five = Ini(Save(saved.GetText(), v));
    EXPECT_EQ(five.ReadInteger("Action1", "ToDoNum", -1), 5);
    EXPECT_EQ(five.ReadString("Action1", "ToDo4", ""), "C:\\y");
    EXPECT_EQ(five.ReadString("Action1", "ToDo5", ""), "C:\\z");
}

TEST_F(EntryForm, AHugeToDoCountIsReadAndDeletedByTheKeysThatExist) {
    const std::string text =
        "[Action1]\r\nToDoNum=2000000000\r\nToDo1=first\r\nToDo1999999999=last\r\n";
    TVesperonEntryValues v = Load(text);
    EXPECT_EQ(v.slToDo, (Strings{"first", "last"}));
    v.slToDo = {"only"};
    // The far key is removed even though the new list holds one item.
    EXPECT_EQ(Save(text, v).find("last"), std::string::npos);
}

TEST_F(EntryForm, AnUnreadablePasswordLoadsEmptyAndIsReported) {
    for (const char* protection : {"0", "1"}) {
        bool passwordRead = true;
        // The Password value can't be decrypted. The load reports false and leaves both boxes
        // empty, whether protection is on or off.
        TVesperonEntryValues v = Load(std::string("[Action1]\r\nTitle=T\r\n") +
                                          "EnablePasswordProtection=" + protection +
                                          "\r\nPassword=00G1\r\nCondCPUBusyLevel=55\r\n",
                                      &passwordRead);
        EXPECT_FALSE(passwordRead) << protection;
        EXPECT_EQ(v.strPassword1, "");
        EXPECT_EQ(v.strPassword2, "");
        EXPECT_EQ(v.bEnablePasswordProtection, protection[0] == '1');
        // The keys after the password are read all the same.
        EXPECT_EQ(v.iCondCPUBusyLevel, 55);
        EXPECT_EQ(v.strTitle, "T");
    }
}

TEST_F(EntryForm, OnlyADifferingConfirmationUnderProtectionIsRefused) {
    struct Case {
        bool protection;
        const char* password1;
        const char* password2;
        bool accepted;
    } cases[] = {
        {true, "", "", true},         {true, "abc", "abc", true},  {true, "abc", "ABC", false},
        {true, "abc", "abc ", false}, {false, "abc", "xyz", true},
    };
    // Boxes are compared only under protection, exactly and with case: "ABC" and a trailing space
    // are refused. With protection off, differing boxes pass.
    for (const Case& c : cases) {
        TVesperonEntryValues v = NewEventValues("Action1", 0);
        v.bEnablePasswordProtection = c.protection;
        v.strPassword1 = c.password1;
        v.strPassword2 = c.password2;
        EXPECT_EQ(
            ValidatePassword(v),
            c.accepted ? "" : "Make sure the password is the same as the password confirmation.")
            << c.protection << " '" << c.password1 << "' '" << c.password2 << "'";
    }
    // With protection off, the first box is what is saved.
    TVesperonEntryValues v = NewEventValues("Action1", 0);
    // With protection off, the second box is ignored and the first is encrypted into Password.
    v.strPassword1 = "first";
    v.strPassword2 = "second";
    EXPECT_EQ(
        DecryptString(Ini(Save("", v)).ReadString("Action1", "Password", ""), TaskPasswordKey),
        "first");
}

TEST(EntryFormRules, OptionGroupsFollowTheirCheckBoxes) {
    TVesperonEntryValues v = NewEventValues("Action1", 0);
    // A new event has each of these groups off.
    TOptionGroupStates s = UpdateOptionGroups(v);
    EXPECT_FALSE(s.bSoundAlarm || s.bTestToPlay || s.bPassword || s.bCondCPUIdle || s.bCondCPUBusy);

    struct Case {
        bool alarm;
        const char* file;
        bool group, test;
    } sound[] = {{true, "", true, false},
                 {true, " \t ", true, false},
                 {true, "a.wav", true, true},
                 {false, "a.wav", false, false}};
    // The sound group follows the alarm box alone. The test button also needs a sound file that
    // isn't blank after trimming whitespace.
    for (const Case& c : sound) {
        v.bEnableSoundAlarm = c.alarm;
        v.strSoundFile = c.file;
        s = UpdateOptionGroups(v);
        EXPECT_EQ(s.bSoundAlarm, c.group) << c.alarm << " '" << c.file << "'";
        EXPECT_EQ(s.bTestToPlay, c.test) << c.alarm << " '" << c.file << "'";
    }
    // Chained assignment turns on three boxes at once, and each group follows only its own box.
    v.bEnablePasswordProtection = v.bCondEnableCheckCPUBusy = v.bCondEnableCheckNetIdle = true;
    s = UpdateOptionGroups(v);
    EXPECT_TRUE(s.bCondNetIdle);
    EXPECT_FALSE(s.bCondUserIdle || s.bCondProcess);
    EXPECT_TRUE(s.bPassword);
    EXPECT_FALSE(s.bCondCPUIdle);
    EXPECT_TRUE(s.bCondCPUBusy);
}

TEST(EntryFormRules, ToDoButtonsFollowTheListAndItsSelection) {
    struct Case {
        int count, index;
        bool del, up, down, test;
    } cases[] = {
        {0, -1, false, false, false, false}, {1, 0, true, false, false, true},
        {3, 0, true, false, true, true},     {3, 1, true, true, true, true},
        {3, 2, true, true, false, true},     {3, -1, true, true, true, true},
    };
    for (const Case& c : cases) {
        // Delete and Test need a non-empty list. Up needs a selection other than the first item,
        // and Down one other than the last. Index -1 on a non-empty list enables all four.
        TToDoButtonStates s = ToDoButtonStates(c.count, c.index);
        EXPECT_EQ(s.bDel, c.del) << c.count << "/" << c.index;
        EXPECT_EQ(s.bUp, c.up) << c.count << "/" << c.index;
        EXPECT_EQ(s.bDown, c.down) << c.count << "/" << c.index;
        EXPECT_EQ(s.bTest, c.test) << c.count << "/" << c.index;
    }
}

TEST(EntryFormRules, ToDoCommandsKeepTheSelectionOnTheItemTheUserSees) {
    enum Op { Del, Up, Down };
    struct Case {
        Strings items;
        int index;
        Op op;
        Strings after;
        int selected;
    } cases[] = {
        {{"a", "b", "c"}, 1, Del, {"a", "c"}, 1},  // the item that took its place
        {{"a", "b", "c"}, 2, Del, {"a", "b"}, 1},  // the new last item
        {{"a"}, 0, Del, {}, -1},                   // nothing left to select
        {{"a", "b"}, -1, Del, {"a", "b"}, -1},     // no selection: nothing happens
        {{"a", "b", "c"}, 2, Up, {"a", "c", "b"}, 1},
        {{"a", "b", "c"}, 0, Up, {"a", "b", "c"}, 0},
        {{"a", "b", "c"}, 0, Down, {"b", "a", "c"}, 1},
        {{"a", "b", "c"}, 2, Down, {"a", "b", "c"}, 2},
        {{"a", "b"}, -1, Down, {"a", "b"}, -1},
    };
    for (const Case& c : cases) {
        TVesperonEntryValues v;
        v.slToDo = c.items;
        v.iToDoIndex = c.index;
        // Each command acts on the selected item, and the selection follows the moved item or the
        // item that fills the deleted slot. A move at either end, or any command with no
        // selection, changes nothing.
        if (c.op == Del) DeleteToDo(v);
        if (c.op == Up) MoveToDoUp(v);
        if (c.op == Down) MoveToDoDown(v);
        EXPECT_EQ(v.slToDo, c.after) << c.op << " at " << c.index;
        EXPECT_EQ(v.iToDoIndex, c.selected) << c.op << " at " << c.index;
    }

    TVesperonEntryValues v;
    // AddToDo trims surrounding whitespace, ignores a blank entry and selects the item it adds.
    // Two real adds therefore end with index 1.
    AddToDo(v, "  C:\\Tools\\clean.bat \t");
    AddToDo(v, "   ");
    AddToDo(v, "C:\\Tools\\clean.bat");  // duplicates are allowed
    EXPECT_EQ(v.slToDo, (Strings{"C:\\Tools\\clean.bat", "C:\\Tools\\clean.bat"}));
    EXPECT_EQ(v.iToDoIndex, 1);
}

TEST(EntryFormRules, CpuReadoutRoundsHalvesToEven) {
    struct Case {
        bool checked;
        double usage;
        const char* text;
    } cases[] = {{true, 2.5, "2%"},     {true, 3.5, "4%"},   {true, 0.49, "0%"},
                 {true, 99.51, "100%"}, {false, 57.0, "0%"}, {true, 0, "0%"}};
    // Rounds half to even (2.5 gives 2, 3.5 gives 4). An unchecked box shows 0% whatever the
    // usage.
    for (const Case& c : cases)
        EXPECT_EQ(CpuUsageReadout(c.checked, c.usage), c.text) << c.checked << " " << c.usage;
}

TEST(EntryFormRules, ActivityReadouts) {
    // Milliseconds truncate to whole minutes: 239999 ms reads 3 min. The first flag off gives 0
    // min whatever the time, and the second flag off gives unknown.
    EXPECT_EQ(UserIdleReadout(true, true, 3 * 60000 + 59999), "3 min");
    EXPECT_EQ(UserIdleReadout(true, true, 59999), "0 min");
    EXPECT_EQ(UserIdleReadout(true, false, 0), "unknown");
    EXPECT_EQ(UserIdleReadout(false, true, 600000), "0 min");
    // Rounds half to even, like the CPU readout: 12.5 gives 12 and 13.5 gives 14.
    EXPECT_EQ(NetworkReadout(true, 12.5), "12 KB/s");
    EXPECT_EQ(NetworkReadout(true, 13.5), "14 KB/s");
    EXPECT_EQ(NetworkReadout(false, 400), "0 KB/s");
    // With the first flag off the answer is no. With the second off it is unknown. Otherwise the
    // third flag picks yes or no.
    EXPECT_EQ(ProcessReadout(true, true, true), "yes");
    EXPECT_EQ(ProcessReadout(true, true, false), "no");
    EXPECT_EQ(ProcessReadout(true, false, false), "unknown");
    EXPECT_EQ(ProcessReadout(false, true, true), "no");
}

TEST_F(EntryFormOnDisk, SaveAndDeleteOfAFileThatCantBeReadWriteNothingAndSayWhy) {
    const std::string events = "[Action1]\r\nTitle=One\r\n[Action2]\r\nTitle=Two\r\n";
    const std::string done = "2024-12-09 Action1\r\n2024-12-09 Action2\r\n";
    Write(events);
    std::ofstream(path + ".done", std::ios::binary) << done;
    fake.unreadable = path;
    // The message joins the path, the OS reason and the advice with \r separators.
    const std::string message = "Fail to read file " + path +
                                ".\rAccess is denied.\rThe events are not changed: please try "
                                "again when the file can be read.";

    std::string reason;
    TSaveResult result =
        SaveEventToFile(path, "Action2", NewEventValues("Action2", 0), NewEventPattern, &reason);
    EXPECT_EQ(result, TSaveResult::ReadFailed);
    EXPECT_EQ(SaveFailureMessage(result, path, reason), message);
    // Cleared so the second message is built only from what the delete reports.
    reason.clear();
    result = DeleteEventFromFile(path, "Action1", &reason);
    EXPECT_EQ(result, TSaveResult::ReadFailed);
    EXPECT_EQ(SaveFailureMessage(result, path, reason), message);

    // Both calls stop after the failed read, before any replace.
    EXPECT_EQ(fake.attempts, 0);  // no replace was tried
    EXPECT_EQ(Read(), events);
    fake.unreadable.clear();
    EXPECT_EQ(ReadRecord(), done);  // nor was either event made new again
    // Beside them only the lock every change takes.
    EXPECT_EQ(Files(), (Strings{"Config.INI", "Config.INI.done", "Config.INI.lock"}));
}

TEST_F(EntryFormOnDisk, AFileThatCantBeCreatedIsReportedAndNothingIsWritten) {
    // The parent folder doesn't exist, so the file can't be created.
    const std::string missing = (dir / "no such folder" / "Config.INI").string();
    TSaveResult result =
        SaveEventToFile(missing, "Action1", NewEventValues("Action1", 0), NewEventPattern);
    EXPECT_EQ(result, TSaveResult::CreateFailed);
    EXPECT_EQ(SaveFailureMessage(result, missing),
              "Fail to create file " + missing +
                  ".\rPlease make sure the disk is not full or corrupted.");
    // Nothing, not even the missing folder, appears in the test folder.
    EXPECT_EQ(Files(), Strings{});
}

TEST_F(EntryFormOnDisk, AReplaceHeldUpByAReaderIsRetriedAndAFailedOneLeavesTheFileWhole) {
    const std::string old = "[Action1]\r\nTitle=Old\r\nToDoNum=1\r\nToDo1=x\r\n";
    Write(old);
    // Three replaces fail, then one works. Saved after four attempts shows that the save retries
    // at least that often.
    fake.failures = 3;
    // A null pattern callback is accepted, and this check needs no recurrence keys.
    EXPECT_EQ(SaveEventToFile(path, "Action1", NewEventValues("New", 0), nullptr),
              TSaveResult::Saved);
    EXPECT_EQ(fake.attempts, 4);
    EXPECT_EQ(Ini(Read()).ReadString("Action1", "Title", ""), "New");

    Write(old);
    // A million failures outlast the retries, so the save ends in WriteFailed with the old bytes
    // intact.
    fake.failures = 1000000;
    TSaveResult result = SaveEventToFile(path, "Action1", NewEventValues("New", 0), nullptr);
    EXPECT_EQ(result, TSaveResult::WriteFailed);
    EXPECT_EQ(
        SaveFailureMessage(result, path),
        "Fail to write file " + path + ".\rPlease make sure the disk is not full or corrupted.");
    EXPECT_EQ(Read(), old);
    // No temporary file is left behind: only the lock every change takes.
    EXPECT_EQ(Files(), (Strings{"Config.INI", "Config.INI.lock"}));
}

TEST_F(EntryFormOnDisk, DeleteErasesTheWholeSectionAndNothingElse) {
    Write(
        "[Action1]\r\nTitle=One\r\n[Action2]\r\nTitle=Two\r\nToDoNum=0\r\n[action2]\r\nX=1\r\n"
        "[Action3]\r\nTitle=Three\r\n");
    // Both [Action2] and [action2] are erased, so section names match regardless of case. The
    // sections around them keep their bytes.
    EXPECT_EQ(DeleteEventFromFile(path, "Action2"), TSaveResult::Saved);
    EXPECT_EQ(Read(), "[Action1]\r\nTitle=One\r\n[Action3]\r\nTitle=Three\r\n");
    // Deleting a section that isn't there still reports Saved.
    EXPECT_EQ(DeleteEventFromFile(path, "Action9"), TSaveResult::Saved);  // nothing to erase

    fake.failures = 1000000;
    // A delete whose replace never succeeds leaves the file as it was.
    EXPECT_EQ(DeleteEventFromFile(path, "Action1"), TSaveResult::WriteFailed);
    EXPECT_EQ(Read(), "[Action1]\r\nTitle=One\r\n[Action3]\r\nTitle=Three\r\n");
}

// An account that may read the events but not change them: the save and Delete write nothing,
// make no file and leave the record of done occurrences alone.
TEST_F(EntryFormOnDisk, AnAccountThatMayNotChangeTheEventsWritesNothing) {
    // The record file whose content must survive the refused calls.
    const std::string record = GetDoneRecordPath(path);
    // With the event path in the fake's unreplaceableFiles set, these calls report NotPermitted.
    fake.unreplaceableFiles.insert(path);
    TSaveResult result = SaveEventToFile(path, "Action1", NewEventValues("Action1", 0), nullptr);
    EXPECT_EQ(result, TSaveResult::NotPermitted);
    EXPECT_EQ(SaveFailureMessage(result, path),
              "Only the account that installed Vesperon and administrators may change the "
              "shutdown events.\rNothing was changed.");
    // The refusal comes before any file is created, the lock included.
    EXPECT_EQ(Files(), Strings{});  // no event file is made either

    const std::string events = "[Action1]\r\nTitle=One\r\n[Action2]\r\nTitle=Two\r\n";
    Write(events);
    std::ofstream(record, std::ios::binary) << "2024-12-09 Action1\r\n";
    EXPECT_EQ(SaveEventToFile(path, "Action1", NewEventValues("New", 0), nullptr),
              TSaveResult::NotPermitted);
    EXPECT_EQ(DeleteEventFromFile(path, "Action2"), TSaveResult::NotPermitted);
    EXPECT_EQ(Read(), events);
    std::ifstream in(record, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "2024-12-09 Action1\r\n");
    // No replace was tried: the refusal comes first.
    EXPECT_EQ(fake.attempts, 0);
}

TEST(PasswordCheck, ProtectionAndTheStoredPassword) {
    const std::string empty = EncryptString("", TaskPasswordKey);
    const std::string secret = EncryptString("Secret ", TaskPasswordKey);
    struct Case {
        std::string lines;
        bool asks;
        const char* password;
    } cases[] = {
        {"", false, ""},
        {"EnablePasswordProtection=0\r\nPassword=" + secret, false, ""},
        {"EnablePasswordProtection=1\r\nPassword=" + secret, true, "Secret "},
        {"EnablePasswordProtection=1\r\nPassword=" + empty, true, ""},
        {"EnablePasswordProtection=1", true, ""},
        // Not protected: a damaged password is never read.
        {"EnablePasswordProtection=0\r\nPassword=ZZ", false, ""},
    };
    for (const Case& c : cases) {
        std::string password;
        // Returns whether protection is on, and sets the password only then. With protection off a
        // damaged value is never decrypted.
        EXPECT_EQ(ReadEventPasswordProtection(Ini("[Action1]\r\n" + c.lines + "\r\n"), "Action1",
                                              password),
                  c.asks)
            << c.lines;
        EXPECT_EQ(password, c.password) << c.lines;
    }
    std::string password;
    // With protection on, a value that can't be decrypted throws EConvertError instead of
    // returning.
    EXPECT_THROW(ReadEventPasswordProtection(
                     Ini("[Action1]\r\nEnablePasswordProtection=1\r\nPassword=00G1\r\n"), "Action1",
                     password),
                 EConvertError);

    // The comparison is exact: case and trailing spaces matter, and two empty strings match.
    EXPECT_TRUE(PasswordAccepted("Secret ", "Secret "));
    EXPECT_FALSE(PasswordAccepted("secret ", "Secret "));
    EXPECT_FALSE(PasswordAccepted("Secret", "Secret "));
    EXPECT_TRUE(PasswordAccepted("", ""));
}

}  // namespace
