// Quick timers: once events that the engine writes, carries out in either program and deletes
// once they are over.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/VesperonCmdActions.h"
#include "common/CommUnit.h"
#include "desktop/VesperonEntryForm.h"
#include "engine/IniRecurrenceUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "service/VesperonThread.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FakeOs.h"

namespace {

constexpr os::WindowHandle kMainWindow = 9001;
const std::string kUserEvents =
    "[Action1]\r\nTitle=Backup\r\nBehavior=3\r\nStartTime=11:00:00 PM"
    "\r\nRPRecurrenceType=0\r\n\r\n[Settings]\r\nHotKeys=1\r\n";

class QuickTimer : public test::EngineFixture {
  protected:
    std::string FileText() {
        std::ifstream in(GetEventFilePath(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string Create(TDateTime runAt, int behavior = sbPowerOffSafely, int countDown = 3) {
        TQuickTimer timer;
        timer.iBehavior = behavior;
        timer.dtRunAt = runAt;
        timer.iCountDownTime = countDown;
        std::string section, error;
        EXPECT_TRUE(CreateQuickTimer(timer, section, error)) << error;
        EXPECT_EQ(error, "");
        return section;
    }
    void StartService() {
        SetEngineHost(TEngineHost::Service);
        fake.programFilePath = folder + "/Bin/VesperonServiceApplication.exe";
        LastScanDate = 0;
        m_service = (new TThreadVesperon())->Link();
        m_service->Resume();
    }
    void TearDown() override {
        if (m_service) {
            m_service->Terminate();
            EXPECT_TRUE(fake.RunUntilAllEnded(10));
        }
        EngineFixture::TearDown();
    }
    std::shared_ptr<TVesperonThreadLink> m_service;
};

TEST_F(QuickTimer, NextFreeSectionName) {
    struct Case {
        std::string sections;
        const char* next;
    } cases[] = {
        {"", "Action1"},
        {"[Action1]\n", "Action2"},
        {"[Action2]\n", "Action1"},
        {"[Action1]\n[Action3]\n[Settings]\n", "Action2"},
        {"[Action1]\n[Action2]\n[MyAction]\n", "Action4"},  // any name with "Action" counts
    };
    for (const Case& c : cases) {
        TIniFile file;
        file.SetText(c.sections);
        EXPECT_EQ(NextEventSectionName(file), c.next) << c.sections;
    }
}

TEST_F(QuickTimer, IsAOnceEventOfItsDayMarkedAndTitled) {
    WriteEventFile(kUserEvents);
    const TDateTime runAt = Today(10, 30, 0);
    EXPECT_EQ(Create(runAt, sbHibernate, 45), "Action2");
    TQuickTimer titled;
    titled.strTitle = "Tea";
    titled.dtRunAt = Today(11, 0, 0);
    std::string section, error;
    ASSERT_TRUE(CreateQuickTimer(titled, section, error));
    EXPECT_EQ(section, "Action3");

    TIniFile file(GetEventFilePath());
    EXPECT_TRUE(IsQuickTimer(file, "Action2"));
    EXPECT_FALSE(IsQuickTimer(file, "Action1")) << "older sections have no such key";
    std::vector<std::string> toDo;
    TRecNextActionToActivate record;
    record.slToDo = &toDo;
    CopySectionToRecord(file, "Action2", record);
    EXPECT_EQ(record.strFLDTitle, "Quick timer: Hibernate");
    EXPECT_EQ(record.iBehavior, sbHibernate);
    EXPECT_EQ(record.strFLDStartTime, "10:30:00 AM");
    EXPECT_EQ(record.iCountDownTime, 45);
    EXPECT_TRUE(record.bEnableAbort);
    EXPECT_TRUE(record.bQuickTimer);
    EXPECT_FALSE(record.bEnablePasswordProtection);
    EXPECT_TRUE(toDo.empty());
    EXPECT_EQ(QuickTimerRunAt(file, "Action2"), runAt);
    EXPECT_EQ(file.ReadString("Action3", "Title", ""), "Tea");
    for (TDateTime day : {Today(0, 0, 0) - 1, Today(0, 0, 0), Today(0, 0, 0) + 1})
        EXPECT_EQ(IsDateInRecurrence(file, "Action2", day), day == Today(0, 0, 0));
}

TEST_F(QuickTimer, AReusedNameDoneTodayRunsAgain) {
    WriteEventFile("");
    MarkOccurrenceDone("Action1", Today(0, 0, 0));
    ASSERT_EQ(Create(Today(10, 5, 0)), "Action1");
    StartTimerThreads(kMainWindow, true);
    EXPECT_EQ(TimerThreadSections(), std::vector<std::string>{"Action1"});
    fake.RunUntil(Today(10, 5, 2));
    EXPECT_EQ(fake.copyDataCalls.size(), 1u);
}

TEST_F(QuickTimer, TheServiceCarriesItOutOnceAcrossMidnightAndDeletesIt) {
    fake.SetNow(Today(23, 0, 0));
    WriteEventFile(kUserEvents);
    ASSERT_EQ(Create(Now() + 90 / 1440.0), "Action2");
    EXPECT_EQ(TIniFile(GetEventFilePath()).ReadString("Action2", "StartTime", ""), "12:30:00 AM");
    StartService();
    fake.RunUntil(Today(0, 29, 0) + 1);
    EXPECT_TRUE(fake.SimulatedRequests(kSimulationFile).empty());
    fake.RunUntil(Today(0, 35, 0) + 1);
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size(), 1u);
    EXPECT_EQ(FileText(), kUserEvents) << "the user's events stay as they were";
    fake.RunUntil(Today(0, 40, 0) + 1);
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size(), 1u);
}

TEST_F(QuickTimer, OnesAtAndJustAfterMidnightAreCarriedOutOnceEachByTheServiceAcrossIt) {
    // /in from 23:00 landing on midnight and the two seconds after it (the dialog's 12:00 AM,
    // /at 0:00): only the service runs, across midnight; its first scan of the new day comes
    // after these starts.
    fake.SetNow(Today(23, 0, 0));
    WriteEventFile(kUserEvents);
    const int behaviors[] = {sbLogOffSafely, sbRebootSafely, sbPowerOffSafely};
    for (int second = 0; second < 3; ++second) {
        TCmdRequest in;
        in.Command = TCmdCommand::In;
        in.iSeconds = 3600 + second;
        ASSERT_EQ(QuickTimerMoment(in, Now()), Today(0, 0, second) + 1);
        Create(QuickTimerMoment(in, Now()), behaviors[second]);
    }
    EXPECT_EQ(TIniFile(GetEventFilePath()).ReadString("Action2", "StartTime", ""), "12:00:00 AM");
    StartService();
    fake.RunUntil(Today(0, 1, 0) + 1);
    std::vector<std::string> requests = fake.SimulatedRequests(kSimulationFile);
    ASSERT_EQ(requests.size(), 3u);
    for (int behavior : behaviors)
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                                [&](const std::string& request) {
                                    return request.rfind(std::to_string(behavior) + " ", 0) == 0;
                                }),
                  1)
            << behavior;
    EXPECT_EQ(FileText(), kUserEvents) << "each deleted itself";
    fake.RunUntil(Today(0, 5, 0) + 1);
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size(), 3u);
}

// The desktop program's watch on the event file: what another program wrote is read again, what
// it changed itself is not (it shows and arms that already).
TEST_F(QuickTimer, TheWatchOnTheEventFileTellsAnothersChangeFromItsOwn) {
    const std::string path = GetEventFilePath();
    WriteEventFile(kUserEvents);
    os::FileStamp seen = EventFileStamp(path);
    EXPECT_FALSE(EventFileChangedElsewhere(path, seen));
    Create(Today(10, 30, 0));
    Create(Today(10, 40, 0));
    EXPECT_FALSE(EventFileChangedElsewhere(path, seen)) << "its own changes, one after another";
    // Its own changes, each seen by the watch before the next: every one stays its own.
    for (int change = 0; change < 3; ++change) {
        Create(Today(12, change, 0));
        EXPECT_FALSE(EventFileChangedElsewhere(path, seen)) << "own change " << change;
    }
    WriteEventFile(kUserEvents + "[Action7]\r\nTitle=Copied in\r\n");
    EXPECT_TRUE(EventFileChangedElsewhere(path, seen));
    EXPECT_FALSE(EventFileChangedElsewhere(path, seen)) << "told once";
    // Another's change followed by its own before the watch looked: still another's.
    WriteEventFile(kUserEvents);
    Create(Today(11, 0, 0));
    EXPECT_TRUE(EventFileChangedElsewhere(path, seen));
    // The program reads the file again after an own change before the watch looks (the stamp
    // it saw is then the one after that change): its next change is still its own.
    Create(Today(11, 10, 0));
    seen = EventFileStamp(path);
    Create(Today(11, 20, 0));
    EXPECT_FALSE(EventFileChangedElsewhere(path, seen));
    // The watch looks while an own change is being written, after the new file is in place and
    // before the change is recorded: not another's, then or after.
    bool lookedWhileWriting = false;
    fake.afterReplace = [&](const std::string& target) {
        if (target != path) return;
        EXPECT_FALSE(EventFileChangedElsewhere(path, seen)) << "while writing";
        lookedWhileWriting = true;
    };
    Create(Today(11, 30, 0));
    fake.afterReplace = nullptr;
    EXPECT_TRUE(lookedWhileWriting);
    EXPECT_FALSE(EventFileChangedElsewhere(path, seen)) << "once written";
    EXPECT_EQ(seen, EventFileStamp(path));
}

// Own changes of another thread (a timer thread deleting its quick timer) while the watch looks
// on its tick: none is taken for another's, whenever the watch looks.
TEST_F(QuickTimer, TheWatchTakesNoOwnChangeOfAnotherThreadForAnothers) {
    const std::string path = GetEventFilePath();
    WriteEventFile(kUserEvents);
    os::FileStamp seen = EventFileStamp(path);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (int change = 0; change < 20; ++change) Create(Today(12, change, 0));
        written = true;
    });
    int elsewhere = 0;
    while (!written) {
        elsewhere += EventFileChangedElsewhere(path, seen);
        std::this_thread::yield();  // the writer gets its turn on a busy machine
    }
    writer.join();
    elsewhere += EventFileChangedElsewhere(path, seen);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(seen, EventFileStamp(path));
}

TEST_F(QuickTimer, CancelDeletesEveryQuickTimerAndNothingElse) {
    WriteEventFile(kUserEvents);
    const std::string first = Create(Today(10, 30, 0)), second = Create(Today(12, 0, 0));
    std::vector<std::string> sections;
    std::string error;
    ASSERT_TRUE(CancelQuickTimers(sections, error)) << error;
    EXPECT_EQ(sections, (std::vector<std::string>{first, second}));
    EXPECT_EQ(FileText(), kUserEvents);
    // Nothing left to cancel: no error, nothing written.
    std::filesystem::remove(GetEventFilePath());
    EXPECT_TRUE(CancelQuickTimers(sections, error));
    EXPECT_TRUE(sections.empty());
    EXPECT_FALSE(std::filesystem::exists(GetEventFilePath()));
}

TEST(QuickTimerFile, AFileThatCantBeWrittenIsAnError) {
    test::FakeOs fake;  // its pauses between the attempts to write take no time
    os::ScopedOs scoped{fake};
    const std::string path =
        (std::filesystem::temp_directory_path() / "vesperon-no-such-folder" / "Config.INI")
            .string();
    TQuickTimer timer;
    std::string section = "unchanged", error;
    EXPECT_FALSE(CreateQuickTimer(timer, section, error, path));
    EXPECT_EQ(section, "unchanged");
    EXPECT_NE(error.find("Fail to write file " + path), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(QuickTimer, DeleteTakesOnlyAQuickTimerAndALapsedOneGoesAtTheScan) {
    WriteEventFile(kUserEvents);
    EXPECT_TRUE(DeleteQuickTimer("Action1"));
    EXPECT_EQ(FileText(), kUserEvents) << "a user's event is never deleted as a quick timer";
    const std::string past = Create(Today(9, 0, 0)), ahead = Create(Today(10, 30, 0));
    StartTimerThreads(kMainWindow, true);
    TIniFile file(GetEventFilePath());
    EXPECT_FALSE(file.SectionExists(past));
    EXPECT_TRUE(file.SectionExists(ahead));
    EXPECT_EQ(CountLog("Quick timer [Quick timer: Power Off Safely] of 12/11/2026 9:00:00 AM "
                       "has lapsed and is deleted."),
              1);
    EXPECT_TRUE(DeleteQuickTimer(ahead));
    EXPECT_EQ(FileText(), kUserEvents);
}

}  // namespace

// A quick timer opened in the editor and saved is the user's own event from then on: it is not
// deleted as a quick timer once carried out, cancelled or lapsed.
TEST_F(QuickTimer, TheEditorsSaveMakesItTheUsersOwnEvent) {
    WriteEventFile(kUserEvents);
    ASSERT_EQ(Create(Today(10, 30, 0), sbPowerOffSafely, 30), "Action2");
    TVesperonEntryValues values = NewEventValues("Action2", Today(10, 0, 0));
    ASSERT_EQ(SaveEventToFile(GetEventFilePath(), "Action2", values, nullptr), TSaveResult::Saved);
    EXPECT_FALSE(IsQuickTimer(TIniFile(GetEventFilePath()), "Action2"));
    std::vector<std::string> cancelled;
    std::string error;
    ASSERT_TRUE(CancelQuickTimers(cancelled, error)) << error;
    EXPECT_TRUE(cancelled.empty());
    EXPECT_TRUE(TIniFile(GetEventFilePath()).SectionExists("Action2"));
}

// The editor's New only reserves its name while it is open: a quick timer (from the tray, a
// Postpone or VesperonCmd) that takes it meanwhile is never written over; the new event takes
// the next free name, and its title follows when it was the reserved name.
TEST_F(QuickTimer, ANewEventOfTheEditorNeverTakesTheNameOfATimerSetWhileItWasOpen) {
    WriteEventFile(kUserEvents);
    const std::string reserved = NextEventSectionName(TIniFile(GetEventFilePath()));
    ASSERT_EQ(Create(Today(10, 30, 0)), reserved);
    const std::string withTimer = FileText();
    MarkOccurrenceDone("Action3", Today(0, 0, 0));  // of an event deleted earlier today

    std::string section = reserved;
    ASSERT_EQ(SaveNewEventToFile(GetEventFilePath(), section,
                                 NewEventValues(reserved, Today(22, 0, 0)), nullptr),
              TSaveResult::Saved);
    EXPECT_EQ(section, "Action3");
    const std::string saved = FileText();
    EXPECT_EQ(saved.compare(0, withTimer.size(), withTimer), 0) << "the timer is untouched";
    TIniFile file(GetEventFilePath());
    EXPECT_TRUE(IsQuickTimer(file, "Action2"));
    EXPECT_EQ(file.ReadString("Action3", "Title", ""), "Action3");
    EXPECT_EQ(file.ReadString("Action3", "StartTime", ""), "10:00:00 PM");
    EXPECT_EQ(DoneDayFor(ReadDoneRecord(), "Action3", Today(0, 0, 0)), 0)
        << "the new event is not held back by the record of the deleted one";

    // A free name is kept, and so is a title the user typed; names match in any case.
    TVesperonEntryValues typed = NewEventValues("Action4", Today(22, 0, 0));
    typed.strTitle = "Night";
    for (const char* reservedName : {"Action4", "ACTION4"}) {
        section = reservedName;
        ASSERT_EQ(SaveNewEventToFile(GetEventFilePath(), section, typed, nullptr),
                  TSaveResult::Saved);
    }
    EXPECT_EQ(section, "Action5");
    file = TIniFile(GetEventFilePath());
    EXPECT_EQ(file.ReadString("Action4", "Title", ""), "Night");
    EXPECT_EQ(file.ReadString("Action5", "Title", ""), "Night");
}
