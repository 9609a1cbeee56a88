// Each day's occurrence of an event is carried out at most once while the clock changes under the
// service: the real worker drives the real engine in virtual time, and the wall clock jumps (a
// user setting it, a daylight-saving transition) while the threads sleep. At a transition the
// file clock moves with it, as Windows' local file times do.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/CommUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "service/VesperonThread.h"
#include "tests/support/EngineFixture.h"

namespace {

constexpr double kMinute = 1.0 / 1440;

struct ScheduledEvent {
    const char* section;
    double minutesFromJump;  // start time: the moment of the jump plus this
    bool cpuIdle;            // fires after 30 idle seconds, armed late by a scan
    int runs;                // times carried out in the whole scenario
};

struct Scenario {
    const char* name;
    TDateTime jumpAt;     // the wall-clock moment the clock jumps
    double jumpMinutes;   // forward (positive) or back
    bool daylightSaving;  // the file clock moves with the jump
    double startMinutes;  // the service starts this long before the jump (negative)
    double endMinutes;    // the scenario ends this long after the jump, by the new clock
    bool saveAfterJump;   // the event file is saved 5 minutes after the jump
    std::vector<ScheduledEvent> events;
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) {
    return out << s.name;
}

TDateTime At(int dayOffset, int hour, int minute) {
    // The fixture's day.
    return EncodeDate(2026, 12, 11) + dayOffset + EncodeTime(hour, minute, 0, 0);
}

// The service's worker in virtual time, started and stopped by the test.
class ServiceClock : public test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SetEngineHost(TEngineHost::Service);
        fake.programFilePath = folder + "/Bin/VesperonServiceApplication.exe";
        LastScanDate = 0;
    }

    void StartService() {
        m_link = (new TThreadVesperon())->Link();
        m_link->Resume();
    }
    void StopService() {
        if (!m_link) return;
        m_link->Terminate();
        EXPECT_TRUE(fake.RunUntilAllEnded(10));
        m_link.reset();
    }
    void TearDown() override {
        StopService();
        EngineFixture::TearDown();
    }

    // Rewrites the event file as the editor does, with a last-write time of its own.
    void Save(const std::string& text) {
        WriteEventFile(text);
        std::filesystem::last_write_time(
            GetEventFilePath(),
            std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++m_saves));
    }

    int Runs(const std::string& section) {
        return CountLog("Thread of task [" + section + "] has finished the job");
    }

    // No event has two threads.
    void ExpectOneThreadPerEvent() {
        const std::vector<std::string> sections = TimerThreadSections();
        const std::set<std::string> distinct(sections.begin(), sections.end());
        EXPECT_EQ(distinct.size(), sections.size()) << "two threads for one event";
    }

    std::shared_ptr<TVesperonThreadLink> m_link;
    int m_saves = 0;
};

class ClockChange : public ServiceClock, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ClockChange, CarriesOutEachOccurrenceAtMostOnce) {
    const Scenario& s = GetParam();
    std::string file;
    for (const ScheduledEvent& e : s.events)
        file += Event(e.section, TimeToStr(TimeOf(s.jumpAt + e.minutesFromJump * kMinute)),
                      e.cpuIdle ? "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=5\n" : "");
    fake.SetNow(s.jumpAt + s.startMinutes * kMinute);
    Save(file);
    StartService();

    fake.RunUntil(s.jumpAt);
    ExpectOneThreadPerEvent();
    fake.JumpClock(s.jumpMinutes * 60);
    if (s.daylightSaving) fake.SetFileTimeBias(static_cast<int>(s.jumpMinutes));
    const TDateTime afterJump = s.jumpAt + s.jumpMinutes * kMinute;
    fake.RunUntil(afterJump + 5 * kMinute);
    ExpectOneThreadPerEvent();
    if (s.saveAfterJump) Save(file);
    fake.RunUntil(afterJump + s.endMinutes * kMinute);
    ExpectOneThreadPerEvent();

    for (const ScheduledEvent& e : s.events) EXPECT_EQ(Runs(e.section), e.runs) << e.section;
}

// Events before, inside and after the span the clock jumps over (or goes through twice).
const Scenario kScenarios[] = {
    // Daylight saving time ends: an hour is repeated.
    {"FallBackAt0300",
     At(0, 3, 0),
     -60,
     true,
     -105,
     120,
     false,
     {{"BeforeAction", -90, false, 1},
      {"IdleAction", -45, true, 1},
      {"RepeatedAction", -30, false, 1},
      {"AfterAction", 30, false, 1}}},
    {"FallBackAt0200",
     At(0, 2, 0),
     -60,
     true,
     -105,
     120,
     false,
     {{"BeforeAction", -90, false, 1},
      {"IdleAction", -45, true, 1},
      {"RepeatedAction", -30, false, 1},
      {"AfterAction", 30, false, 1}}},
    {"FallBackAtMidnight",
     At(0, 0, 0),
     -60,
     true,
     -105,
     120,
     false,
     {{"BeforeAction", -90, false, 1},
      {"IdleAction", -45, true, 1},
      {"RepeatedAction", -30, false, 1},
      {"AfterAction", 30, false, 1}}},
    // Daylight saving time begins: an hour is left out. Within a day the event in it fires late;
    // over midnight the new day's scan does not catch up a plain event that has passed.
    {"SpringForwardAt0200",
     At(0, 2, 0),
     60,
     true,
     -45,
     120,
     false,
     {{"BeforeAction", -30, false, 1},
      {"IdleAction", 15, true, 1},
      {"SkippedAction", 30, false, 1},
      {"AfterAction", 90, false, 1}}},
    {"SpringForwardAt0300",
     At(0, 3, 0),
     60,
     true,
     -45,
     120,
     false,
     {{"BeforeAction", -30, false, 1},
      {"IdleAction", 15, true, 1},
      {"SkippedAction", 30, false, 1},
      {"AfterAction", 90, false, 1}}},
    {"SpringForwardAtMidnight",
     At(0, 0, 0),
     60,
     true,
     -45,
     120,
     false,
     {{"BeforeAction", -30, false, 1},
      {"IdleAction", 15, true, 1},
      {"SkippedAction", 30, false, 0},
      {"AfterAction", 90, false, 1}}},
    // The clock set back by hand, then the event file saved.
    {"BackOneHourOverMidnight",
     At(0, 0, 30),
     -60,
     false,
     -90,
     90,
     true,
     {{"BeforeAction", -75, false, 1},
      {"IdleAction", -50, true, 1},
      {"LateAction", -45, false, 1},
      {"EarlyAction", -15, false, 1},
      {"AfterAction", 15, false, 1}}},
    {"BackThreeHours",
     At(0, 12, 0),
     -180,
     false,
     -210,
     240,
     true,
     {{"BeforeAction", -200, false, 1},
      {"InsideAction", -120, false, 1},
      {"IdleAction", -60, true, 1},
      {"AfterAction", 30, false, 1}}},
    // Back to the day before: the later day's occurrences that were carried out hold back the
    // earlier day's; one that never ran runs on the earlier day.
    {"BackTwentyFiveHours",
     At(0, 11, 0),
     -1500,
     false,
     -105,
     120,
     true,
     {{"BeforeAction", -90, false, 1},
      {"IdleAction", -45, true, 1},
      {"InsideAction", -30, false, 1},
      {"AfterAction", 30, false, 1}}},
    // The clock set forward: within a day a passed event still fires late; a whole day ahead
    // its old thread lapses and the new day's occurrence runs.
    {"ForwardOneHour",
     At(0, 10, 0),
     60,
     false,
     -45,
     60,
     false,
     {{"BeforeAction", -30, false, 1},
      {"IdleAction", 15, true, 1},
      {"InsideAction", 30, false, 1},
      {"AfterAction", 90, false, 1}}},
    {"ForwardThreeHours",
     At(0, 10, 0),
     180,
     false,
     -45,
     60,
     false,
     {{"BeforeAction", -30, false, 1},
      {"IdleAction", 60, true, 1},
      {"InsideAction", 90, false, 1},
      {"AfterAction", 210, false, 1}}},
    {"ForwardTwentyFiveHours",
     At(0, 10, 0),
     1500,
     false,
     -45,
     60,
     false,
     {{"BeforeAction", -30, false, 1},
      {"IdleAction", 15, true, 1},
      {"InsideAction", 30, false, 0},
      {"AfterAction", 90, false, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Jumps, ClockChange, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// Events at midnight and a second after it: the first scan of a day follows midnight by a second
// or two, and still arms them when the service ran across midnight. A service that starts after
// them, or a computer that sleeps across midnight, leaves them, and the log says so.
struct MidnightCase {
    const char* name;
    TDateTime serviceStart;
    double sleepSeconds;  // the computer sleeps this long from 23:59:59.5 (0: it does not)
    int runs;             // times each event is carried out on the new day
};

std::ostream& operator<<(std::ostream& out, const MidnightCase& c) {
    return out << c.name;
}

class MidnightScan : public ServiceClock, public ::testing::WithParamInterface<MidnightCase> {};

TEST_P(MidnightScan, ArmsWhatStartedInItsOwnLatency) {
    const MidnightCase& c = GetParam();
    Save(Event("MidnightAction", "12:00:00 AM") + Event("SecondAction", "12:00:01 AM"));
    fake.SetNow(c.serviceStart);
    StartService();
    if (c.sleepSeconds > 0) {
        fake.RunUntil(At(0, 23, 59) + 59.5 / 86400);
        fake.JumpClock(c.sleepSeconds);
    }
    fake.RunUntil(At(1, 0, 5));
    StopService();

    for (const char* section : {"MidnightAction", "SecondAction"}) {
        EXPECT_EQ(Runs(section), c.runs) << section;
        EXPECT_EQ(
            CountLog(std::string("Task [") + section +
                     "] of 12/12/2026 is skipped: its start time passed before it was armed."),
            1 - c.runs)
            << section;
    }
    EXPECT_EQ(CountLog("is skipped"), 2 * (1 - c.runs)) << "no other occurrence is named";
}

const MidnightCase kMidnightCases[] = {
    {"RunningAcrossMidnight", At(0, 23, 58), 0, 1},
    {"StartedAt000005", At(1, 0, 0) + 5.0 / 86400, 0, 0},
    {"AsleepAcrossMidnight", At(0, 23, 58), 60, 0},
};

INSTANTIATE_TEST_SUITE_P(Midnight, MidnightScan, ::testing::ValuesIn(kMidnightCases),
                         [](const ::testing::TestParamInfo<MidnightCase>& info) {
                             return std::string(info.param.name);
                         });

// An occurrence a jump of the clock (or a sleep of the computer) takes away while it could still
// run is named in the log once, with the reason, also when a later scan meets it again; one that
// lapses without a jump, or still runs late, is not.
struct JumpLog {
    const char* name;
    double jumpMinutes;  // at 10:00; 0: no jump
    int idleLapses;      // the idle event's occurrences that lapse, by the lapse line
    std::vector<std::pair<std::string, int>> skipped;  // log text and how often it appears
};

std::ostream& operator<<(std::ostream& out, const JumpLog& j) {
    return out << j.name;
}

class ClockJumpLog : public ServiceClock, public ::testing::WithParamInterface<JumpLog> {};

TEST_P(ClockJumpLog, NamesEachLostOccurrenceOnce) {
    const JumpLog& j = GetParam();
    fake.cpuSample = [](TDateTime) { return 100.5; };  // never idle
    const std::string file =
        Event("BeforeAction", "9:30:00 AM") + Event("InsideAction", "10:30:00 AM") +
        Event("IdleAction", "8:55:00 AM",
              "CondEnableCheckCPUIdle=1\nCondCPUIdleLevel=5\nCondEffectiveDuration=1\n");
    Save(file);
    fake.SetNow(At(0, 9, 15));
    StartService();
    // Just after the inside event's thread began a long pause: the scan after the jump names
    // today's occurrences before that thread wakes and names yesterday's.
    fake.RunUntil(At(0, 10, 0) + 5.0 / 86400);
    if (j.jumpMinutes != 0) fake.JumpClock(j.jumpMinutes * 60);
    fake.RunFor(10 * 60);
    if (j.jumpMinutes == 0) fake.RunUntil(At(0, 12, 0));
    // A save rescans: what was named is not named again.
    Save(file);
    fake.RunFor(60);
    StopService();

    int expectedTotal = 0;
    for (const auto& [text, times] : j.skipped) {
        EXPECT_EQ(CountLog(text), times) << text;
        expectedTotal += times;
    }
    // The rescan names what is done already; no other occurrence is named.
    EXPECT_EQ(CountLog("is skipped") - CountLog("is skipped: it is already done"), expectedTotal);
    EXPECT_EQ(Runs("BeforeAction"), 1);
    EXPECT_EQ(CountLog("Task IdleAction does not start in the effective time"), j.idleLapses);
}

const JumpLog kJumpLogs[] = {
    // The idle event lapses at 9:55 as its hour runs out: no jump took it.
    {"NoJump", 0, 1, {}},
    {"ForwardOneHour", 60, 1, {}},  // the inside event still runs, late
    {"ForwardElevenHours",
     660,
     1,
     {{"Task [InsideAction] of 12/11/2026 is skipped: the clock passed its effective duration "
       "while it waited (the clock was set forward or the computer slept).",
       1}}},
    // The next day: yesterday's inside occurrence goes, and today's two that passed in the jump
    // are never armed; today's idle one is armed, and lapses at once.
    {"ForwardTwentyFiveHours",
     1500,
     2,
     {{"Task [InsideAction] of 12/11/2026 is skipped: ", 1},
      {"Task [InsideAction] of 12/12/2026 is skipped: its start time passed before it was armed.",
       1},
      {"Task [BeforeAction] of 12/12/2026 is skipped: its start time passed before it was armed.",
       1},
      {"Task [IdleAction] of 12/12/2026 is skipped: its", 0}}},
};

INSTANTIATE_TEST_SUITE_P(Jumps, ClockJumpLog, ::testing::ValuesIn(kJumpLogs),
                         [](const ::testing::TestParamInfo<JumpLog>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
