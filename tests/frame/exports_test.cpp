// The shared library shows the exports and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "lib/exports/export_list.h"

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only --format=posix '" + library + "'";
    FILE* nm = popen(command.c_str(), "r");
    if (!nm) return names;
    char line[4096];
    while (fgets(line, sizeof line, nm)) {
        std::string name(line);
        name = name.substr(0, name.find(' '));
        names.insert(name);
    }
    pclose(nm);
    return names;
}

TEST(SharedLibrary, ExportsExactlyTheTwentyOneEntryPoints) {
    std::set<std::string> expected;
    std::set<int> ordinals;
    for (const auto& e : pelko::kExports) {
        expected.insert(e.name);
        ordinals.insert(e.ordinal);
    }
    EXPECT_EQ(expected.size(), 21u);
    EXPECT_EQ(*ordinals.begin(), 1);
    EXPECT_EQ(*ordinals.rbegin(), 21);
    EXPECT_EQ(DefinedDynamicSymbols(PELKO_BINARY_DIR "/lib/libpelko.so"), expected);
}

}  // namespace
