// pelko: INI files from the shell, through the library's exports.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"

namespace {

const pelko_tool::Command* FindCommand(const std::string& name) {
    for (const auto& c : pelko_tool::Commands()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

std::string Usage(const pelko_tool::Command& c) {
    std::string usage = std::string("pelko ") + c.name + (c.default_help ? " [--default=X]" : "") + " [--]";
    for (const char* a : c.arguments) usage += std::string(" ") + a;
    return usage;
}

// Help pages that name each argument, where CLI11 would show one
// positional option taking them all.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        const pelko_tool::Command* c = FindCommand(app->get_name());
        if (c) return "Usage: " + Usage(*c) + "\n";
        return "Usage: " + name + " COMMAND [--help] [OPTIONS] [--] ARGUMENTS...\n       " + name +
               " --help | --version\n";
    }
    std::string make_positionals(const CLI::App* app) const override {
        const pelko_tool::Command* c = FindCommand(app->get_name());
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

// The first half of a usage error's line, in the tool's words where
// CLI11's would name its internals.
std::string UsageErrorMessage(const CLI::App& app, const CLI::ParseError& e, const std::string& first_arg) {
    for (const auto& c : pelko_tool::Commands()) {
        if (!app.got_subcommand(c.name)) continue;
        // The positional option that takes the arguments is named "arguments".
        if (std::string(e.what()).rfind("arguments", 0) != 0) return e.what();
        const size_t n = c.arguments.size();
        std::string text = std::string(c.name) + " takes " + std::to_string(n) + (n == 1 ? " argument:" : " arguments:");
        for (const char* a : c.arguments) text += std::string(" ") + a;
        return text;
    }
    if (!first_arg.empty() && first_arg[0] != '-') return "unknown command '" + first_arg + "'";
    if (first_arg.empty() || first_arg == "--") return "a command is required";
    return "unknown option '" + first_arg + "'";
}

std::string MainFooter() {
    std::string text = "Examples:\n";
    for (const auto& c : pelko_tool::Commands()) text += "  " + std::string(c.example) + "\n";
    return text +
           "\nEvery result is printed on stdout and ends with a newline.\n"
           "Exit status: 0 when done; 1 when the library raised an error, shown as\n"
           "'pelko: MESSAGE (CODE)' on stderr; 2 for a usage error.\n"
           "Run 'pelko COMMAND --help' for a command's arguments and an example.";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"pelko - read and write INI files.\n\nArguments reach the library unchanged, byte for byte; put -- "
                 "before arguments that start with '-'.",
                 "pelko"};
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

    struct Parsed {
        std::vector<std::string> args;
        std::string default_value;
    };
    std::map<const pelko_tool::Command*, Parsed> parsed;
    for (const auto& c : pelko_tool::Commands()) {
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        sub->group("Commands");
        sub->footer(std::string("Prints: ") + c.prints + ".\nExample: " + c.example);
        Parsed& p = parsed[&c];
        if (c.default_help) sub->add_option("--default", p.default_value, c.default_help);
        // No extra arguments per result: CLI11 would otherwise read an
        // argument such as "[y]" as a bracketed list and pass on "y".
        sub->add_option("arguments", p.args)
            ->expected(static_cast<int>(c.arguments.size()))
            ->allow_extra_args(false)
            ->required();
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help and --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string message = UsageErrorMessage(app, e, argc > 1 ? argv[1] : "");
        std::string usage = "pelko COMMAND ...";
        for (const auto& c : pelko_tool::Commands()) {
            if (app.got_subcommand(c.name)) usage = Usage(c);
        }
        std::fprintf(stderr, "pelko: %s (usage: %s; see pelko --help)\n", message.c_str(), usage.c_str());
        return 2;
    }

    for (const auto& c : pelko_tool::Commands()) {
        if (!app.got_subcommand(c.name)) continue;
        Parsed& p = parsed[&c];
        const bool has_default = c.default_help && app.get_subcommand(c.name)->count("--default") > 0;
        try {
            return c.run(p.args, has_default ? &p.default_value : nullptr);
        } catch (const std::exception&) {
            std::fprintf(stderr, "pelko: invalid number (usage: %s; see pelko --help)\n", Usage(c).c_str());
            return 2;
        }
    }
    return 2;
}
