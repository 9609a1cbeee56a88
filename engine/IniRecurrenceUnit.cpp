// The recurrence rules of an event section: keys beginning with "RP".
#include "engine/IniRecurrenceUnit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "common/CommUnit.h"
#include "engine/ShutdownEventUnit.h"
#include "engine/ShutdownTimerThread.h"

namespace {

// Recurrence types as stored in "RPRecurrenceType".
enum : int {
    kDaily = 0,
    kWeekly = 1,
    kMonthly = 2,
    kMonthNth = 3,
    kYearly = 5,
    kYearNth = 6,
    kOnce = 7,
};
constexpr int kEndByDate = 2;  // "RPEndType"

// The recurrence keys of one section, read once.
struct TPattern {
    int interval, endType, type, weekMask, dayOfMonth, instance, monthOfYear0;
    TDateTime start, start0, end, once;
};

TPattern ReadPattern(const TIniFile& reader, const std::string& section) {
    TPattern p;
    p.interval = reader.ReadInteger(section, "RPInterval", 1);
    p.start = reader.ReadDate(section, "RPStartDate", Now());
    p.start0 = DateOf(p.start);
    p.endType = reader.ReadInteger(section, "RPEndType", 0);
    p.end = reader.ReadDate(section, "RPEndDate", Now());
    p.type = reader.ReadInteger(section, "RPRecurrenceType", kDaily);
    p.weekMask = reader.ReadInteger(section, "RPDayOfWeekMask", 0);
    p.dayOfMonth = reader.ReadInteger(section, "RPDayOfMonth", 0);
    p.instance = reader.ReadInteger(section, "RPInstance", 0);
    p.monthOfYear0 = reader.ReadInteger(section, "RPMonthOfYear", 0);  // 0 January
    p.once = reader.ReadDate(section, "RPOnceDate", Now());
    return p;
}

// The dates DecodeDate can take apart: 1 January 1 to 31 December 9999, any time of day.
bool IsCalendarDate(TDateTime value) {
    return value > -693594.0 && value < 2958466.0;
}

// Whole units of unitDays between a and b: the truncated absolute difference, never negative.
long long WholeUnitsBetween(TDateTime a, TDateTime b, double unitDays) {
    return static_cast<long long>(std::trunc(std::fabs(a - b) / unitDays));
}

// Calendar months from a's month to b's month (12 x year + month), never negative.
long long CalendarMonthsBetween(TDateTime a, TDateTime b) {
    int ya, ma, da, yb, mb, db;
    DecodeDate(a, ya, ma, da);
    DecodeDate(b, yb, mb, db);
    return std::llabs((12LL * yb + mb) - (12LL * ya + ma));
}

// Day d of a month of n days: d itself, or the last day for any d at or beyond it.
bool IsDayOfMonthOrLast(int d, int day, int n) {
    return d == day || (d >= n && day == n);
}

// The file stores the instance less one (0 first .. 4 last); the largest value stays as it is
// rather than overflow.
int InstanceNumber(int stored) {
    return stored < INT_MAX ? stored + 1 : stored;
}

bool IsDateInPattern(const TPattern& p, TDateTime D) {
    // Outside the calendar there is no day of month to compare (and no day to arm).
    if (!IsCalendarDate(D)) return false;
    if (D < p.start) return false;
    // The end date counts only for end type 2; any other type has no end.
    if (p.endType == kEndByDate && D > p.end) return false;

    const int weekDay = DayOfWeek(D);
    int year, month, day;
    DecodeDate(D, year, month, day);
    const int daysInMonth = DaysInAMonth(year, month);

    switch (p.type) {
        case kDaily:
            // A non-positive interval can't be divided by: such an event never matches.
            return p.interval > 0 && WholeUnitsBetween(p.start0, D, 1) % p.interval == 0;
        case kWeekly:
            if (!IsDayInWeekMask(p.weekMask, weekDay)) return false;
            // Interval 0 (or less) is the every-weekday form: the mask alone decides.
            return p.interval <= 0 || WholeUnitsBetween(p.start0, D, 7) % p.interval == 0;
        case kMonthly:
            return p.interval > 0 && CalendarMonthsBetween(p.start0, D) % p.interval == 0 &&
                   IsDayOfMonthOrLast(p.dayOfMonth, day, daysInMonth);
        case kMonthNth:
            return p.interval > 0 && CalendarMonthsBetween(p.start0, D) % p.interval == 0 &&
                   IsNthDayOfMonthByWeekMask(InstanceNumber(p.instance), p.weekMask, D);
        case kYearly:
            return month - 1 == p.monthOfYear0 &&
                   IsDayOfMonthOrLast(p.dayOfMonth, day, daysInMonth);
        case kYearNth:
            // The month first: the n-th day test traces every call.
            return month - 1 == p.monthOfYear0 &&
                   IsNthDayOfMonthByWeekMask(InstanceNumber(p.instance), p.weekMask, D);
        case kOnce:
            return DateOf(p.once) == DateOf(D);
        default:  // 4 and unknown types never match
            return false;
    }
}

// Ten years after From (28 February for 29 February), or the calendar's last day.
TDateTime TenYearsAfter(TDateTime From) {
    int year, month, day;
    DecodeDate(From, year, month, day);
    if (year + 10 > 9999) return EncodeDate(9999, 12, 31) + TimeOf(From);
    const int last = DaysInAMonth(year + 10, month);
    return EncodeDate(year + 10, month, day < last ? day : last) + TimeOf(From);
}

}  // namespace

bool IsDateInRecurrence(const TIniFile& Reader, const std::string& Section, TDateTime D) {
    return IsDateInPattern(ReadPattern(Reader, Section), D);
}

TScheduleState ReadScheduleState(const TIniFile& Reader) {
    TScheduleState state;
    if (!Reader.FileName().empty()) state.Done = ReadDoneRecord(Reader.FileName(), &state.Begun);
    return state;
}

TScheduleState ReadProgramScheduleState(const TIniFile& Reader) {
    TScheduleState state = ReadScheduleState(Reader);
    state.Armed = TimerThreadSections();
    for (std::string& section : CountingSections(Date())) state.Armed.push_back(std::move(section));
    return state;
}

namespace {

// Whether today's occurrence of Section, past its start, is armed as the scans arm it (see
// ScanEvents): the event has a condition (the programs' scans arm such an event late), its count
// began today and was cut short, a thread of this program waits for it, or, for a caller that
// can't see the pool, its start passed only moments ago (a running program's scan arms an
// occurrence that passed in its own latency).
bool IsPassedOccurrenceArmed(const TIniFile& Reader, const std::string& Section, TDateTime Moment,
                             TDateTime From, const TScheduleState& State) {
    const TDateTime Day = DateOf(Moment);
    return (State.PoolUnseen && WholeSecondsBetween(Moment, From) <= kScanLatencySeconds) ||
           HasConditions(Reader, Section) || DoneDayFor(State.Begun, Section, Day) != 0 ||
           std::find(State.Armed.begin(), State.Armed.end(), Section) != State.Armed.end();
}

bool NextRunIn(const TIniFile& Reader, const std::string& Section, TDateTime From,
               TNextRunMode Mode, const TScheduleState& State, TDateTime& Next) {
    if (!IsCalendarDate(From) || From < 0) return false;
    if (!Reader.ReadBool(Section, "EnableThisEvent", true)) return false;
    const TDateTime start = ReadStartTime(Reader, Section);
    if (start < 0) return false;  // its start time can't be read: it is never armed
    const TPattern pattern = ReadPattern(Reader, Section);
    const long long effectiveSeconds =
        Reader.ReadInteger(Section, "CondEffectiveDuration", 10) * 3600LL;
    const bool scheduled = Mode == TNextRunMode::AsScheduled;

    TDateTime last = TenYearsAfter(From);
    if (pattern.endType == kEndByDate && pattern.end < last) last = pattern.end;
    for (TDateTime day = DateOf(From); day <= last; day += 1) {
        if (!IsDateInPattern(pattern, day)) continue;
        if (scheduled && DoneDayFor(State.Done, Section, day) != 0) continue;
        const TDateTime moment = day + start;
        if (moment >= From) {
            if (moment > TenYearsAfter(From)) return false;
            Next = moment;
            return true;
        }
        // Today's occurrence, past its start: an armed thread carries it out at once until its
        // effective duration has run out.
        if (WholeSecondsBetween(moment, From) < effectiveSeconds &&
            (!scheduled || IsPassedOccurrenceArmed(Reader, Section, moment, From, State))) {
            Next = From;
            return true;
        }
    }
    return false;
}

}  // namespace

bool GetNextRun(const TIniFile& Reader, const std::string& Section, TDateTime From,
                const TScheduleState& State, TDateTime& Next) {
    return NextRunIn(Reader, Section, From, TNextRunMode::AsScheduled, State, Next);
}

bool GetNextRun(const TIniFile& Reader, const std::string& Section, TDateTime From,
                TNextRunMode Mode, TDateTime& Next) {
    TScheduleState state;
    if (Mode == TNextRunMode::AsScheduled) {
        state = ReadScheduleState(Reader);
        state.PoolUnseen = true;
    }
    return NextRunIn(Reader, Section, From, Mode, state, Next);
}
