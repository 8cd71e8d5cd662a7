// The walk over a key list: which names are handed on, in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/frame/errors.h"
#include "lib/profile/key_list.h"

namespace pelko {
namespace {

// The length is passed along with the data because the list holds NULs itself. It has to fit an
// int16_t, so a test list may not exceed 32767 bytes.
std::vector<std::string> Walk(const std::string& list) {
    std::vector<std::string> names;
    WalkKeyList(list.data(), static_cast<int16_t>(list.size()), [&](const char* name) { names.emplace_back(name); });
    return names;
}

struct WalkCase {
    const char* what;
    std::string list;  // the first n bytes of the key list
    std::vector<std::string> names;
};

TEST(KeyListWalk, HandsOnEveryNameWhoseNulIsInTheList) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after an embedded NUL; a plain literal would end at the first
    // one. In "a\0bcd" no NUL follows "bcd", so only "a" is handed on.
    const std::vector<WalkCase> cases = {
        {"three names", "alpha\0bb\0cc\0"s, {"alpha", "bb", "cc"}},
        {"an empty name between two", "a\0\0b\0"s, {"a", "", "b"}},
        {"a name cut short is dropped", "a\0bcd"s, {"a"}},
        {"a single NUL is one empty name", "\0"s, {""}},
        {"nothing", ""s, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Walk(c.list), c.names) << c.what;
}

TEST(KeyListWalk, LongestNameArrivesWhole) {
    // With its NUL this name makes a list of 1023 bytes.
    std::string name(1022, 'k');
    std::string list = name + '\0';
    EXPECT_EQ(Walk(list), std::vector<std::string>{name});
}

TEST(KeyListWalk, ARaiseInTheActionEndsTheWalk) {
    using namespace std::string_literals;
    const std::string list = "alpha\0bb\0cc\0"s;
    std::vector<std::string> seen;
    EXPECT_THROW(WalkKeyList(list.data(), static_cast<int16_t>(list.size()),
                             [&](const char* name) {
                                 // The name is recorded before the throw, so "bb" is seen, and the
                                 // absence of "cc" proves that the walk stopped there.
                                 seen.emplace_back(name);
                                 if (seen.size() == 2) throw Raised{1};
                             }),
                 Raised);
    EXPECT_EQ(seen, (std::vector<std::string>{"alpha", "bb"}));
}

}  // namespace
}  // namespace pelko
