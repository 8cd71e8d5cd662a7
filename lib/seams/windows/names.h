// Names as the library hands them to Windows' profile functions.
#pragma once

#include <string>
#include <string_view>

namespace pelko {

// `name` without the blanks (spaces, tabs) around it.  The section list
// gives a header's name as it stands between the brackets ("[ x ]" lists
// " x "), and the profile store compares names trimmed; Windows' key list
// takes " x " for another section than its own "x" and finds no entries,
// and its writes trim a name on one side only.
inline std::string_view TrimBlanks(std::string_view name) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    return name;
}

// A trimmed copy of a name that may be NULL (which stays NULL).
class TrimmedName {
public:
    explicit TrimmedName(const char* name) : given_(name != nullptr) {
        if (given_) text_ = TrimBlanks(name);
    }
    const char* get() const { return given_ ? text_.c_str() : nullptr; }

private:
    bool given_;
    std::string text_;
};

}  // namespace pelko
