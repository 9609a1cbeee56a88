/*
 * Works out when a quick timer runs and the texts that describe it, and keeps the last chosen
 * action as a DWORD under the current user's registry key. QuickTimerSummary and QuickTimerTip
 * both take their remaining time from QuickTimerLeft, so its rounding shows in both.
 */
#include "desktop/QuickTimerForm.h"

#include <cmath>
#include <cstdint>

#include "engine/ShutdownEventUnit.h"
#include "platform/Os.h"

TDateTime QuickTimerMoment(bool InMinutes, int Minutes, TDateTime AtTime, TDateTime Now) {
    // TDateTime counts days, so minutes are divided by 1440: 30 minutes adds about 0.0208 of a
    // day.
    if (InMinutes) return Now + Minutes / 1440.0;
    TDateTime moment = DateOf(Now) + TimeOf(AtTime);
    // A time equal to Now counts as past: at 14:00 with Now at 14:00, the moment becomes 14:00
    // tomorrow.
    if (moment <= Now) moment += 1;
    return moment;
}

std::string QuickTimerLeft(TDateTime RunAt, TDateTime Now) {
    // Rounding to whole seconds before the ceiling keeps floating error from adding a minute:
    // 1800.0000001 s would otherwise ceil to 31 min instead of 30.
    const double seconds = std::round((RunAt - Now) * 86400.0);
    const long long minutes = seconds <= 0 ? 0 : static_cast<long long>(std::ceil(seconds / 60));
    // Zero or negative time gives 0 minutes, which shows as 1 min; 90 minutes falls through to "1
    // h 30 min".
    if (minutes < 60) return std::to_string(minutes < 1 ? 1 : minutes) + " min";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

std::string QuickTimerSummary(int Behavior, TDateTime RunAt, TDateTime Now) {
    std::string text = GetBehaviorName(Behavior) + " at " +
                       FormatDateTime(FormatSettings().ShortTimeFormat, RunAt);
    if (DateOf(RunAt) > DateOf(Now)) text += " tomorrow";
    return text + " (in " + QuickTimerLeft(RunAt, Now) + ")";
}

std::string QuickTimerTip(int Behavior, TDateTime RunAt, TDateTime Now) {
    return GetBehaviorName(Behavior) + " in " + QuickTimerLeft(RunAt, Now);
}

namespace {
const char kBehaviorValue[] = "Behavior";
}

int LoadQuickTimerBehavior() {
    std::uint32_t stored = 0;
    // A failed read, a missing value or a value above sbSuspend gives sbPowerOffSafely.
    if (!os::Current().RegReadDword(os::RegRoot::CurrentUser, kQuickTimerSettingsKey,
                                    kBehaviorValue, stored) ||
        stored > static_cast<std::uint32_t>(sbSuspend))
        return sbPowerOffSafely;
    return static_cast<int>(stored);
}

void SaveQuickTimerBehavior(int Behavior) {
    // Out-of-range actions are skipped, not written.
    if (Behavior < sbDoNothing || Behavior > sbSuspend) return;
    os::Current().RegWriteDword(os::RegRoot::CurrentUser, kQuickTimerSettingsKey, kBehaviorValue,
                                static_cast<std::uint32_t>(Behavior));
}
