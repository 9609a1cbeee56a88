/*
 * Tests SendDebugAgentMsg against a fake OS that stands in for a "Debug Server" window and records
 * each copy-data message it receives. ViewerOs counts window searches, send attempts and name
 * lookups, so the tests can see when the sender skips work. Without a viewer, a search runs at
 * most once a second. A viewer window whose send failed is skipped for five seconds. Each message
 * is the computer name, user name, unit name and text joined by tabs and sent with its NUL. The
 * tests move fake.now in fractions of a day to cross these limits, and setting it back clears
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/DebugAgentUnit.h"
#include "tests/support/FakeOs.h"

namespace {

// A fake with an optional viewer window that records what reaches it.
class ViewerOs : public test::FakeOs {
  public:
    // Tests switch this handle to make a viewer appear, vanish or be replaced by another window.
    os::WindowHandle viewer = 0;          // 0: no "Debug Server" window
    bool viewerClosesBeforeSend = false;  // or does not answer in time: the send fails
    int windowSearches = 0;
    int sendAttempts = 0;
    int nameLookups = 0;
    // One recorded message; bytes is built from cbData, so the terminating NUL is kept and
    // compared.
    struct Sent {
        os::WindowHandle target;
        std::uintptr_t dwData;
        std::string bytes;  // all cbData bytes, the NUL included
    };
    std::vector<Sent> sent;

    // Only a search by window name alone, matching "Debug Server" exactly, can find the viewer;
    // any search that names a class finds nothing.
    os::WindowHandle FindTopLevelWindow(const char* className, const char* windowName) override {
        ++windowSearches;
        if (className != nullptr || windowName == nullptr) return 0;
        return std::string(windowName) == "Debug Server" ? viewer : 0;
    }
    bool SendCopyData(os::WindowHandle target, std::uintptr_t dwData, const void* data,
                      std::uint32_t cbData) override {
        ++sendAttempts;
        if (viewerClosesBeforeSend) return false;
        sent.push_back({target, dwData, std::string(static_cast<const char*>(data), cbData)});
        return true;
    }
    // Both name overrides count the call and defer to FakeOs, so tests can still change
    // computerName or namesAvailable.
    bool ComputerName(std::string& name) override {
        ++nameLookups;
        return FakeOs::ComputerName(name);
    }
    bool UserName(std::string& name) override {
        ++nameLookups;
        return FakeOs::UserName(name);
    }
};

}  // namespace

TEST(DebugAgentUnit, WithoutViewerOneSearchASecondAndNothingBuilt) {
    ViewerOs fake;
    os::ScopedOs scoped(fake);
    const TDateTime start = fake.now;
    EXPECT_FALSE(SendDebugAgentMsg("ShutdownEventUnit", kTraceLevel, "line"));
    // The same second as the failed search above: no second search. Also no name lookup, so
    // nothing is built without a viewer.
    EXPECT_FALSE(SendDebugAgentMsg("", kTraceLevelMain, ""));
    EXPECT_EQ(fake.windowSearches, 1);
    EXPECT_EQ(fake.nameLookups, 0);

    // A viewer started meanwhile gets the lines once the second is over.
    fake.viewer = 0x1234;
    // 999 ms after the failed search, still inside its second, so the new viewer is not looked for
    // yet.
    fake.now = start + 999 / 86400000.0;
    EXPECT_FALSE(SendDebugAgentMsg("CommUnit", kTraceLevel, "lost"));
    EXPECT_EQ(fake.windowSearches, 1);
    // One second, in days: the search runs again and finds 0x1234.
    fake.now = start + 1 / 86400.0;
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "seen"));
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "seen again"));
    EXPECT_EQ(fake.windowSearches, 3) << "with a viewer, every line searches";
    ASSERT_EQ(fake.sent.size(), 2u);

    // Gone again: remembered from the clock's present; a clock set back forgets it.
    fake.viewer = 0;
    EXPECT_FALSE(SendDebugAgentMsg("CommUnit", kTraceLevel, "x"));
    // fake.now is unchanged since the failed search just before, so this call does not search:
    // four searches in all.
    EXPECT_FALSE(SendDebugAgentMsg("CommUnit", kTraceLevel, "x"));
    EXPECT_EQ(fake.windowSearches, 4);
    // A time before the remembered failed search forgets it, so the next call searches at once.
    fake.now = start - 1 / 86400.0;
    fake.viewer = 0x1234;
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "after the clock went back"));
    EXPECT_EQ(fake.windowSearches, 5);
}

TEST(DebugAgentUnit, MessageIsFourTabJoinedFieldsWithTheNulCounted) {
    struct Case {
        std::string unit, text, expected;
    } cases[] = {
        {"CommUnit", "started", "OFFICE7\toperator\tCommUnit\tstarted"},
        {"ShutdownEventUnit", "x", "OFFICE7\toperator\tShutdownEventUnit\tx"},       // 17: whole
        {"TThreadShutdownTimerX", "x", "OFFICE7\toperator\tTThreadShutdownTim\tx"},  // 21 -> 18
        {"ABCDEFGHIJKLMNOPQR", "x", "OFFICE7\toperator\tABCDEFGHIJKLMNOPQR\tx"},     // 18: whole
        {"CommUnit", "", "OFFICE7\toperator\tCommUnit\t"},  // empty text ends in the TAB
        {"CommUnit", "a\r\nb\tc", "OFFICE7\toperator\tCommUnit\ta\r\nb\tc"},  // sent unchanged
        {"", "t", "OFFICE7\toperator\t\tt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit + " / " + c.text);
        ViewerOs fake;
        fake.viewer = 0x1234;
        os::ScopedOs scoped(fake);
        EXPECT_TRUE(SendDebugAgentMsg(c.unit, kTraceLevel, c.text));
        ASSERT_EQ(fake.sent.size(), 1u);
        EXPECT_EQ(fake.sent[0].target, 0x1234u);
        // Every message goes out with dwData 0.
        EXPECT_EQ(fake.sent[0].dwData, 0u);
        EXPECT_EQ(fake.sent[0].bytes, c.expected + '\0');  // cbData = length + 1
    }
}

TEST(DebugAgentUnit, NamesFetchedForEveryMessageAndUnknownWhenMissing) {
    ViewerOs fake;
    fake.viewer = 7;
    os::ScopedOs scoped(fake);
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "one"));
    fake.computerName = "OFFICE8";
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "two"));
    fake.namesAvailable = false;
    // With namesAvailable false both getters give this fixed text, and it becomes the message's
    // first two fields.
    EXPECT_EQ(GetComputerNameString(), "Unkown");
    EXPECT_EQ(GetUserNameString(), "Unkown");
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "three"));
    ASSERT_EQ(fake.sent.size(), 3u);
    EXPECT_EQ(fake.sent[0].bytes, std::string("OFFICE7\toperator\tCommUnit\tone") + '\0');
    EXPECT_EQ(fake.sent[1].bytes, std::string("OFFICE8\toperator\tCommUnit\ttwo") + '\0');
    EXPECT_EQ(fake.sent[2].bytes, std::string("Unkown\tUnkown\tCommUnit\tthree") + '\0');
}

TEST(DebugAgentUnit, ViewerClosingBeforeTheSendStillReportsTrue) {
    ViewerOs fake;
    fake.viewer = 7;
    fake.viewerClosesBeforeSend = true;
    os::ScopedOs scoped(fake);
    // True means a viewer window was found and the message built, even though SendCopyData
    // reported failure.
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "gone"));
}

// A viewer that does not answer holds a tracing program up once, not for every line: it gets no
// line for five seconds, while another viewer window gets its lines at once.
TEST(DebugAgentUnit, AViewerThatDoesNotAnswerIsLeftAloneForFiveSeconds) {
    ViewerOs fake;
    fake.viewer = 7;
    fake.viewerClosesBeforeSend = true;
    os::ScopedOs scoped(fake);
    const TDateTime start = fake.now;
    const auto after = [&](double seconds) { fake.now = start + seconds / 86400; };
    // This failed send marks window 7 at time 0.
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "waits out the limit"));
    after(4.9);
    // 4.9 s after the failure window 7 is skipped without a send attempt, so sendAttempts stays 1.
    EXPECT_FALSE(SendDebugAgentMsg("CommUnit", kTraceLevel, "dropped"));
    EXPECT_EQ(fake.sendAttempts, 1);

    fake.viewer = 8;  // another viewer window
    fake.viewerClosesBeforeSend = false;
    // The skip belongs to handle 7: window 8 is sent to at once, as the second attempt.
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "to the new viewer"));
    fake.viewer = 7;
    EXPECT_FALSE(SendDebugAgentMsg("CommUnit", kTraceLevel, "still dropped"));
    EXPECT_EQ(fake.sendAttempts, 2);

    fake.viewerClosesBeforeSend = true;
    // At exactly five seconds window 7 is tried again; this failure starts a new five-second wait,
    // so 9.9 s is still skipped.
    after(5);
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "tried again, hangs again"));
    after(9.9);
    EXPECT_FALSE(SendDebugAgentMsg("CommUnit", kTraceLevel, "dropped"));
    after(10);  // five seconds on, it is tried again, and answers
    fake.viewerClosesBeforeSend = false;
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "answered"));
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "and again"));
    fake.viewerClosesBeforeSend = true;
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "hangs"));
    // One second is before the failure at 10 s. Attempts: 0 s, window 8, 5 s, "answered", "and
    // again", "hangs", "tried": seven.
    after(1);  // a clock set back forgets it
    EXPECT_TRUE(SendDebugAgentMsg("CommUnit", kTraceLevel, "tried"));
    EXPECT_EQ(fake.sendAttempts, 7);
}
