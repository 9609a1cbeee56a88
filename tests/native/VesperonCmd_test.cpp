// VesperonCmd: the command line read into a request, and the commands on event files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/VesperonCmdActions.h"
#include "cli/VesperonCmdParse.h"
#include "common/EncryptUnit.h"
#include "desktop/VesperonCenterForm.h"
#include "engine/ShutdownEventUnit.h"
#include "tests/support/EngineFixture.h"

namespace {

using Args = std::vector<std::string>;

TEST(VesperonCmdParse, ValidLinesGiveTheirRequest) {
    struct Case {
        Args args;
        TCmdCommand command;
        std::string argument;
        int seconds;  // In: the duration; At: the time of day
        int behavior;
        int countdown;
        bool abort;
    };
    const Case cases[] = {
        {{"/list"}, TCmdCommand::List, "", 0, 2, 30, true},
        {{"-LIST"}, TCmdCommand::List, "", 0, 2, 30, true},
        {{"/?"}, TCmdCommand::Help, "", 0, 2, 30, true},
        {{"-Help"}, TCmdCommand::Help, "", 0, 2, 30, true},
        {{"/in", "30"}, TCmdCommand::In, "30", 1800, 2, 30, true},
        {{"/in", "2H"}, TCmdCommand::In, "2H", 7200, 2, 30, true},
        {{"/in", "90s", "/action", "0"}, TCmdCommand::In, "90s", 90, 0, 30, true},
        {{"/IN", "1h30m", "/action", "poweroffbyforce", "/countdown", "3", "/noabort"},
         TCmdCommand::In,
         "1h30m",
         5400,
         6,
         3,
         false},
        {{"/action", "shutdown", "/in", "1h0m15s"}, TCmdCommand::In, "1h0m15s", 3615, 4, 30, true},
        {{"/in", "0", "-action", "LogOff"}, TCmdCommand::In, "0", 0, 1, 30, true},
        {{"/in", "5m", "/action", "reboot"}, TCmdCommand::In, "5m", 300, 3, 30, true},
        {{"/in", "5m", "/action", "HIBERNATE"}, TCmdCommand::In, "5m", 300, 9, 30, true},
        {{"/in", "5m", "/action", "suspend", "/countdown", "0"},
         TCmdCommand::In,
         "5m",
         300,
         10,
         0,
         true},
        {{"/in", "5m", "/action", "DoNothing"}, TCmdCommand::In, "5m", 300, 0, 30, true},
        {{"/at", "23:30"}, TCmdCommand::At, "23:30", 84600, 2, 30, true},
        {{"/at", "23:30:15"}, TCmdCommand::At, "23:30:15", 84615, 2, 30, true},
        {{"/at", "11:30", "PM"}, TCmdCommand::At, "11:30 PM", 84600, 2, 30, true},
        {{"/at", "11:30 pm"}, TCmdCommand::At, "11:30 pm", 84600, 2, 30, true},
        {{"/at", "12:05am"}, TCmdCommand::At, "12:05am", 300, 2, 30, true},
        {{"/at", "12:00:01 PM"}, TCmdCommand::At, "12:00:01 PM", 43201, 2, 30, true},
        {{"/run", "Action3"}, TCmdCommand::Run, "Action3", 0, 2, 30, true},
        {{"/enable", " Action3 "}, TCmdCommand::Enable, "Action3", 0, 2, 30, true},
        {{"/export", "C:\\out.ini"}, TCmdCommand::Export, "C:\\out.ini", 0, 2, 30, true},
        {{"/cancel"}, TCmdCommand::Cancel, "", 0, 2, 30, true},
        {{"/next"}, TCmdCommand::Next, "", 0, 2, 30, true},
    };
    for (const Case& c : cases) {
        TCmdRequest request;
        std::string error;
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        ASSERT_TRUE(ParseCmdLine(c.args, request, error)) << line << error;
        EXPECT_EQ(request.Command, c.command) << line;
        EXPECT_EQ(request.Argument, c.argument) << line;
        if (c.command == TCmdCommand::In) {
            EXPECT_EQ(request.iSeconds, c.seconds) << line;
        }
        if (c.command == TCmdCommand::At) {
            EXPECT_EQ(request.iTimeOfDay, c.seconds) << line;
        }
        EXPECT_EQ(request.iBehavior, c.behavior) << line;
        EXPECT_EQ(request.iCountDownTime, c.countdown) << line;
        EXPECT_EQ(request.bEnableAbort, c.abort) << line;
    }
}

TEST(VesperonCmdParse, OptionsWithTextKeepIt) {
    TCmdRequest request;
    std::string error;
    ASSERT_TRUE(ParseCmdLine({"/delete", "Action3", "/password", " a b "}, request, error));
    EXPECT_TRUE(request.bHasPassword);
    EXPECT_EQ(request.strPassword, " a b ");  // the password is typed exactly
    ASSERT_TRUE(ParseCmdLine({"/in", "5", "/title", "Night shift"}, request, error));
    EXPECT_EQ(request.strTitle, "Night shift");
    ASSERT_TRUE(ParseCmdLine({"/import", "events.ini", "/REPLACE"}, request, error));
    EXPECT_TRUE(request.bReplace);
    ASSERT_TRUE(ParseCmdLine({"/disable", "Action1"}, request, error));
    EXPECT_FALSE(request.bHasPassword);
}

TEST(VesperonCmdParse, BadLinesAreRefusedWithAMessageNamingWhatIsWrong) {
    struct Case {
        Args args;
        std::string error;
    };
    const Case cases[] = {
        {{}, "No command given"},
        {{"/title", "x"}, "No command given, only /title"},
        {{"/frob"}, "Unknown switch: /frob"},
        {{"list"}, "Unexpected argument: list"},
        {{"/in", "30", "30"}, "Unexpected argument: 30"},
        {{"/in"}, "Missing value for /in"},
        {{"/delete", "/password", "x"}, "Missing value for /delete"},
        {{"/in", "5", "/action"}, "Missing value for /action"},
        {{"/run", "  "}, "Missing value for /run"},
        {{"/in", "abc"}, "Malformed duration for /in: abc"},
        {{"/in", "1m30h"}, "Malformed duration for /in: 1m30h"},
        {{"/in", "30x"}, "Malformed duration for /in: 30x"},
        {{"/in", "1h1h"}, "Malformed duration for /in: 1h1h"},
        {{"/in", "h"}, "Malformed duration for /in: h"},
        {{"/in", "-5"}, "Malformed duration for /in: -5"},
        {{"/in", "9999999"}, "Malformed duration for /in: 9999999"},
        {{"/in", "527041"}, "Malformed duration for /in: 527041"},  // over a year of minutes
        {{"/at", "25:00"}, "Malformed time for /at: 25:00"},
        {{"/at", "13:00", "PM"}, "Malformed time for /at: 13:00 PM"},
        {{"/at", "0:30 AM"}, "Malformed time for /at: 0:30 AM"},
        {{"/at", "23:5"}, "Malformed time for /at: 23:5"},
        {{"/at", "23:60"}, "Malformed time for /at: 23:60"},
        {{"/at", "2330"}, "Malformed time for /at: 2330"},
        {{"/in", "10", "/action", "11"}, "Unknown action for /action: 11"},
        {{"/in", "10", "/action", "power off"}, "Unknown action for /action: power off"},
        {{"/in", "10", "/countdown", "3601"}, "Malformed countdown for /countdown"},
        {{"/in", "10", "/countdown", "-1"}, "Malformed countdown for /countdown"},
        {{"/list", "/next"}, "Only one command may be given: /list and /next"},
        {{"/list", "/password", "x"}, "Switch /password does not go with /list"},
        {{"/enable", "A", "/password", "x"}, "Switch /password does not go with /enable"},
        {{"/export", "f", "/replace"}, "Switch /replace does not go with /export"},
        {{"/at", "10:00", "/noabort", "/noabort"}, "Switch given twice: /noabort"},
    };
    for (const Case& c : cases) {
        TCmdRequest request;
        std::string error;
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        EXPECT_FALSE(ParseCmdLine(c.args, request, error)) << line;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << line << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << line;
    }
}

// --- The commands, on an event file on disk ----------------------------------------------------

class FakeCmdHost : public TCmdHost {
  public:
    os::WindowHandle desktop = 0;
    bool service = false;
    os::WindowHandle DesktopWindow() override { return desktop; }
    bool ServiceRunning() override { return service; }
};

class VesperonCmd : public test::EngineFixture {
  protected:
    int Run(const Args& args) {
        out.str("");
        err.str("");
        TCmdRequest request;
        std::string error;
        if (!ParseCmdLine(args, request, error)) {
            ADD_FAILURE() << error;
            return -1;
        }
        return RunCmdRequest(request, host, out, err);
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string EventText() { return ReadFile(GetEventFilePath()); }
    std::string Path(const std::string& name) { return folder + "/" + name; }
    void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    std::vector<test::VirtualClockOs::CopyDataCall> CopyData() {
        std::lock_guard<std::recursive_mutex> lock(fake.mutex);
        return fake.copyDataCalls;
    }

    FakeCmdHost host;
    std::ostringstream out, err;
};

// Text with CR LF line ends, as the event file is written.
std::string Crlf(const std::string& text) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? "\r\n" : std::string(1, c);
    return crlf;
}

// The keys of an event protected by Password (scrambled with a random seed: each call differs).
std::string Protected(const std::string& password) {
    return "EnablePasswordProtection=1\r\nPassword=" + EncryptString(password, TaskPasswordKey) +
           "\r\n";
}

TEST_F(VesperonCmd, ErrorsGiveTheirCodeAndMessageAndWriteNothing) {
    const std::string file = Event("Action1", "10:30:00 PM") + "\r\n" +
                             Event("Action2", "11:00:00 PM", Protected("secret"));
    WriteEventFile(file);
    struct Case {
        Args args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"/delete", "NoSuchEvent"}, ecNoSuchEvent, "No such event: NoSuchEvent"},
        {{"/enable", "Action9"}, ecNoSuchEvent, "No such event: Action9"},
        {{"/run", "NoSuchEvent"}, ecNoSuchEvent, "No such event: NoSuchEvent"},
        {{"/delete", "Action2"}, ecWrongPassword, "Event Action2 is protected"},
        {{"/delete", "Action2", "/password", "Secret"},
         ecWrongPassword,
         "Wrong password for event Action2"},
        {{"/disable", "Action2", "/password", "secret "},
         ecWrongPassword,
         "Wrong password for event Action2"},
        {{"/import", Path("missing.ini")},
         ecFileError,
         "The file " + Path("missing.ini") + " can't be read: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(err.str().rfind(c.message, 0), 0u) << c.args[0] << " gave: " << err.str();
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(EventText(), file) << c.args[0] << " " << c.args[1];
    }
    // A read-only event file is not replaced, as Windows refuses to.
    std::filesystem::permissions(GetEventFilePath(), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read);
    EXPECT_EQ(Run({"/disable", "Action1"}), ecFileError);
    EXPECT_EQ(err.str(),
              "The event file " + GetEventFilePath() + " can't be written: it is read-only\n");
    EXPECT_EQ(EventText(), file);
    EXPECT_TRUE(CopyData().empty());
}

TEST_F(VesperonCmd, AnEventFileThatCantBeReadIsAFileErrorWithTheReasonAndIsNotWritten) {
    const std::string file = Event("Action1", "10:30:00 PM", "QuickTimer=1\r\n");
    WriteEventFile(file);
    const std::string source = Path("import.ini");
    std::ofstream(source, std::ios::binary) << Event("Action1", "09:00:00 PM");
    fake.refusedReads.insert(GetEventFilePath());
    const Args commands[] = {{"/list"},           {"/disable", "Action1"},
                             {"/in", "10"},       {"/cancel"},
                             {"/import", source}, {"/import", source, "/replace"},
                             {"/run", "Action1"}, {"/export", Path("out.ini")}};
    for (const Args& args : commands) {
        EXPECT_EQ(Run(args), ecFileError) << args[0];
        EXPECT_EQ(err.str(),
                  "The file " + GetEventFilePath() + " can't be read: Access is denied.\n")
            << args[0];
        EXPECT_EQ(out.str(), "") << args[0];
    }
    fake.refusedReads.clear();
    EXPECT_EQ(EventText(), file);
    EXPECT_FALSE(std::filesystem::exists(Path("out.ini")));
    EXPECT_TRUE(CopyData().empty());
}

TEST_F(VesperonCmd, DeleteAndDisableWithThePasswordChangeOnlyTheirEvent) {
    const std::string first = Crlf(Event("Action1", "10:30:00 PM")) + "\r\n";
    WriteEventFile(first + Event("Action2", "11:00:00 PM", Protected("secret")));
    host.desktop = 77;
    EXPECT_EQ(Run({"/disable", "action2", "/password", "secret"}), ecDone) << err.str();
    EXPECT_EQ(TIniFile(GetEventFilePath()).ReadString("Action2", "EnableThisEvent", ""), "0");
    EXPECT_EQ(Run({"/enable", "Action2"}), ecDone);  // enabling asks for no password
    EXPECT_EQ(TIniFile(GetEventFilePath()).ReadString("Action2", "EnableThisEvent", ""), "1");
    EXPECT_EQ(Run({"/delete", "Action2", "/password", "secret"}), ecDone);
    EXPECT_EQ(EventText(), first);
    // Each change is announced to the running desktop program, which reads the file again.
    const auto calls = CopyData();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.target, 77u);
        EXPECT_EQ(call.text, kDesktopCommandReload);
        EXPECT_EQ(call.param, kDesktopCommandParam);
    }
    EXPECT_EQ(err.str(), "");
}

TEST_F(VesperonCmd, AChangeWhileNeitherProgramRunsIsWrittenAndSaysWhenItTakesEffect) {
    WriteEventFile(Event("Action1", "10:30:00 PM"));
    EXPECT_EQ(Run({"/disable", "Action1"}), ecDone);
    EXPECT_NE(err.str().find("Neither Vesperon nor its service runs"), std::string::npos);
    host.service = true;  // the service sees the changed file by itself
    EXPECT_EQ(Run({"/enable", "Action1"}), ecDone);
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(CopyData().empty());
}

TEST_F(VesperonCmd, ImportAddsEventsUnderTheNextFreeNamesWithTheirKeysAsTheyStand) {
    WriteEventFile(Event("Action1", "10:30:00 PM") + "\r\n" + Event("Action3", "11:00:00 PM"));
    const std::string password = Protected("pw");
    const std::string source =
        "[Settings]\r\nKey=1\r\n"
        "[Action1]\r\nTitle=\"  quoted  \"\r\n; a comment\r\n" +
        password +
        "Behavior=4\r\n"
        "[MyAction]\r\nTitle=Second\r\n";
    WriteFile(Path("org.ini"), source);
    host.service = true;
    ASSERT_EQ(Run({"/import", Path("org.ini")}), ecDone) << err.str();
    // Two events: Action2 is the free name among 1..3, then Action4 among 1..4.
    EXPECT_EQ(out.str(), "Action2\nAction4\n");
    TIniFile result(GetEventFilePath());
    EXPECT_EQ(result.ReadSections(),
              (std::vector<std::string>{"Action1", "Action3", "Action2", "Action4"}));
    EXPECT_NE(EventText().find("[Action2]\r\nTitle=\"  quoted  \"\r\n; a comment\r\n" + password +
                               "Behavior=4\r\n"),
              std::string::npos);
    EXPECT_EQ(result.ReadString("Action4", "Title", ""), "Second");
    // The scrambled password still opens the event.
    EXPECT_EQ(Run({"/delete", "Action2", "/password", "pw"}), ecDone);
}

TEST_F(VesperonCmd, ImportReplaceMakesNewOnlyTheEventsItAddsChangesOrRemoves) {
    const std::string same = Event("Action1", "10:30:00 PM");
    WriteEventFile(same + "\r\n" + Event("Action2", "11:00:00 PM") + "\r\n" +
                   Event("Action3", "11:30:00 PM"));
    // Today's occurrences are done; Action4 was done under a name since freed.
    const TDateTime today = DateOf(fake.Now());
    for (const char* section : {"Action1", "Action2", "Action3", "Action4"})
        MarkOccurrenceDone(section, today);
    WriteFile(Path("org.ini"), same + "\r\n" + Event("Action2", "11:15:00 PM") + "\r\n" +
                                   Event("Action4", "09:00:00 PM"));
    host.service = true;
    // The service reads the new file the moment it is in place: the events are new by then.
    std::map<std::string, TDateTime> doneAsWritten;
    fake.afterReplace = [&](const std::string& target) {
        if (target == GetEventFilePath()) doneAsWritten = ReadDoneRecord();
    };
    ASSERT_EQ(Run({"/import", Path("org.ini"), "/replace"}), ecDone) << err.str();
    fake.afterReplace = nullptr;
    // The unchanged event stays done today, so a start-up script importing it again runs
    // nothing twice; the changed, the new and the removed ones are new.
    std::map<std::string, TDateTime> done = ReadDoneRecord();
    EXPECT_EQ(doneAsWritten, done);
    EXPECT_EQ(done.count("Action1"), 1u);
    for (const char* section : {"Action2", "Action3", "Action4"})
        EXPECT_EQ(done.count(section), 0u) << section;
    // Imported again as it stands: every event stays done.
    MarkOccurrenceDone("Action2", today);
    ASSERT_EQ(Run({"/import", Path("org.ini"), "/replace"}), ecDone) << err.str();
    done = ReadDoneRecord();
    EXPECT_EQ(done.count("Action1") + done.count("Action2"), 2u);
}

// The record is made new for the changed events before the event file is written; a write that
// then fails (a full disk) must not leave today's passed occurrences to run again.
TEST_F(VesperonCmd, AChangeThatCanNotBeWrittenLeavesTheRecordOfWhatWasDoneAsItWas) {
    WriteEventFile(Event("Action1", "10:30:00 PM") + "\r\n" + Event("Action2", "11:00:00 PM") +
                   "\r\n" + Event("Action3", "11:30:00 PM"));
    const TDateTime today = DateOf(fake.Now());
    // Action4 was done under a name since freed, which a new event gets; Action3's count runs.
    for (const char* section : {"Action1", "Action2", "Action4"})
        MarkOccurrenceDone(section, today);
    ASSERT_TRUE(BeginOccurrenceCount("Action3", today));
    const std::string record = ReadFile(GetDoneRecordPath());
    const std::string file = EventText();
    WriteFile(Path("org.ini"),
              Event("Action2", "11:15:00 PM") + "\r\n" + Event("Action3", "09:00:00 PM"));
    fake.failingWriteTargets.insert(GetEventFilePath());
    const Args commands[] = {
        {"/import", Path("org.ini"), "/replace"}, {"/import", Path("org.ini")}, {"/in", "10m"}};
    for (const Args& args : commands) {
        EXPECT_EQ(Run(args), ecFileError) << args[0];
        EXPECT_EQ(EventText(), file) << args[0];
        EXPECT_EQ(ReadFile(GetDoneRecordPath()), record) << args[0];
    }
    fake.failingWriteTargets.clear();
    // Nor is anything written while another program holds the record (each waits a second for
    // it): the changed events would stay done today.
    const os::FileLockHandle held = os::System().HoldFileLock(GetDoneRecordPath() + ".lock", 0);
    ASSERT_NE(held, 0);
    for (const Args& args : commands) {
        EXPECT_EQ(Run(args), ecFileError) << args[0];
        EXPECT_EQ(err.str(), RecordFailureMessage(GetEventFilePath(),
                                                  "it is in use; please try again in a moment") +
                                 "\n")
            << args[0];
        EXPECT_EQ(EventText(), file) << args[0];
        EXPECT_EQ(ReadFile(GetDoneRecordPath()), record) << args[0];
    }
    os::System().ReleaseFileLock(held);
    // Written, the changed events are new.
    ASSERT_EQ(Run({"/in", "10m"}), ecDone) << err.str();
    EXPECT_EQ(ReadDoneRecord().count("Action4"), 0u);
    // A /delete only erases: it is done all the same while the record is held (the next event
    // to get the name clears it).
    const std::string before = ReadFile(GetDoneRecordPath());
    const os::FileLockHandle again = os::System().HoldFileLock(GetDoneRecordPath() + ".lock", 0);
    ASSERT_NE(again, 0);
    EXPECT_EQ(Run({"/delete", "Action1"}), ecDone) << err.str();
    EXPECT_EQ(EventText().find("[Action1]"), std::string::npos);
    EXPECT_EQ(ReadFile(GetDoneRecordPath()), before);
    os::System().ReleaseFileLock(again);
}

// /delete and /cancel make the freed names new while they still hold the event file: another
// change in between (an /import whose failed write puts done days back) can't undo the clearing.
// A write that fails puts the done days back.
TEST_F(VesperonCmd, DeleteAndCancelMakeTheNamesNewUnderTheEventFilesLock) {
    WriteEventFile(Event("Action1", "10:30:00 PM"));
    ASSERT_EQ(Run({"/in", "20m"}), ecDone) << err.str();  // Action2, a quick timer
    const TDateTime today = DateOf(fake.Now());
    const Args commands[] = {{"/delete", "Action1"}, {"/cancel"}};
    const char* sections[] = {"Action1", "Action2"};
    for (int i = 0; i < 2; ++i) {
        const std::string section = sections[i];
        MarkOccurrenceDone(section, today);
        fake.failingWriteTargets.insert(GetEventFilePath());
        EXPECT_EQ(Run(commands[i]), ecFileError) << section;
        EXPECT_EQ(ReadDoneRecord().count(section), 1u) << section << " put back";
        fake.failingWriteTargets.clear();
        int doneAsWritten = -1;
        fake.afterReplace = [&](const std::string& target) {
            if (target == GetEventFilePath()) doneAsWritten = int(ReadDoneRecord().count(section));
        };
        EXPECT_EQ(Run(commands[i]), ecDone) << err.str();
        fake.afterReplace = nullptr;
        EXPECT_EQ(doneAsWritten, 0) << section << " cleared before the lock is let go";
        EXPECT_EQ(ReadDoneRecord().count(section), 0u) << section;
    }
}

TEST_F(VesperonCmd, ImportOfAFileWithoutEventsIsRefusedAndWritesNothing) {
    const std::string file = Event("Action1", "10:30:00 PM");
    WriteEventFile(file);
    struct Case {
        const char* name;
        std::string text;
        std::string why;
    };
    const Case cases[] = {
        {"empty.ini", "", " (it is empty)"},
        {"utf16.ini",
         std::string("\xFF\xFE[\0A\0c\0t\0i\0o\0n\0"
                     "1\0]\0",
                     18),
         " (it is saved as Unicode, UTF-16: save it as ANSI text)"},
        {"other.ini", "[Settings]\r\nKey=1\r\n", ""},
    };
    for (const Case& c : cases) {
        WriteFile(Path(c.name), c.text);
        for (bool replace : {false, true}) {
            Args args = {"/import", Path(c.name)};
            if (replace) args.push_back("/replace");
            EXPECT_EQ(Run(args), ecFileError) << c.name;
            EXPECT_EQ(err.str(), "The file " + Path(c.name) + " holds no events" + c.why +
                                     ": nothing is imported\n");
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(EventText(), file) << c.name;
        }
    }
}

TEST_F(VesperonCmd, AFileThatCantBeWrittenIsReportedWithoutMakingIt) {
    // The files are missing and no file can be written: the reason is found without making them.
    fake.writesFail = true;
    EXPECT_EQ(Run({"/in", "10"}), ecFileError);
    EXPECT_EQ(err.str(), "The event file " + GetEventFilePath() +
                             " can't be written: the file could not be made (is the disk full?)\n");
    EXPECT_FALSE(std::filesystem::exists(GetEventFilePath()));
    fake.writesFail = false;
    WriteEventFile(Event("Action1", "10:30:00 PM"));
    fake.writesFail = true;
    EXPECT_EQ(Run({"/export", Path("out.ini")}), ecFileError);
    EXPECT_FALSE(std::filesystem::exists(Path("out.ini")));
    EXPECT_EQ(Run({"/export", Path("no/such/folder/out.ini")}), ecFileError);
    EXPECT_EQ(err.str(), "The file " + Path("no/such/folder/out.ini") +
                             " can't be written: its folder " + Path("no/such/folder") +
                             " does not exist\n");
}

TEST_F(VesperonCmd, ImportReplaceLeavesExactlyTheFilesEventsAndExportWritesThem) {
    WriteEventFile(Event("Action1", "10:30:00 PM") + "\r\n" + Event("Action2", "11:00:00 PM"));
    const std::string events =
        Event("Action7", "08:00:00 PM") + "\r\n" + Event("Action1", "09:00:00 PM");
    WriteFile(Path("org.ini"), "[Other]\r\nA=1\r\n" + events);
    ASSERT_EQ(Run({"/import", Path("org.ini"), "/replace"}), ecDone) << err.str();
    EXPECT_EQ(out.str(), "Action7\nAction1\n");
    ASSERT_EQ(Run({"/export", Path("out.ini")}), ecDone) << err.str();
    TIniFile exported(Path("out.ini"));
    EXPECT_EQ(exported.ReadSections(), (std::vector<std::string>{"Action7", "Action1"}));
    EXPECT_EQ(exported.ReadString("Action1", "StartTime", ""), "09:00:00 PM");
    EXPECT_EQ(TIniFile(GetEventFilePath()).ReadSections(),
              (std::vector<std::string>{"Action7", "Action1"}));
}

// A hand-made file may name an event with a control character, which the record of done
// occurrences can't keep: such an event would run again the same day. /import /replace gives it
// the next free name, and prints the names the file then holds.
TEST_F(VesperonCmd, ImportReplaceRenamesAnEventWhoseNameHoldsAControlCharacter) {
    struct Case {
        std::string name, given;
    } cases[] = {
        // Action1 is the name free beside the imported Action2.
        {"Action\t9", "Action1"},
        {"Action\0019", "Action1"},
        {"Action\0329", "Action1"},
        {"Action\1779", "Action\1779"},  // DEL: not a line break nor a marker to anyone
    };
    const TDateTime today = DateOf(fake.Now());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        // An event stored under such a name is read and changed as it was.
        WriteEventFile(Event(c.name, "10:30:00 PM"));
        ASSERT_EQ(Run({"/disable", c.name}), ecDone) << err.str();
        EXPECT_EQ(TIniFile(GetEventFilePath()).ReadString(c.name, "EnableThisEvent", ""), "0");

        WriteFile(Path("org.ini"),
                  Event(c.name, "08:00:00 PM") + "\r\n" + Event("Action2", "09:00:00 PM"));
        ASSERT_EQ(Run({"/import", Path("org.ini"), "/replace"}), ecDone) << err.str();
        EXPECT_EQ(out.str(), c.given + "\nAction2\n");
        TIniFile result(GetEventFilePath());
        EXPECT_EQ(result.ReadSections(), (std::vector<std::string>{c.given, "Action2"}));
        EXPECT_EQ(result.ReadString(c.given, "StartTime", ""), "08:00:00 PM");
        EXPECT_TRUE(MarkOccurrenceDone(c.given, today));
        EXPECT_EQ(ReadDoneRecord().count(c.given), 1u) << "its done day is kept";
    }
}

TEST_F(VesperonCmd, RunCarriesTheEventOutAsTheServiceDoesOrThroughTheDesktopProgram) {
    WriteEventFile(Event("Action1", "10:30:00 PM"));
    ASSERT_EQ(Run({"/run", "Action1"}), ecDone);
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile),
              (std::vector<std::string>{"6 ExitWindowsEx 12"}));
    // The desktop program counts it down instead, as a run of its own (not the scheduled
    // occurrence's announcement); the exit code says whether it took the run.
    host.desktop = 55;
    ASSERT_EQ(Run({"/run", "action1"}), ecDone) << err.str();
    // It says why it did not run it.
    const struct {
        std::uintptr_t answer;
        const char* why;
    } refusals[] = {
        {0, "it can't carry events out now (see its log)"},
        {kDesktopRunNoSuchEvent, "it was deleted meanwhile"},
        {kDesktopRunUnreadable, "it can't read the event, changed meanwhile (see its log)"},
    };
    for (const auto& refusal : refusals) {
        fake.copyDataAnswer = refusal.answer;
        EXPECT_EQ(Run({"/run", "Action1"}), ecNotCarriedOut);
        EXPECT_EQ(err.str(),
                  std::string("Vesperon did not run event Action1: ") + refusal.why + ".\n");
    }
    fake.hungWindows.insert(55);
    EXPECT_EQ(Run({"/run", "Action1"}), ecNotCarriedOut);
    EXPECT_EQ(err.str(),
              "Vesperon did not answer within 5 s: event Action1 is not run, nor will it be when "
              "Vesperon responds.\n");
    const auto calls = CopyData();
    ASSERT_EQ(calls.size(), 5u);
    for (const auto& call : calls) {
        std::string section;
        EXPECT_EQ(CopyDataRequest(call.param, call.text, &section, fake.Now(), fake.TickMs()),
                  TCopyDataRequest::Run)
            << call.text;
        EXPECT_EQ(section, "Action1");
    }
    // The message can't be taken back: a desktop program that responds after the wait leaves
    // it alone, so a script that falls back on another way does not get the run twice. The wait
    // is judged on the machine's tick: a clock set back an hour meanwhile (a time sync, the
    // autumn change) does not make it timely again, nor does one set forward make it late.
    const TDateTime hour = 1 / 24.0;
    const auto judged = [&](TDateTime now, std::uint64_t tick) {
        return CopyDataRequest(calls[4].param, calls[4].text, nullptr, now, tick);
    };
    EXPECT_EQ(judged(fake.Now() + hour, fake.TickMs() + 3000), TCopyDataRequest::Run);
    EXPECT_EQ(judged(fake.Now() - hour, fake.TickMs() + 5000), TCopyDataRequest::Stale);
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile).size(), 1u) << "nothing run meanwhile";
    EXPECT_EQ(ReadDoneRecord().count("Action1"), 0u) << "no scheduled occurrence is done";
}

// An event that can't be read is not carried out at its time, so /run refuses it too, with or
// without the desktop program.
TEST_F(VesperonCmd, RunRefusesAnEventThatCanNotBeRead) {
    WriteEventFile(Event("Action1", "10:30:00 PM", "Password=not hex\r\n"));
    for (const os::WindowHandle desktop : {os::WindowHandle(0), os::WindowHandle(55)}) {
        host.desktop = desktop;
        EXPECT_EQ(Run({"/run", "Action1"}), ecFileError) << desktop;
        EXPECT_EQ(
            err.str().rfind("The event Action1 in " + GetEventFilePath() + " can't be read: ", 0),
            0u)
            << err.str();
        EXPECT_NE(err.str().find(": it is not run\n"), std::string::npos) << err.str();
    }
    EXPECT_TRUE(CopyData().empty());
    EXPECT_TRUE(fake.SimulatedRequests(kSimulationFile).empty());
}

TEST_F(VesperonCmd, AHungDesktopProgramHoldsNoCommandUpAndIsReportedHonestly) {
    const std::string own = Crlf(Event("Action1", "10:30:00 PM")) + "\r\n";
    WriteEventFile(own);
    host.desktop = 31;
    fake.hungWindows.insert(31);
    // A change is written all the same: the desktop program reads it once it responds.
    EXPECT_EQ(Run({"/disable", "Action1"}), ecDone);
    EXPECT_EQ(err.str(),
              "Vesperon did not answer within 5 s: it reads the changed event file "
              "once it responds.\n");
    EXPECT_FALSE(TIniFile(GetEventFilePath()).ReadBool("Action1", "EnableThisEvent", true));
    // /cancel deletes the quick timers but can't abort a countdown on the hung program's screen.
    ASSERT_EQ(Run({"/in", "10m"}), ecDone);
    EXPECT_EQ(Run({"/cancel"}), ecNotCarriedOut);
    EXPECT_EQ(out.str(), "Action2\n");
    EXPECT_EQ(err.str(),
              "Vesperon did not answer within 5 s: a countdown on its screen is not aborted, nor "
              "will it be when Vesperon responds.\n");
    EXPECT_FALSE(TIniFile(GetEventFilePath()).SectionExists("Action2"));
    const std::string cancel = CopyData().back().text;
    EXPECT_EQ(CopyDataRequest(kDesktopCommandParam, cancel, nullptr, fake.Now() + 1 / 24.0,
                              fake.TickMs()),
              TCopyDataRequest::Cancel);
    EXPECT_EQ(CopyDataRequest(kDesktopCommandParam, cancel, nullptr, fake.Now() - 1 / 24.0,
                              fake.TickMs() + 5000),
              TCopyDataRequest::Stale);
    // An answer that did not take the command (too late, or an older Vesperon) is no success
    // either: its countdown may still run.
    fake.hungWindows.clear();
    fake.copyDataAnswer = 0;
    EXPECT_EQ(Run({"/cancel"}), ecNotCarriedOut);
    EXPECT_EQ(err.str(),
              "Vesperon did not take the command: a countdown on its screen is not "
              "aborted.\n");
}

TEST_F(VesperonCmd, ADesktopProgramInAnotherSessionIsNotReportedAbsent) {
    WriteEventFile(Event("Action1", "10:30:00 PM"));
    // Its window is out of reach, its global mutex is not; it reads the changed file itself.
    fake.namedMutexes.insert(kDesktopRunningMutexName);
    EXPECT_EQ(Run({"/disable", "Action1"}), ecDone);
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(CopyData().empty());
}

TEST_F(VesperonCmd, ListShowsTheGridsTextsAndTheNextRun) {
    WriteEventFile(Event("Action1", "10:30:00 PM") + "\r\n" +
                   Event("Action2", "09:00:00 AM", "EnableThisEvent=0\r\nTitle=Off\ttab\r\n") +
                   "\r\n[Settings]\r\nA=1\r\n");
    ASSERT_EQ(Run({"/list"}), ecDone);
    EXPECT_EQ(out.str(),
              "Section\tTitle\tAction\tTime\tFrequency\tEnabled\tNext run\n"
              "Action1\tAction1\tPower Off By Force\t10:30:00 PM\tDaily\tyes\t2026-12-11 22:30:00\n"
              "Action2\tOff tab\tPower Off By Force\t09:00:00 AM\tDaily\tno\tnever\n");
    ASSERT_EQ(Run({"/next"}), ecDone);
    EXPECT_EQ(
        out.str(),
        "Action1\tAction1\tPower Off By Force\t10:30:00 PM\tDaily\tyes\t2026-12-11 22:30:00\n");
    WriteEventFile(Event("Action2", "09:00:00 AM", "EnableThisEvent=0\r\n"));
    EXPECT_EQ(Run({"/next"}), ecNoSuchEvent);
    EXPECT_EQ(out.str(), "");
}

// At 10:00 an event of 9:00 without a condition is not armed any more: it runs tomorrow; one with
// a condition is armed after its start and runs as soon as it holds.
TEST_F(VesperonCmd, ListShowsAPassedOccurrenceAsTheScheduleRunsIt) {
    WriteEventFile(Event("Action1", "09:00:00 AM") +
                   Event("Action2", "09:00:00 AM", "CondEnableCheckCPUIdle=1\r\n"));
    ASSERT_EQ(Run({"/list"}), ecDone);
    EXPECT_NE(out.str().find("\tyes\t2026-12-12 09:00:00\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\tyes\t2026-12-11 10:00:00\n"), std::string::npos) << out.str();
    ASSERT_EQ(Run({"/next"}), ecDone);
    EXPECT_EQ(out.str().rfind("Action2\t", 0), 0u) << out.str();
}

TEST_F(VesperonCmd, AMissingEventFileListsNothingAndIsNotMadeOnAnError) {
    ASSERT_EQ(Run({"/list"}), ecDone);
    EXPECT_EQ(out.str(), "Section\tTitle\tAction\tTime\tFrequency\tEnabled\tNext run\n");
    EXPECT_EQ(Run({"/delete", "Action1"}), ecNoSuchEvent);
    EXPECT_FALSE(std::ifstream(GetEventFilePath()).good()) << "nothing is written on an error";
}

}  // namespace

namespace {

TEST(VesperonCmdQuickTimer, ItsMomentIsOnAWholeSecondAtLeast2SAheadAndAPastTimeMeansTomorrow) {
    const TDateTime day = EncodeDate(2026, 12, 11);
    auto at = [&](int h, int m, int s, int ms = 0) { return day + EncodeTime(h, m, s, ms); };
    struct Case {
        Args args;
        TDateTime now, expected;
    };
    const Case cases[] = {
        {{"/in", "20s"}, at(10, 0, 0, 500), at(10, 0, 21)},
        {{"/in", "20s"}, at(10, 0, 0), at(10, 0, 20)},
        {{"/in", "0"}, at(10, 0, 0, 200), at(10, 0, 3)},  // never closer than 2 s
        {{"/in", "90"}, at(23, 0, 0), day + 1 + EncodeTime(0, 30, 0, 0)},
        {{"/at", "23:30"}, at(10, 0, 0), at(23, 30, 0)},
        {{"/at", "09:00"}, at(10, 0, 0), day + 1 + EncodeTime(9, 0, 0, 0)},
        {{"/at", "10:00"}, at(10, 0, 0), day + 1 + EncodeTime(10, 0, 0, 0)},
        // Nor is a time closer than 2 s: it is moved on as /in's is.
        {{"/at", "10:00:01"}, at(10, 0, 0, 999), at(10, 0, 3)},
        {{"/at", "0:00"}, at(23, 59, 59, 500), day + 1 + EncodeTime(0, 0, 2, 0)},
        {{"/at", "10:00:03"}, at(10, 0, 0, 999), at(10, 0, 3)},
    };
    for (const Case& c : cases) {
        TCmdRequest request;
        std::string error;
        ASSERT_TRUE(ParseCmdLine(c.args, request, error));
        EXPECT_EQ(CmdDateTimeText(QuickTimerMoment(request, c.now)), CmdDateTimeText(c.expected))
            << c.args[0] << " " << c.args[1] << " at " << CmdDateTimeText(c.now);
    }
}

TEST_F(VesperonCmd, InSetsAQuickTimerAndCancelDeletesOnlyQuickTimers) {
    const std::string own = Crlf(Event("Action1", "10:30:00 PM")) + "\r\n";
    WriteEventFile(own);
    ASSERT_EQ(Run({"/in", "20s", "/action", "2", "/countdown", "3"}), ecDone) << err.str();
    EXPECT_EQ(out.str(),
              "Action2\tQuick timer: Power Off Safely\tPower Off Safely\t10:00:20 AM\tOnce\tyes\t"
              "2026-12-11 10:00:20\n");
    EXPECT_NE(err.str().find("the timer starts when Vesperon or its service runs"),
              std::string::npos);
    TIniFile file(GetEventFilePath());
    EXPECT_TRUE(IsQuickTimer(file, "Action2"));
    EXPECT_EQ(file.ReadInteger("Action2", "CountDownTime", 0), 3);
    EXPECT_TRUE(file.ReadBool("Action2", "EnableAbort", false));

    host.desktop = 9;
    ASSERT_EQ(Run({"/at", "11:30 PM", "/noabort", "/title", "Night"}), ecDone) << err.str();
    EXPECT_EQ(out.str(),
              "Action3\tNight\tPower Off Safely\t11:30:00 PM\tOnce\tyes\t"
              "2026-12-11 23:30:00\n");
    ASSERT_EQ(Run({"/cancel"}), ecDone);
    EXPECT_EQ(out.str(), "Action2\nAction3\n");
    EXPECT_EQ(EventText(), own);  // the user's own event is untouched
    const auto calls = CopyData();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, kDesktopCommandReload);
    EXPECT_EQ(CopyDataRequest(calls[1].param, calls[1].text, nullptr, fake.Now(), fake.TickMs()),
              TCopyDataRequest::Cancel);
    ASSERT_EQ(Run({"/cancel"}), ecDone);  // none left: nothing printed, the countdown still aborted
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(EventText(), own);
}

}  // namespace
