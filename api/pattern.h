// A POSIX extended regular expression, as the match functions take it
// (git config --get-regexp takes the same kind).
#pragma once

#include <regex.h>

#include <string>

#include "pelko_store.h"

namespace api {

class Pattern {
public:
    Pattern() = default;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    ~Pattern() {
        if (compiled_) regfree(&regex_);
    }
    // True when the pattern matches anywhere in `text`.
    bool Matches(const std::string& text) const { return regexec(&regex_, text.c_str(), 0, nullptr, 0) == 0; }

private:
    friend pelko_status Compile(const char* file, const char* pattern, Pattern* into);
    regex_t regex_{};
    bool compiled_ = false;
};

// Compiles `pattern` (no case folding, no sub-matches); PELKO_INVALID_ARGUMENT
// with regerror's words when it does not compile or is NULL.
pelko_status Compile(const char* file, const char* pattern, Pattern* into);

}  // namespace api
