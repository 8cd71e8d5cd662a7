// The pelko subcommands: each one calls the library the way a calling
// program would and prints what it gets back.
#pragma once

#include <string>
#include <vector>

namespace pelko_tool {

struct Command {
    const char* name;
    const char* summary;  // one line: what the command does
    const char* prints;   // what it prints on success
    std::vector<const char*> arguments;  // in the export's order
    const char* example;
    // Runs the command on its arguments (and the --default option, for the
    // commands that take one); returns the process's exit status.
    int (*run)(const std::vector<std::string>& args, const std::string* default_value);
    const char* default_help = nullptr;  // set for commands with --default
};

const std::vector<Command>& Commands();

// What an argument named in Command::arguments stands for.
const char* ArgumentHelp(const std::string& argument);

}  // namespace pelko_tool
