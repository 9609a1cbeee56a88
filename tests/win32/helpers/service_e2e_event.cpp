// Test helper: writes one daily event into an event file, due a number of seconds from now, in
// the regional formats of the current user (those the service reads it with).
//   service_e2e_event.exe CONFIG.INI SECTION TITLE SECONDS BEHAVIOR [COUNTDOWN [KEY=VALUE...]]
// The KEY=VALUE pairs are written into the section as well, in the same write. Prints the start
// time as written. As the editor does when it saves, it makes the event new again: what the record
// beside the event file says of the section is forgotten.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/ShutdownEventUnit.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: service_e2e_event CONFIG.INI SECTION TITLE SECONDS BEHAVIOR "
                     "[COUNTDOWN [KEY=VALUE...]]\n");
        return 2;
    }
    const std::string section = argv[2];
    const TDateTime start = Now() + std::atoi(argv[4]) / 86400.0;
    TIniFile ini(argv[1]);
    ini.WriteString(section, "Title", argv[3]);
    ini.WriteInteger(section, "Behavior", std::atoi(argv[5]));
    ini.WriteTime(section, "StartTime", TimeOf(start));
    ini.WriteBool(section, "EnableThisEvent", true);
    ini.WriteInteger(section, "CountDownTime", argc >= 7 ? std::atoi(argv[6]) : 0);
    ini.WriteBool(section, "EnableAbort", true);
    ini.WriteInteger(section, "CondEffectiveDuration", 1);
    ini.WriteDate(section, "RPStartDate", DateOf(start) - 1);
    ini.WriteInteger(section, "RPEndType", 0);
    ini.WriteInteger(section, "RPRecurrenceType", 0);
    ini.WriteInteger(section, "RPInterval", 1);
    for (int i = 7; i < argc; ++i) {
        const std::string pair = argv[i];
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos)
            ini.WriteString(section, pair.substr(0, equals), pair.substr(equals + 1));
    }
    if (!ini.UpdateFile()) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    ClearEventDoneRecord(section, argv[1]);
    std::printf("%s\n", ini.ReadString(section, "StartTime", "").c_str());
    return 0;
}
