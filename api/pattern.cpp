/*
 * Compiles a caller's pattern with regcomp and turns a failure into a status with regerror's
 * words.
 */
#include "api/pattern.h"

#include "api/errors.h"

namespace api {

pelko_status Compile(const char* file, const char* pattern, Pattern* into) {
    if (pattern == nullptr) return Invalid(file, "no pattern");
    const int code = regcomp(&into->regex_, pattern, REG_EXTENDED | REG_NOSUB);
    if (code == 0) {
        // Set only on success, since the destructor must not free a regex that failed to compile.
        into->compiled_ = true;
        return PELKO_OK;
    }
    char words[200];
    regerror(code, &into->regex_, words, sizeof words);
    return Invalid(file, "the pattern \"" + Shown(pattern) + "\" does not compile: " + words);
}

}  // namespace api
