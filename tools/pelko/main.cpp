// pelko: INI files from the shell, through the library's exports.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "commands.h"

namespace {

std::string Usage(const pelko_tool::Command& c) {
    std::string usage = std::string("pelko ") + c.name + (c.default_help ? " [--default=X]" : "") + " [--]";
    for (const char* a : c.arguments) usage += std::string(" ") + a;
    return usage;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"pelko - read and write INI files.\n\nNames and values reach the file byte for byte; use -- before "
                 "arguments that start with '-'.",
                 "pelko"};
    app.set_version_flag("--version", PELKO_VERSION);
    app.require_subcommand(1);
    app.footer("Run 'pelko COMMAND --help' for a command's arguments and an example.");

    struct Parsed {
        std::vector<std::string> args;
        std::string default_value;
    };
    std::map<const pelko_tool::Command*, Parsed> parsed;
    for (const auto& c : pelko_tool::Commands()) {
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        sub->footer(std::string("Usage: ") + Usage(c) + "\nExample: " + c.example);
        Parsed& p = parsed[&c];
        if (c.default_help) sub->add_option("--default", p.default_value, c.default_help);
        sub->add_option("arguments", p.args, "the arguments in the order shown below")
            ->expected(static_cast<int>(c.arguments.size()))
            ->required();
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string usage = "pelko COMMAND ...";
        for (const auto& c : pelko_tool::Commands()) {
            if (app.got_subcommand(c.name)) usage = Usage(c);
        }
        std::fprintf(stderr, "pelko: %s (usage: %s; see pelko --help)\n", e.what(), usage.c_str());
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
