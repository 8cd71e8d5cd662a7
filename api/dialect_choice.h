// Which dialect `auto` reads a file by: a table of file names, the one
// place every face (C, C++, the tool, Python) takes that choice from.
#pragma once

#include <string>
#include <string_view>

namespace api {

struct Choice {
    const char* dialect;  // "profile", "python", "git", ...
    std::string reason;   // why, in a few words: `the name ends in ".cfg"`
};

// The dialect the table names for `path`, judged by its last component and
// the folders above it (the file need not exist); `profile` when no rule
// names it.
Choice ChooseByName(std::string_view path);

}  // namespace api
