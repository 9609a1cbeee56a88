// Figures for GetNextRun: the time of one answer for an event that runs today, one that runs in
// a few months, and ones that never run (every day of ten years tested). Prints figures; asserts
// nothing.
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/IniRecurrenceUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "tests/support/FakeOs.h"

int main() {
    test::FakeOs fake;
    os::ScopedOs scoped(fake);
    SetFormatSettings(TFormatSettings::UnitedStates());
    const TDateTime from = EncodeDate(2027, 1, 1) + EncodeTime(10, 0, 0, 0);
    struct Case {
        const char* what;
        const char* keys;
    } cases[] = {
        {"daily, today", "RPRecurrenceType=0\n"},
        {"once, in 5 months", "RPRecurrenceType=7\nRPOnceDate=6/1/2027\n"},
        {"never: weekly without a day", "RPRecurrenceType=1\nRPDayOfWeekMask=0\n"},
        {"never: monthly nth without a day", "RPRecurrenceType=3\nRPDayOfWeekMask=0\n"},
        {"never: yearly nth without a day",
         "RPRecurrenceType=6\nRPMonthOfYear=10\nRPDayOfWeekMask=0\n"},
        {"yearly nth, in 11 months",
         "RPRecurrenceType=6\nRPMonthOfYear=10\nRPInstance=4\nRPDayOfWeekMask=32\n"},
    };
    for (const Case& c : cases) {
        TIniFile ini;
        ini.SetText(std::string("[Action1]\nStartTime=20:00:00\nRPStartDate=1/1/2027\n") + c.keys);
        const int runs = 200;
        TDateTime next = 0;
        int found = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            found += GetNextRun(ini, "Action1", from, TNextRunMode::AfterSaving, next);
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count() /
            runs;
        std::printf("%-36s %10.1f us per answer (%s)\n", c.what, us, found ? "runs" : "never");
    }
    return 0;
}
