// The editor's save and Delete clear the event's record of done occurrences (kept beside the
// event file by the engine), so that an event moved later today is armed again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "desktop/VesperonEntryForm.h"
#include "engine/ShutdownEventUnit.h"
#include "tests/support/FakeOs.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// A fake whose replace of a file fails while failures is above zero.
struct FailingReplaceOs : test::FakeOs {
    int failures = 0;
    bool ReplaceFileAtomically(const std::string& source, const std::string& target) override {
        if (failures > 0) {
            --failures;
            return false;
        }
        return FakeOs::ReplaceFileAtomically(source, target);
    }
};

// The program file in <dir>/Bin, so the event file is <dir>/Config/Config.INI.
class EntryFormDoneRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFormatSettings();
        dir = fs::temp_directory_path() /
              ("vesperon-entry-done-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Bin");
        fs::create_directories(dir / "Config");
        fake.programFilePath = (dir / "Bin" / "Vesperon.exe").string();
        path = GetEventFilePath();
    }
    void TearDown() override {
        fs::remove_all(dir);
        ResetFormatSettings();
    }
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    FailingReplaceOs fake;
    os::ScopedOs scoped{fake};
    fs::path dir;
    std::string path;
};

TEST_F(EntryFormDoneRecord, SaveAndDeleteMakeTheEventNewAgainForTheDayDone) {
    Write("[Action1]\r\nTitle=One\r\n[Action2]\r\nTitle=Two\r\n");
    for (const char* section : {"Action1", "Action2"})
        ASSERT_TRUE(MarkOccurrenceDone(section, fake.now));
    auto done = [&] {
        Strings sections;
        for (const auto& entry : ReadDoneRecord()) sections.push_back(entry.first);
        return sections;
    };
    ASSERT_EQ(done(), (Strings{"Action1", "Action2"}));

    // A save that fails leaves the record as it was (here the record can't be replaced either:
    // nothing is written, and the message names the record).
    fake.failures = 1000000;
    std::string reason;
    EXPECT_EQ(SaveEventToFile(path, "Action1", NewEventValues("Action1", 0), nullptr, &reason),
              TSaveResult::RecordFailed);
    EXPECT_EQ(SaveFailureMessage(TSaveResult::RecordFailed, path, reason),
              "The record of done tasks " + GetDoneRecordPath(path) +
                  " can't be changed, so nothing was changed: it can't be written.");
    EXPECT_EQ(done(), (Strings{"Action1", "Action2"}));
    fake.failures = 0;
    fake.failingWriteTargets.insert(path);
    EXPECT_EQ(DeleteEventFromFile(path, "Action2"), TSaveResult::WriteFailed);
    EXPECT_EQ(done(), (Strings{"Action1", "Action2"}));
    fake.failingWriteTargets.clear();
    // Cleared while the event file is still held, as the new file is put in place: no other
    // change of the file (and its putting back of done days) comes between.
    Strings doneAsWritten;
    fake.afterReplace = [&](const std::string& target) {
        if (target == path) doneAsWritten = done();
    };
    EXPECT_EQ(SaveEventToFile(path, "Action1", NewEventValues("Action1", 0), nullptr),
              TSaveResult::Saved);
    EXPECT_EQ(doneAsWritten, Strings{"Action2"});
    EXPECT_EQ(done(), Strings{"Action2"});
    EXPECT_EQ(DeleteEventFromFile(path, "Action2"), TSaveResult::Saved);
    EXPECT_EQ(doneAsWritten, Strings{});
    EXPECT_EQ(done(), Strings{});
    fake.afterReplace = nullptr;

    // A new event under a name done today (its event deleted by hand): the record is made new
    // before the write, and put back when the write fails.
    ASSERT_TRUE(MarkOccurrenceDone("Action2", fake.now));
    fake.failingWriteTargets.insert(path);
    std::string section = "Action2";
    EXPECT_EQ(SaveNewEventToFile(path, section, NewEventValues("Action2", 0), nullptr),
              TSaveResult::WriteFailed);
    EXPECT_EQ(done(), Strings{"Action2"});
    fake.failingWriteTargets.clear();
    EXPECT_EQ(SaveNewEventToFile(path, section, NewEventValues("Action2", 0), nullptr),
              TSaveResult::Saved);
    EXPECT_EQ(done(), Strings{});
}

// While another program holds the record, a change that must make an event new writes nothing
// and says why: saved anyway, the event would not run today, and only the log would tell.
TEST_F(EntryFormDoneRecord, AChangeWhoseRecordIsHeldElsewhereWritesNothing) {
    Write("[Action1]\r\nTitle=One\r\n");
    ASSERT_TRUE(MarkOccurrenceDone("Action1", fake.now));
    ASSERT_TRUE(MarkOccurrenceDone("Action2", fake.now));  // a name freed today
    const std::string record = GetDoneRecordPath(path);
    const auto text = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string file = text(path), done = text(record);
    fake.lockedFiles.insert(record + ".lock");
    std::string section = "Action2", reason;
    const TSaveResult results[] = {
        SaveEventToFile(path, "Action1", NewEventValues("Action1", 0), nullptr),
        SaveNewEventToFile(path, section, NewEventValues("Action2", 0), nullptr, &reason),
    };
    for (TSaveResult result : results) EXPECT_EQ(result, TSaveResult::RecordFailed);
    EXPECT_EQ(text(path), file);
    EXPECT_EQ(text(record), done);
    EXPECT_EQ(SaveFailureMessage(TSaveResult::RecordFailed, path, reason),
              "The record of done tasks " + record +
                  " can't be changed, so nothing was changed: it is in use; please try again in "
                  "a moment.");
    // A Delete and a cancel of quick timers only erase: they are written all the same (a cancel
    // refused would leave its shutdown to happen); the next event to get a name clears it.
    EXPECT_EQ(DeleteEventFromFile(path, "Action1"), TSaveResult::Saved);
    EXPECT_EQ(text(path).find("[Action1]"), std::string::npos);
    Write("[Action3]\r\nTitle=Quick\r\nQuickTimer=1\r\n");
    std::vector<std::string> cancelled;
    std::string error;
    EXPECT_TRUE(CancelQuickTimers(cancelled, error, path)) << error;
    EXPECT_EQ(cancelled, Strings{"Action3"});
    EXPECT_EQ(text(path).find("[Action3]"), std::string::npos);
    EXPECT_EQ(text(record), done);
}

}  // namespace
