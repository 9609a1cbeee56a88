#pragma once
// Does an event's recurrence pattern include a given day, and when does the event run next?

#include <map>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/IniFile.h"

// True when the pattern of the event in Section includes the date-time D: D lies at or after
// "RPStartDate" and, with "RPEndType" 2, at or before "RPEndDate" (both compared with D's time
// of day), and the rule of "RPRecurrenceType" matches D's date. Months are calendar months:
// every n months counts 12 x year + month from the start date's month to D's. Missing keys take
// the engine defaults; an unknown type, a non-positive interval of a daily or monthly rule, or a
// D outside the years 1 to 9999 gives false. The scan and a refresh pass today at midnight, so
// that an event runs on its end date whenever it was last saved.
bool IsDateInRecurrence(const TIniFile& Reader, const std::string& Section, TDateTime D);

// Which run of today's occurrence past its start GetNextRun reports.
enum class TNextRunMode {
    // As the running schedule acts on it: the scans arm an occurrence past its start only when
    // the event has a condition, its count began and was cut short, (in this program) a timer
    // thread waits for it already, or (for a caller that can't see the pool, see
    // TScheduleState::PoolUnseen) its start passed within kScanLatencySeconds; any other
    // occurrence past its start does not run, and the next run is on a later day. Done
    // occurrences are passed over.
    AsScheduled,
    // As saving the event makes it: it is new again (nothing done), and saving arms it, so an
    // occurrence past its start runs at once while its effective duration lasts.
    AfterSaving,
};

// What the running schedule knows of the events besides the event file: the record of done
// occurrences (read once for a whole pass over the events) and the timer threads of this
// program.
struct TScheduleState {
    std::map<std::string, TDateTime> Done;   // the latest day done per section
    std::map<std::string, TDateTime> Begun;  // the latest day whose count has begun
    std::vector<std::string> Armed;          // sections with a timer thread in this program
    // The caller can't see the threads of the program that runs the schedule (VesperonCmd, a
    // desktop program standing aside): today's occurrence whose start passed at most
    // kScanLatencySeconds ago is taken as armed, since a program running across its start arms
    // it. A program that runs the schedule sees its own threads in Armed and leaves this false.
    bool PoolUnseen = false;
};
// The record of done occurrences beside the reader's file, read once (nothing done for a reader
// without a file); Armed is left empty.
TScheduleState ReadScheduleState(const TIniFile& Reader);
// As ReadScheduleState, with this program's own part in Armed: the sections its pool holds a
// thread for and those whose occurrence of today counts (so a count whose begun mark could not be
// recorded is still seen).
TScheduleState ReadProgramScheduleState(const TIniFile& Reader);

// The next start moment at or after From of the event of Section (enabled, its pattern,
// range, start time and once date); false when it is disabled, its start time can't be read
// (missing, empty or not a time: see ReadStartTime), or it will not run within ten years of From.
//
// Each day from From's date on is tested as the daily scan tests it (at midnight); the moment
// of a day is that day plus "StartTime" (midnight itself for a written "0:00:00"). Today's
// occurrence whose start has passed but whose effective duration ("CondEffectiveDuration" hours
// after the start) has not, and which runs in Mode, runs at once: Next is From itself. A caller
// listing further runs moves From to the day after Next (an event runs at most once a day).
//
// AsScheduled with State: a day whose occurrence State records done is passed over.
bool GetNextRun(const TIniFile& Reader, const std::string& Section, TDateTime From,
                const TScheduleState& State, TDateTime& Next);
// AsScheduled reads the record beside the reader's file (ReadScheduleState) and sees no pool
// (PoolUnseen); AfterSaving has nothing done.
bool GetNextRun(const TIniFile& Reader, const std::string& Section, TDateTime From,
                TNextRunMode Mode, TDateTime& Next);
