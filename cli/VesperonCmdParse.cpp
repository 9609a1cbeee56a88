/*
 * Turns the argument vector into a TCmdRequest in two passes. ParseCmdLine first matches each
 * argument against the switch table, takes the next argument as its value when the switch needs
 * one, and collects at most one command and each option once. Only then does it check the
 * command's argument with the duration, time-of-day or name rules and apply the options that fit
 * that command. The duration, time, action and countdown checks share ReadNumber, whose digit caps
 * keep every number well inside an int.
 */
#include "cli/VesperonCmdParse.h"

#include <cctype>
#include <cstddef>

#include "desktop/VesperonEntryForm.h"
#include "engine/ShutdownEventUnit.h"

namespace {

// A '/' or '-' must be followed by at least one character, so a lone "/" or "-" counts as a plain
// argument.
bool IsSwitch(const std::string& arg) {
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-');
}

// Reads the digits at Pos (at most Max of them) into Value; false when there are none.
bool ReadNumber(const std::string& text, std::size_t& pos, std::size_t max, int& value) {
    std::size_t start = pos;
    value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // A run longer than max digits fails outright instead of stopping after max, so "1234"
        // read with max 2 fails rather than leaving "34" unread.
        if (pos - start == max) return false;
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    // True only when at least one digit was read; value stays 0 otherwise.
    return pos > start;
}

// The switches: a command (with its argument, if any) or an option (with its value, if any).
enum class TSwitchKind { Command, Option };
// bTakesValue makes the parser consume the next argument as this switch's value.
struct TSwitch {
    const char* Name;
    TSwitchKind Kind;
    TCmdCommand Command;  // Command: the command; Option: unused
    bool bTakesValue;
};
// Names are lower case because FindSwitch lowers the argument before comparing; "help" and "?"
// give the same command.
const TSwitch kSwitches[] = {
    {"help", TSwitchKind::Command, TCmdCommand::Help, false},
    {"?", TSwitchKind::Command, TCmdCommand::Help, false},
    {"list", TSwitchKind::Command, TCmdCommand::List, false},
    {"next", TSwitchKind::Command, TCmdCommand::Next, false},
    {"in", TSwitchKind::Command, TCmdCommand::In, true},
    {"at", TSwitchKind::Command, TCmdCommand::At, true},
    {"cancel", TSwitchKind::Command, TCmdCommand::Cancel, false},
    {"run", TSwitchKind::Command, TCmdCommand::Run, true},
    {"delete", TSwitchKind::Command, TCmdCommand::Delete, true},
    {"enable", TSwitchKind::Command, TCmdCommand::Enable, true},
    {"disable", TSwitchKind::Command, TCmdCommand::Disable, true},
    {"import", TSwitchKind::Command, TCmdCommand::Import, true},
    {"export", TSwitchKind::Command, TCmdCommand::Export, true},
    {"action", TSwitchKind::Option, TCmdCommand::None, true},
    {"countdown", TSwitchKind::Option, TCmdCommand::None, true},
    {"noabort", TSwitchKind::Option, TCmdCommand::None, false},
    {"title", TSwitchKind::Option, TCmdCommand::None, true},
    {"password", TSwitchKind::Option, TCmdCommand::None, true},
    {"replace", TSwitchKind::Option, TCmdCommand::None, false},
};

// The leading '/' or '-' is dropped and the rest lowered, so "/LIST" and "-list" find the same
// entry; null for a non-switch and for an unknown name.
const TSwitch* FindSwitch(const std::string& arg) {
    if (!IsSwitch(arg)) return nullptr;
    const std::string name = LowerCase(arg.substr(1));
    for (const TSwitch& s : kSwitches)
        if (name == s.Name) return &s;
    return nullptr;
}

// Whether Option may follow Command.
bool OptionFits(const std::string& option, TCmdCommand command) {
    // /action, /countdown, /noabort and /title fit only /in and /at; /password fits /delete and
    // /disable; /replace fits /import; any other pairing is refused.
    const bool timer = command == TCmdCommand::In || command == TCmdCommand::At;
    if (option == "action" || option == "countdown" || option == "noabort" || option == "title")
        return timer;
    if (option == "password")
        return command == TCmdCommand::Delete || command == TCmdCommand::Disable;
    if (option == "replace") return command == TCmdCommand::Import;
    return false;
}

}  // namespace

// Example "1h30m": 1 then 'h' (unit 0) gives 3600 and nextUnit 1; 30 then 'm' (unit 1) adds 1800,
// total 5400. "30m1h" fails because 'h' comes after 'm'.
bool ParseCmdDuration(const std::string& Text, int& Seconds) {
    const std::string text = LowerCase(TrimBlanks(Text));
    std::size_t pos = 0;
    int value = 0;
    // At most six digits per number, so even 999999 hours fits the long long total before the cap
    // below.
    if (!ReadNumber(text, pos, 6, value)) return false;
    long long total = 0;
    if (pos == text.size()) {
        total = 60LL * value;  // a bare number counts minutes
    } else {
        const std::string units = "hms";
        const int unitSeconds[] = {3600, 60, 1};
        std::size_t nextUnit = 0;
        for (;;) {
            if (pos == text.size()) return false;  // a number without its unit
            std::size_t unit = units.find(text[pos]);
            // A unit letter must come after every unit already used, which keeps h, m, s in order
            // and each at most once; any other character, including a blank inside such as "1 h",
            // fails.
            if (unit == std::string::npos || unit < nextUnit) return false;
            total += static_cast<long long>(unitSeconds[unit]) * value;
            nextUnit = unit + 1;
            if (++pos == text.size()) break;
            if (!ReadNumber(text, pos, 6, value)) return false;
        }
    }
    // The cap is 366 days, 31,622,400 seconds, which fits an int.
    if (total > 366LL * 24 * 3600) return false;
    Seconds = static_cast<int>(total);
    return true;
}

// Example "11:30 PM": lowered and trimmed to "11:30 pm", hour 11, minute 30, suffix "pm" makes
// hour 23, giving 84600. The hour may have one or two digits; minutes and seconds must have
// exactly two.
bool ParseCmdTimeOfDay(const std::string& Text, int& Seconds) {
    const std::string text = LowerCase(TrimBlanks(Text));
    std::size_t pos = 0;
    int hour = 0, minute = 0, second = 0;
    if (!ReadNumber(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':') return false;
    std::size_t at = pos;
    if (!ReadNumber(text, pos, 2, minute) || pos - at != 2) return false;
    if (pos < text.size() && text[pos] == ':') {
        at = ++pos;
        if (!ReadNumber(text, pos, 2, second) || pos - at != 2) return false;
    }
    // The suffix is trimmed, so it may follow directly ("11:30pm") or after blanks.
    std::string suffix = TrimBlanks(text.substr(pos));
    if (suffix == "am" || suffix == "pm") {
        if (hour < 1 || hour > 12) return false;
        // 12 am becomes hour 0 and 12 pm stays 12.
        hour = hour % 12 + (suffix == "pm" ? 12 : 0);
    } else if (!suffix.empty()) {
        return false;
    }
    // Without a suffix this refuses hours of 24 and above.
    if (hour > 23 || minute > 59 || second > 59) return false;
    Seconds = hour * 3600 + minute * 60 + second;
    return true;
}

// Tried in order: a bare number of at most two digits no greater than sbSuspend, then the short
// aliases, then each action's name with its blanks removed, compared in lower case. "-1" fails,
// since '-' is not a digit and matches no name.
bool ParseCmdBehavior(const std::string& Text, int& Behavior) {
    const std::string text = LowerCase(TrimBlanks(Text));
    if (text.empty()) return false;
    std::size_t pos = 0;
    int value = 0;
    if (ReadNumber(text, pos, 2, value) && pos == text.size()) {
        if (value > sbSuspend) return false;
        Behavior = value;
        return true;
    }
    struct Alias {
        const char* Name;
        int Behavior;
    };
    static const Alias kAliases[] = {
        {"logoff", sbLogOffSafely},     {"poweroff", sbPowerOffSafely}, {"reboot", sbRebootSafely},
        {"shutdown", sbShutdownSafely}, {"hibernate", sbHibernate},     {"suspend", sbSuspend},
    };
    for (const Alias& alias : kAliases)
        if (text == alias.Name) {
            Behavior = alias.Behavior;
            return true;
        }
    // Names are rebuilt on each call: blanks are dropped and the result lowered, so a name written
    // with blanks matches the same words typed together in any case.
    for (int b = sbDoNothing; b <= sbSuspend; ++b) {
        std::string name;
        for (char c : GetBehaviorName(b))
            if (c != ' ') name += c;
        if (text == LowerCase(name)) {
            Behavior = b;
            return true;
        }
    }
    return false;
}

bool ParseCmdLine(const std::vector<std::string>& Args, TCmdRequest& Request, std::string& Error) {
    // Reset first so fields from an earlier request never carry over; on false, Request may be
    // partly filled.
    Request = TCmdRequest();
    struct TOptionSeen {
        std::string Arg, Value;
    };
    // Options are kept by table name with the argument as typed and its value, and checked only
    // after the whole line is read, so an option may come before its command: "/title X /in 5"
    // works.
    std::vector<std::pair<std::string, TOptionSeen>> options;  // name, as given
    std::string commandArg;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        const TSwitch* s = FindSwitch(arg);
        if (!s) {
            Error = IsSwitch(arg) ? "Unknown switch: " + arg : "Unexpected argument: " + arg;
            return false;
        }
        std::string value;
        if (s->bTakesValue) {
            // A value that is itself a known switch counts as missing, so "/in /title" fails; an
            // unknown switch-like text such as "-5" is taken as the value.
            if (i + 1 >= Args.size() || FindSwitch(Args[i + 1])) {
                Error = "Missing value for " + arg;
                return false;
            }
            value = Args[++i];
            // "/at 11:30 PM" given as two arguments.
            if (s->Command == TCmdCommand::At && i + 1 < Args.size()) {
                // Only /at looks ahead, and only for "am" or "pm" standing alone as the next
                // argument; the value then reads "11:30 PM" for ParseCmdTimeOfDay.
                const std::string next = LowerCase(Args[i + 1]);
                if (next == "am" || next == "pm") value += " " + Args[++i];
            }
        }
        if (s->Kind == TSwitchKind::Command) {
            // A second command fails, even the same command given twice.
            if (Request.Command != TCmdCommand::None) {
                Error = "Only one command may be given: " + commandArg + " and " + arg;
                return false;
            }
            Request.Command = s->Command;
            commandArg = arg;
            Request.Argument = value;
        } else {
            // Repeats are found by table name, so "/title" and "-TITLE" count as the same switch.
            for (const auto& seen : options)
                if (seen.first == s->Name) {
                    Error = "Switch given twice: " + arg;
                    return false;
                }
            options.push_back({s->Name, {arg, value}});
        }
    }
    if (Request.Command == TCmdCommand::None) {
        // With arguments but no command, every argument was a known option (anything else failed
        // above), so options[0] exists here.
        Error =
            Args.empty() ? "No command given" : "No command given, only " + options[0].second.Arg;
        return false;
    }

    if (Request.Command == TCmdCommand::In &&
        !ParseCmdDuration(Request.Argument, Request.iSeconds)) {
        Error = "Malformed duration for " + commandArg + ": " + Request.Argument;
        return false;
    }
    if (Request.Command == TCmdCommand::At &&
        !ParseCmdTimeOfDay(Request.Argument, Request.iTimeOfDay)) {
        Error = "Malformed time for " + commandArg + ": " + Request.Argument;
        return false;
    }
    const bool named =
        Request.Command == TCmdCommand::Run || Request.Command == TCmdCommand::Delete ||
        Request.Command == TCmdCommand::Enable || Request.Command == TCmdCommand::Disable ||
        Request.Command == TCmdCommand::Import || Request.Command == TCmdCommand::Export;
    // The value was a non-empty argument but may be only blanks, as in /run " "; such a value is
    // refused like a missing one.
    if (named && TrimBlanks(Request.Argument).empty()) {
        Error = "Missing value for " + commandArg;
        return false;
    }
    // Trimmed after the check, so /run " Daily " names the section "Daily".
    if (named) Request.Argument = TrimBlanks(Request.Argument);

    for (const auto& option : options) {
        const std::string& name = option.first;
        const TOptionSeen& seen = option.second;
        // Options are checked in the order given, so the first one that does not fit is the one
        // reported.
        if (!OptionFits(name, Request.Command)) {
            Error = "Switch " + seen.Arg + " does not go with " + commandArg;
            return false;
        }
        if (name == "action" && !ParseCmdBehavior(seen.Value, Request.iBehavior)) {
            Error = "Unknown action for " + seen.Arg + ": " + seen.Value;
            return false;
        }
        if (name == "countdown") {
            const std::string text = TrimBlanks(seen.Value);
            std::size_t pos = 0;
            int value = 0;
            // At most four digits, nothing else after trimming, and no more than kDurationMax;
            // "30s" and "-1" fail.
            if (!ReadNumber(text, pos, 4, value) || pos != text.size() || value > kDurationMax) {
                Error = "Malformed countdown for " + seen.Arg + " (0 to " +
                        std::to_string(kDurationMax) + " seconds): " + seen.Value;
                return false;
            }
            Request.iCountDownTime = value;
        }
        // Options only change fields; the defaults of TCmdRequest stand for any option not given.
        if (name == "noabort") Request.bEnableAbort = false;
        if (name == "title") Request.strTitle = seen.Value;
        if (name == "password") {
            // bHasPassword tells an empty password (/password "") apart from none, since an empty
            // argument is accepted as a value.
            Request.bHasPassword = true;
            Request.strPassword = seen.Value;
        }
        if (name == "replace") Request.bReplace = true;
    }
    return true;
}

// The exit codes listed are the values of TCmdExitCode, 0 to 5.
std::string CmdUsageText() {
    return "VesperonCmd /list                    lists the events, tab-separated, after a header\n"
           "VesperonCmd /next                    the event that runs next (exit 2: none will)\n"
           "VesperonCmd /in DURATION [options]   a quick timer DURATION from now: 30 (minutes), "
           "30m, 2h, 90s, 1h30m\n"
           "VesperonCmd /at TIME [options]       a quick timer at TIME: 23:30, 23:30:15, "
           "11:30 PM (past today: tomorrow)\n"
           "    options: /action A (0 to 10, a name such as PowerOffSafely, or logoff, "
           "poweroff, reboot, shutdown, hibernate, suspend), /countdown SECONDS (30), "
           "/noabort, /title TEXT\n"
           "VesperonCmd /cancel                  deletes every quick timer not yet carried out\n"
           "VesperonCmd /run SECTION             carries the event out now\n"
           "VesperonCmd /delete SECTION [/password P]   deletes the event\n"
           "VesperonCmd /enable SECTION          enables the event\n"
           "VesperonCmd /disable SECTION [/password P]  disables the event\n"
           "VesperonCmd /import FILE [/replace]  adds FILE's events (/replace: only FILE's "
           "events remain)\n"
           "VesperonCmd /export FILE             writes the events to FILE\n"
           "VesperonCmd /help                    this usage\n"
           "Exit codes: 0 done, 1 bad usage, 2 no such event, 3 wrong or missing password, "
           "4 a file can't be read or written (or FILE holds no events), 5 Vesperon did not "
           "carry the command out\n";
}
