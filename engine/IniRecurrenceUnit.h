#pragma once
// Does an event's recurrence pattern include a given day, and when does the event run next?

#include <string>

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

// The next start moment at or after From of the event of Section (enabled, its pattern,
// range, start time and once date); false when it is disabled or will not run within ten
// years of From.
//
// Each day from From's date on is tested as the daily scan tests it (at midnight); the moment
// of a day is that day plus "StartTime". An event starting at midnight never runs (its start
// window never opens). A day whose occurrence is recorded done in the record beside the
// reader's file is passed over; a reader without a file (the editor's unsaved settings, which
// saving makes new again) has nothing done. Today's occurrence whose start has passed but
// whose effective duration ("CondEffectiveDuration" hours after the start) has not runs at
// once: Next is From itself. A caller listing further runs moves From to the day after Next
// (an event runs at most once a day).
bool GetNextRun(const TIniFile& Reader, const std::string& Section, TDateTime From,
                TDateTime& Next);
