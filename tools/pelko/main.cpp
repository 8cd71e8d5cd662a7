// pelko: INI files from the shell, on the store's C API; `pelko call`
// reaches the library's exports.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "edits.h"
#include "failure.h"
#include "pelko_store.h"

namespace {

using pelko_tool::Command;

// Help pages that name each argument, where CLI11 would show one
// positional option taking them all.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        const Command* c = pelko_tool::FindCommand(app->get_name());
        if (c) return "Usage: " + pelko_tool::UsageLine(*c) + "\n";
        return "Usage: " + name + " COMMAND [--help] [OPTIONS] [--] ARGUMENTS...\n       " + name +
               " --help | --version\n";
    }
    std::string make_positionals(const CLI::App* app) const override {
        const Command* c = pelko_tool::FindCommand(app->get_name());
        if (!c) return CLI::Formatter::make_positionals(app);
        std::string text = "\nArguments:\n";
        for (const char* a : c->arguments) text += Row(a, pelko_tool::ArgumentHelp(a));
        return text;
    }
    static std::string Row(const std::string& left, const std::string& right) {
        std::string row = "  " + left;
        row.resize(30, ' ');
        return row + right + "\n";
    }
};

const char* const kExitHelp =
    "Exit status:\n"
    "  0  done; for has: it is there\n"
    "  1  not found: no such file, section or entry (and no --default); a read prints nothing\n"
    "  2  usage: a wrong command line or batch line; nothing is done\n"
    "  3  failed: a read or write failed or was refused, a value is not of the type asked,\n"
    "     or an export raised an error; one line on stderr names the file and the cause\n";

std::string MainFooter() {
    std::string text = "Examples:\n";
    for (const auto& c : pelko_tool::Commands()) text += "  " + std::string(c.example) + "\n";
    return text + "\n" + kExitHelp +
           "\nFILE may be - for standard input; a write then prints the edited text.\n"
           "A command's options may also come before it: pelko --dialect=git get FILE ...\n"
           "--drop-ins reads a systemd unit with its drop-ins: pelko get --drop-ins foo.service Service ExecStart\n"
           "A name or value that starts with '-' is an argument once the arguments have begun.\n"
           "Run 'pelko COMMAND --help' for a command's arguments and an example.";
}

// The first half of a usage error's line, in the tool's words.
std::string UsageErrorMessage(const CLI::ParseError& e, const std::string& first_arg) {
    if (!first_arg.empty() && first_arg[0] != '-' && !pelko_tool::FindCommand(first_arg)) {
        return "unknown command '" + pelko_tool::Shown(first_arg) + "'";
    }
    if (first_arg.empty() || first_arg == "--") return "a command is required";
    if (first_arg[0] == '-' && first_arg != "--help" && first_arg != "-h" && first_arg != "--version") {
        return "unknown option '" + pelko_tool::Shown(first_arg) + "'";
    }
    return e.what();
}

// Whether an option written without "=" takes the next word as its value.
bool TakesValue(const std::string& a) {
    return a == "--default" || a == "--format" || a == "--prefix" || a == "--by" || a == "--wait" || a == "--dialect" ||
           a == "--match" || a == "--locale";
}

// Moves options written before the command (`pelko --dialect=git get ...`)
// to just after it, where the command reads them, as users of tools with
// commands expect.  --help and --version before a command keep their
// meaning for the tool as a whole.
void MoveLeadingOptions(std::vector<std::string>& args) {
    size_t i = 0;
    while (i < args.size() && args[i].size() > 1 && args[i][0] == '-' && args[i] != "--") {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "--version") return;
        i += TakesValue(a) ? 2 : 1;
    }
    if (i == 0 || i >= args.size() || !pelko_tool::FindCommand(args[i])) return;
    std::rotate(args.begin(), args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i + 1));
}

// Takes the arguments of a command (everything from its first word that
// is not an option, or after "--") out of `args`, so that CLI11 sees only
// the options: CLI11 would read an argument such as "[y]" as a bracketed
// list, and an option-like one as an option.  It also takes "--default="
// as "--default" waiting for a value, where the tool takes the empty
// value; such options are taken out here too.
std::vector<std::string> TakeArguments(std::vector<std::string>& args, std::map<std::string, bool>& empty) {
    std::vector<std::string> arguments;
    if (args.empty() || !pelko_tool::FindCommand(args[0])) return arguments;
    size_t i = 1;  // args[0] is the command
    while (i < args.size()) {
        const std::string& a = args[i];
        if (a == "--" || a.size() < 2 || a[0] != '-') {
            arguments.assign(args.begin() + static_cast<long>(i + (a == "--")), args.end());
            args.resize(i);
            break;
        }
        if (a == "--default=" || a == "--prefix=" || a == "--match=" || a == "--locale=") {
            empty[a.substr(0, a.size() - 1)] = true;
            args.erase(args.begin() + static_cast<long>(i));
            continue;
        }
        i += TakesValue(a) ? 2 : 1;
    }
    return arguments;
}

bool CountFits(const Command& c, size_t given) {
    size_t required = 0;
    bool open_ended = false;
    for (const char* a : c.arguments) {
        required += a[0] != '[';
        open_ended = open_ended || std::strstr(a, "...") != nullptr;
    }
    return given >= required && (open_ended || given <= c.arguments.size());
}

std::string CountMessage(const Command& c) {
    std::string text = std::string(c.name) + " takes";
    for (const char* a : c.arguments) text += std::string(" ") + a;
    return text;
}

struct Parsed {
    std::string default_value, format = "lines", prefix = "ini_", dialect = "auto", match, locale;
    int64_t by = 1;
    double wait = -1;  // seconds; below 0: not given
    bool existing = false, verbose = false, null = false, all = false, no_value = false, drop_ins = false;
};

// The longest --wait, about 31 years: its milliseconds fit in 64 bits and
// no write waits that long for a reason.
constexpr double kMaxWaitSeconds = 1e9;

// Checks the options and builds the invocation; a usage error is reported.
bool MakeInvocation(const Command& c, CLI::App& sub, const Parsed& p, const std::vector<std::string>& arguments,
                    const std::map<std::string, bool>& empty, pelko_tool::Invocation* in) {
    if (p.no_value && CountFits(c, arguments.size()))
        return pelko_tool::UsageError(&c, "--no-value takes no VALUE"), false;
    // With --no-value the VALUE is left out: the name alone is written.
    if (!CountFits(c, arguments.size() + p.no_value)) return pelko_tool::UsageError(&c, CountMessage(c)), false;
    in->args = arguments;
    if (c.options & pelko_tool::kOptDefault) {
        in->has_default = empty.count("--default") || sub.count("--default") > 0;
        in->default_value = empty.count("--default") ? "" : p.default_value;
    }
    if (c.options & pelko_tool::kOptFormat) {
        if (!pelko_tool::ParseFormat(p.format, &in->format)) {
            return pelko_tool::UsageError(&c, "unknown format '" + pelko_tool::Shown(p.format) + "'"), false;
        }
        in->prefix = empty.count("--prefix") ? "" : p.prefix;
        if (!pelko_tool::IsShellPrefix(in->prefix)) {
            return pelko_tool::UsageError(&c, "--prefix must start a shell variable name"), false;
        }
    }
    if ((c.options & pelko_tool::kOptWait) && sub.count("--wait") > 0) {
        if (!(p.wait >= 0 && p.wait <= kMaxWaitSeconds)) {
            return pelko_tool::UsageError(&c, "--wait takes a number of seconds from 0 (try once)"), false;
        }
        pelko_set_lock_wait(std::llround(p.wait * 1000));
    }
    if (pelko_tool::TakesDialect(c)) {
        std::string known;
        if (!pelko_tool::KnownDialect(p.dialect, &known)) {
            return pelko_tool::UsageError(&c, "unknown dialect '" + pelko_tool::Shown(p.dialect) +
                                                  "' (this build has " + known + ", or auto)"),
                   false;
        }
        in->dialect = p.dialect;
        // A unit with its drop-ins is read by the systemd rules.
        if (p.drop_ins) {
            if (p.dialect != "auto" && p.dialect != "systemd")
                return pelko_tool::UsageError(
                           &c, "--drop-ins reads a systemd unit, not --dialect=" + pelko_tool::Shown(p.dialect)),
                       false;
            in->dialect = "systemd+drop-ins";
        }
    }
    if (c.options & pelko_tool::kOptMatch) {
        in->has_match = empty.count("--match") || sub.count("--match") > 0;
        in->match = empty.count("--match") ? "" : p.match;
    }
    in->all = p.all;
    in->no_value = p.no_value;
    if (!empty.count("--locale")) in->locale = p.locale;
    in->existing = p.existing;
    in->verbose = p.verbose;
    in->by = p.by;
    if (p.null) in->terminator = '\0';
    return true;
}

int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    MoveLeadingOptions(args);
    std::map<std::string, bool> empty;
    const std::vector<std::string> arguments = TakeArguments(args, empty);
    // A command line that names its command needs no other command's
    // options: building all of them is most of the tool's own start-up.
    // The tool's help and an unknown command still see them all.
    const Command* named = args.empty() ? nullptr : pelko_tool::FindCommand(args[0]);
    const auto built = [named](const Command& c) { return named == nullptr || named == &c; };
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first

    CLI::App app{"pelko - read and write INI files.\n\nNames and values reach the store byte for byte.", "pelko"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.add_flag_callback(
        "--version",
        [] {
            std::printf("pelko %s\n", PELKO_VERSION);
            throw CLI::Success();
        },
        "Print the version and exit");
    app.require_subcommand(1);
    app.footer(MainFooter());

    std::map<const Command*, Parsed> parsed;
    for (const auto& c : pelko_tool::Commands()) {
        if (!built(c)) continue;
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        sub->group("Commands");
        std::string footer = std::string("Prints: ") + c.prints + ".\nExample: " + c.example + "\n\n" + kExitHelp;
        if (c.run == pelko_tool::RunCall) footer = pelko_tool::ExportsHelp() + "\n\n" + footer;
        sub->footer(footer);
        Parsed& p = parsed[&c];
        if (c.options & pelko_tool::kOptDefault) {
            sub->add_option("--default", p.default_value, c.default_help)->type_name(c.default_name);
        }
        if (c.options & pelko_tool::kOptFormat) {
            sub->add_option("--format", p.format, "lines (the default), ini, json or sh");
            sub->add_option("--prefix", p.prefix, "start of every variable name of the sh format (default ini_)");
        }
        if (c.options & pelko_tool::kOptBy) sub->add_option("--by", p.by, "the amount to add (default 1)");
        if (c.options & pelko_tool::kOptExisting) {
            sub->add_flag("--existing", p.existing, "refuse to create a missing file, section or entry (status 1)");
        }
        if (c.options & pelko_tool::kOptVerbose) {
            sub->add_flag("-v,--verbose", p.verbose, "show the file's dialect and each change on stderr");
        } else if (pelko_tool::TakesDialect(c)) {
            sub->add_flag("-v,--verbose", p.verbose, "show the file's dialect and why on stderr");
        }
        if (pelko_tool::TakesDialect(c)) {
            std::string known;
            pelko_tool::KnownDialect("auto", &known);
            sub->add_option("--dialect", p.dialect,
                            "the rules the file is read and written by: " + known +
                                ", or auto (the default: by the file's name; see pelko dialect)")
                ->type_name("NAME");
            sub->add_flag("--drop-ins", p.drop_ins,
                          "read a systemd unit with its drop-ins (NAME.d/*.conf of the unit search path, or beside it, "
                          "in systemd's order); "
                          "edits still go to FILE alone");
        }
        if (c.options & pelko_tool::kOptAll)
            sub->add_flag("--all", p.all, "remove every entry of the name, not only the one a read finds");
        if (c.options & pelko_tool::kOptNoValue) {
            sub->add_flag("--no-value", p.no_value,
                          "write the name alone, an entry without a value, and leave VALUE out (python, git, mysql)");
        }
        if (c.options & pelko_tool::kOptMatch) {
            sub->add_option("--match", p.match,
                            "only the entries whose SECTION.ENTRY matches the POSIX extended regular expression, as "
                            "KEY VALUE lines (git config --get-regexp)")
                ->type_name("REGEX");
        }
        if (c.options & pelko_tool::kOptLocale) {
            sub->add_option("--locale", p.locale,
                            "read ENTRY[LOCALE] with GLib's fallback (de_DE, then de, then ENTRY itself), as a "
                            "desktop entry's translations are read")
                ->type_name("LOCALE");
        }
        if (c.options & pelko_tool::kOptWait) {
            sub->add_option("--wait", p.wait,
                            "how long to wait for another writer's lock on the file (default 10, 0 tries once)")
                ->type_name("SECONDS");
        }
        if (c.options & pelko_tool::kOptNull) {
            sub->add_flag("-z,--null", p.null, "end each name with a NUL byte instead of a newline (for xargs -0)");
        }
    }

    try {
        app.parse(args);
    } catch (const CLI::Success& e) {  // --help and --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const Command* command = nullptr;
        for (const auto& c : pelko_tool::Commands()) {
            if (built(c) && app.got_subcommand(c.name)) command = &c;
        }
        const std::string first = argc > 1 ? argv[1] : "";
        return pelko_tool::UsageError(command, command ? e.what() : UsageErrorMessage(e, first));
    }

    for (const auto& c : pelko_tool::Commands()) {
        if (!built(c)) continue;
        CLI::App* sub = app.get_subcommand(c.name);
        if (!sub->parsed()) continue;
        pelko_tool::Invocation in;
        if (!MakeInvocation(c, *sub, parsed[&c], arguments, empty, &in)) return pelko_tool::kExitUsage;
        return c.run(c, in);
    }
    return pelko_tool::kExitUsage;
}

}  // namespace

// Nothing the tool throws ends it with an abort: out of memory (or a
// fault of ours) is a failed command, said on standard error.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelko: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "pelko: an unexpected error\n");
    }
    return pelko_tool::kExitFailed;
}
