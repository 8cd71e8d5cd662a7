// The pelko commands: what each takes, prints and means, and the code that
// runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats.h"

namespace pelko_tool {

// The options a command takes, as bits of Command::options.
enum Option : unsigned {
    kOptDefault = 1,    // --default=TEXT
    kOptFormat = 2,     // --format=F and --prefix=P
    kOptExisting = 4,   // --existing
    kOptVerbose = 8,    // --verbose
    kOptBy = 16,        // --by=N
    kOptWait = 32,      // --wait=SECONDS, for commands that take the writer lock
    kOptNull = 64,      // -z/--null, for commands that print a list of names
    kOptAll = 128,      // --all, for delete-entry
    kOptMatch = 256,    // --match=REGEX, for list
    kOptNoValue = 512,  // --no-value, for set and add: a name alone, VALUE left out
    kOptLocale = 1024,  // --locale=LOCALE, for get and get-list: a localized name's value
};

// A command line once parsed.
struct Invocation {
    std::vector<std::string> args;
    bool has_default = false;
    std::string default_value;
    Format format = Format::kLines;
    std::string prefix = "ini_";
    bool existing = false;
    bool verbose = false;
    int64_t by = 1;
    char terminator = '\n';        // ends each name of a list; '\0' with --null
    std::string dialect = "auto";  // --dialect: a name of pelko_dialects, or auto
    bool all = false;              // --all
    bool no_value = false;         // --no-value
    std::string locale;            // --locale; empty: the entry itself
    bool has_match = false;        // --match=REGEX given
    std::string match;
};

struct Command {
    const char* name;
    const char* summary;                 // one line: what the command does
    const char* prints;                  // what it prints, and its exit status where it matters
    std::vector<const char*> arguments;  // "[ENTRY]" for one that may be left out
    unsigned options;
    const char* example;
    // Runs the command; returns the process's exit status.
    int (*run)(const Command&, const Invocation&);
    const char* default_help = nullptr;  // what --default means, for kOptDefault
    const char* default_name = "TEXT";   // its placeholder: --default=TEXT
};

const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

// Every command but `call` names a FILE, which it reads by a dialect
// (--dialect) and says which with --verbose.
bool TakesDialect(const Command& command);
// "profile, python, git, ..." for messages; false with `known` set when
// `name` is neither one of them nor "auto".
bool KnownDialect(const std::string& name, std::string* known);

// What an argument named in Command::arguments stands for.
const char* ArgumentHelp(const std::string& argument);

// "pelko get [--default=TEXT] ... [--] FILE SECTION [ENTRY]".
std::string UsageLine(const Command& command);

// Reports a usage error of `command` (nullptr: of the tool) on stderr in
// one line that ends with its usage; returns kExitUsage.
int UsageError(const Command* command, const std::string& message);

// `pelko call`: runs one of the library's exports (call.cpp).
int RunCall(const Command& command, const Invocation& invocation);
// The exports and their parameters, for `pelko call --help`.
std::string ExportsHelp();

}  // namespace pelko_tool
