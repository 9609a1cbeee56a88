// The service's decorated OS seam: message boxes to the log, ToDo items opened as the console
// user, log-offs of the console session; and the service's registration helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ShellUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "service/ServiceRegistration.h"
#include "service/ServiceSession.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FakeOs.h"

namespace {

// Injected session queries with a record of what was asked.
struct FakeSessions : TUserSessions {
    // Each field steers one seam method: hasSession is what ActiveConsoleSession returns,
    // tokenResult and inputResult pick the outcome of the two queries, openCode and openError are
    // what OpenAsUser hands back, and logoffOk decides LogoffSession. calls keeps each request in
    // order as text, so a test compares the whole sequence at once.
    bool hasSession = true;
    TTokenQuery tokenResult = TTokenQuery::Ok;
    int openCode = 42;
    std::string openError;
    bool logoffOk = true;
    std::vector<std::string> calls;

    // Session 3 is written out even when no session is reported; the expected "token 3" and
    // "logoff 3" strings come from it.
    bool ActiveConsoleSession(std::uint32_t& sessionId) override {
        sessionId = 3;
        return hasSession;
    }
    // Only an Ok answer yields token 77 and only Failed sets the error text; NoUser leaves both
    // alone. The expected call lists therefore show "close 77" only after an Ok query.
    TTokenQuery QueryUserToken(std::uint32_t sessionId, TUserToken& token,
                               std::string& error) override {
        calls.push_back("token " + std::to_string(sessionId));
        if (tokenResult == TTokenQuery::Ok) token = 77;
        if (tokenResult == TTokenQuery::Failed) error = "Access is denied.";
        return tokenResult;
    }
    TTokenQuery inputResult = TTokenQuery::Ok;
    // An Ok answer reports 65000 ms since the last input, the value the input-idle test expects to
    // come through unchanged.
    TTokenQuery QueryInputIdle(std::uint32_t sessionId, std::uint64_t& idleMs) override {
        calls.push_back("input " + std::to_string(sessionId));
        if (inputResult == TTokenQuery::Ok) idleMs = 65000;
        return inputResult;
    }
    void CloseUserToken(TUserToken token) override {
        calls.push_back("close " + std::to_string(token));
    }
    // Logged as token, item and show command: token 77, item C:\a.txt and command 5 give "open 77
    // C:\a.txt 5". openError is copied out even when it is empty.
    int OpenAsUser(TUserToken token, const std::string& item, int showCmd,
                   std::string& error) override {
        calls.push_back("open " + std::to_string(token) + " " + item + " " +
                        std::to_string(showCmd));
        error = openError;
        return openCode;
    }
    // The force flag shows up as "forced" or "safely", so the cases tell a forced log-off from a
    // safe one by the recorded text alone.
    bool LogoffSession(std::uint32_t sessionId, TUserToken token, bool force,
                       std::string& error) override {
        calls.push_back("logoff " + std::to_string(sessionId) + " " + std::to_string(token) +
                        (force ? " forced" : " safely"));
        if (!logoffOk) error = "The RPC server is unavailable.";
        return logoffOk;
    }
};

class ServiceOsTest : public test::EngineFixture {
  protected:
    FakeSessions sessions;
};

// Puts a seam in force for its lifetime and then gives the fixture's fake back.
class InForce {
  public:
    // Installs the replacement at once and reinstalls the given previous seam on destruction; the
    // tests pass the fixture's fake as previous, so whatever runs after the scope, including the
    // fixture's teardown, sees that fake again.
    InForce(os::Os& replacement, os::Os& previous) : m_previous(previous) {
        os::Install(&replacement);
    }
    ~InForce() { os::Install(&m_previous); }

  private:
    os::Os& m_previous;
};

// MessageBoxLogLine writes the caption, a colon and a space, then the text with each run of CR and
// LF turned into one space and trailing breaks dropped: "Not found.\r\n\r\n\r\nTo success:"
// becomes "Not found. To success:". An empty text still keeps the space after the colon.
TEST(ServiceSession, MessageBoxBecomesOneLogLine) {
    struct Case {
        const char* caption;
        const char* text;
        const char* line;
    } cases[] = {
        {"Information", "Saved.", "Information: Saved."},
        {"Error", "Not found.\r\n\r\n\r\nTo success:\r\n1, make sure\r\n",
         "Error: Not found. To success: 1, make sure"},
        {"Error", "a\nb", "Error: a b"},
        {"Warning", "", "Warning: "},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageBoxLogLine(c.caption, c.text), c.line);
}

TEST_F(ServiceOsTest, ShellFailuresAndBoxesGoToTheLogInsteadOfTheScreen) {
    sessions.openCode = 2;  // the file is gone
    TServiceOs serviceOs(fake, sessions);
    InForce scoped(serviceOs, fake);
    // The failed launch must end as a log line through the service seam and never as a box on the
    // fake's screen.
    ShellExecuteFile(0, "Open", "C:\\gone.txt", nullptr, nullptr, 5);
    EXPECT_TRUE(fake.messageBoxes.empty()) << "a box was shown from the service";
    const std::vector<std::string> log = fake.LogEntries();
    ASSERT_EQ(log.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks that the line begins with
    // the expected text.
    EXPECT_EQ(log[0].rfind("Error: The specified file was not found. To success executing this "
                           "application: 1, please make sure that C:\\gone.txt",
                           0),
              0u)
        << log[0];
    // The token is closed after the open even though the open failed.
    EXPECT_EQ(sessions.calls,
              (std::vector<std::string>{"token 3", "open 77 C:\\gone.txt 5", "close 77"}));
}

// Cases by stage: with no console session nothing is queried; with NoUser or Failed only the token
// is asked for and nothing is closed, since no token was had; a launch that fails after an Ok
// token still closes it and logs the error OpenAsUser gave back.
TEST_F(ServiceOsTest, ToDoItemsOpenAsTheConsoleUserOrAreLoggedAsNotOpened) {
    struct Case {
        const char* name;
        bool hasSession;
        TTokenQuery token;
        int openCode;
        std::vector<std::string> calls;
        std::vector<std::string> log;
    } cases[] = {
        {"opened", true, TTokenQuery::Ok, 42, {"token 3", "open 77 C:\\a.txt 5", "close 77"}, {}},
        {"no session",
         false,
         TTokenQuery::Ok,
         42,
         {},
         {"ToDo item not opened: C:\\a.txt, no user is logged on."}},
        {"no user",
         true,
         TTokenQuery::NoUser,
         42,
         {"token 3"},
         {"ToDo item not opened: C:\\a.txt, no user is logged on."}},
        {"no token",
         true,
         TTokenQuery::Failed,
         42,
         {"token 3"},
         {"ToDo item not opened: C:\\a.txt, the logged-on user's token can't be had: Access is "
          "denied."}},
        {"launch failed",
         true,
         TTokenQuery::Ok,
         kShellFailureLogged,
         {"token 3", "open 77 C:\\a.txt 5", "close 77"},
         {"ToDo item not opened: C:\\a.txt, in the user's session: The desktop is locked."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessions s;
        s.hasSession = c.hasSession;
        s.tokenResult = c.token;
        s.openCode = c.openCode;
        s.openError = "The desktop is locked.";
        // A fresh inner seam for each case keeps its log, shell calls and boxes empty at the start
        // of the case; the program path is copied from the fixture's fake.
        test::VirtualClockOs inner(Today(10, 0, 0));
        inner.programFilePath = fake.programFilePath;
        TServiceOs serviceOs(inner, s);
        InForce scoped(serviceOs, fake);
        // Every failure here is logged already: the launcher adds no explanation of its own.
        ShellExecuteFile(0, "Open", "C:\\a.txt", nullptr, nullptr, 5);
        EXPECT_EQ(s.calls, c.calls);
        EXPECT_EQ(inner.LogEntries(), c.log);
        EXPECT_TRUE(inner.shellCalls.empty()) << "opened as the service's own account";
        EXPECT_TRUE(inner.messageBoxes.empty());
    }
}

// Flags 0 and 4 (the cases "log off" and "forced") go to the console session, while the cases
// "power off" and "reboot" are handed unchanged to the inner seam, which records them as
// "ExitWindowsEx" and the flags.
TEST_F(ServiceOsTest, LogOffActsOnTheConsoleSessionAndOtherRequestsPassThrough) {
    struct Case {
        const char* name;
        unsigned flags;
        bool hasSession;
        bool logoffOk;
        std::vector<std::string> calls;
        std::vector<std::string> log;
        std::vector<std::string> passedOn;
    } cases[] = {
        {"log off", 0, true, true, {"token 3", "logoff 3 77 safely", "close 77"}, {}, {}},
        {"forced", 4, true, true, {"token 3", "logoff 3 77 forced", "close 77"}, {}, {}},
        {"nobody", 4, false, true, {}, {"Log off not done, no user is logged on."}, {}},
        {"refused",
         0,
         true,
         false,
         {"token 3", "logoff 3 77 safely", "close 77"},
         {"Log off of console session 3 failed: The RPC server is unavailable."},
         {}},
        {"power off", 12, true, true, {}, {}, {"ExitWindowsEx 12"}},
        {"reboot", 2, true, true, {}, {}, {"ExitWindowsEx 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessions s;
        s.hasSession = c.hasSession;
        s.logoffOk = c.logoffOk;
        test::VirtualClockOs inner(Today(10, 0, 0));
        inner.programFilePath = fake.programFilePath;
        TServiceOs serviceOs(inner, s);
        {
            // The inner scope gives the fixture's fake back before the expectations run.
            InForce scoped(serviceOs, fake);
            serviceOs.RequestExitWindows(c.flags);
        }
        EXPECT_EQ(s.calls, c.calls);
        EXPECT_EQ(inner.LogEntries(), c.log);
        EXPECT_EQ(inner.powerRequests, c.passedOn);
    }
}

// The simulation switch is checked before the request reaches the session queries: a forced
// log-off ends as one request line in kSimulationFile, and sessions records no call.
TEST_F(ServiceOsTest, TheSimulationSwitchComesBeforeTheSessionLogOff) {
    TServiceOs serviceOs(fake, sessions);
    InForce scoped(serviceOs, fake);
    DoShutdownBehavior(sbLogOffByForce);
    EXPECT_TRUE(sessions.calls.empty()) << "a simulated log-off reached the session";
    EXPECT_EQ(fake.SimulatedRequests(kSimulationFile),
              std::vector<std::string>{"5 ExitWindowsEx 4"});
}

// A switch counts only as / or - followed by the whole word in any case: a bare word, extra
// letters, a doubled dash or a lone sign leave the command at Run. Silent combines with either
// command, and of install and uninstall the later one wins, as "/uninstall", "/install" gives
// Install.
TEST(ServiceRegistration, SwitchesAfterSlashOrDashInAnyCase) {
    using Args = std::vector<std::string>;
    struct Case {
        Args args;
        TServiceCommand command;
        bool silent;
    } cases[] = {
        {{}, TServiceCommand::Run, false},
        {{"/INSTALL"}, TServiceCommand::Install, false},
        {{"-install", "/Silent"}, TServiceCommand::Install, true},
        {{"-SILENT", "/UnInstall"}, TServiceCommand::Uninstall, true},
        {{"INSTALL"}, TServiceCommand::Run, false},
        {{"/INSTALLX", "--install", "/", "-"}, TServiceCommand::Run, false},
        {{"/uninstall", "/install"}, TServiceCommand::Install, false},
    };
    for (const Case& c : cases) {
        const TServiceCommandLine parsed = ParseServiceCommandLine(c.args);
        EXPECT_EQ(parsed.Command, c.command) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.bSilent, c.silent) << ::testing::PrintToString(c.args);
    }
    // The flag picks the verb install or uninstall; the name and the error are each put in double
    // quotes.
    EXPECT_EQ(ServiceRegistrationFailedText(true, "Vesperon Service", "Access is denied."),
              "Service \"Vesperon Service\" failed to install with error: \"Access is denied.\"");
    EXPECT_EQ(ServiceRegistrationFailedText(false, "Vesperon Service", "x"),
              "Service \"Vesperon Service\" failed to uninstall with error: \"x\"");
}

TEST(ServiceRegistration, DescriptionIsWrittenUnlessTheKeyCantBeOpened) {
    // The fake's registry map is keyed by this full, lower-case path of the service's description
    // value.
    const std::string value =
        "hklm\\system\\currentcontrolset\\services\\servicevesperon\\description";
    {
        test::FakeOs fake;
        os::ScopedOs scoped(fake);
        EXPECT_TRUE(WriteServiceDescription("ServiceVesperon"));
        EXPECT_EQ(fake.registryStrings[value], kServiceDescription);
    }
    {
        test::FakeOs fake;
        fake.localMachineWritesFail = true;  // the key can't be opened: not an error
        os::ScopedOs scoped(fake);
        EXPECT_TRUE(WriteServiceDescription("ServiceVesperon"));
        EXPECT_TRUE(fake.registryStrings.empty());
    }
    {
        // Opening the key works here but writing the value fails, the one case that makes
        // WriteServiceDescription return false.
        struct ValueFails : test::FakeOs {
            bool RegWriteString(os::RegRoot, const std::string&, const std::string&,
                                const std::string&) override {
                return false;
            }
        } fake;
        os::ScopedOs scoped(fake);
        EXPECT_FALSE(WriteServiceDescription("ServiceVesperon"));
    }
}

}  // namespace

// InputIdleMs asks the console session through QueryInputIdle: an Ok answer passes its
// milliseconds through, NoUser and the lack of a console session both answer true with
// os::kNobodyLoggedOn, and only a Failed query answers false.
TEST_F(ServiceOsTest, InputIdleIsTheConsoleSessionsAndNobodyLoggedOnMeansNobodyAtTheComputer) {
    struct Case {
        const char* name;
        bool hasSession;
        TTokenQuery result;
        bool answered;
        std::uint64_t idleMs;
    } cases[] = {
        {"a user's last input", true, TTokenQuery::Ok, true, 65000},
        {"nobody logged on", true, TTokenQuery::NoUser, true, os::kNobodyLoggedOn},
        {"no console session", false, TTokenQuery::Ok, true, os::kNobodyLoggedOn},
        {"the session can't tell", true, TTokenQuery::Failed, false, 0},
    };
    // The inner seam would answer 5 ms, so a value from it would stand out; inputQueries below
    // confirms it is never asked.
    fake.inputIdleMs = [](TDateTime) { return std::uint64_t(5); };  // the service's own session
    TServiceOs serviceOs(fake, sessions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sessions.hasSession = c.hasSession;
        sessions.inputResult = c.result;
        std::uint64_t idleMs = 0;
        EXPECT_EQ(serviceOs.InputIdleMs(idleMs), c.answered);
        if (c.answered) {
            EXPECT_EQ(idleMs, c.idleMs);
        }
    }
    EXPECT_EQ(fake.inputQueries, 0) << "the service's own session was asked";
}
