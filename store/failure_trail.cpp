/*
 * Records a failed step, its errno and its path in one slot per thread; the other noting functions
 * end in the Fail that takes a directory and a name, which overwrites the slot.
 */
#include "store/failure_trail.h"

#include <sys/stat.h>

namespace store::trail {
namespace {

thread_local Failure last;

}  // namespace

bool Fail(Step step, std::string_view dir, std::string_view base, int error) noexcept {
    // Building the path may allocate and alter errno, which the caller may still test.
    const int saved = errno;
    last.step = step;
    last.error = error;
    if (dir == "." && !base.empty()) dir = {};
    try {
        last.path.assign(dir);
        if (!base.empty()) {
            // Avoids a doubled slash: "/" and "a.ini" give "/a.ini".
            if (!last.path.empty() && last.path.back() != '/') last.path += '/';
            last.path.append(base);
        }
    } catch (...) {
        last.path.clear();
    }
    errno = saved;
    return false;
}

bool NotAFile(std::string_view dir, std::string_view base, unsigned mode) noexcept {
    return Fail(Step::not_a_file, dir, base, S_ISDIR(mode) ? EISDIR : 0);
}

bool Fail(Step step, std::string_view path, int error) noexcept { return Fail(step, path, {}, error); }

const Failure& Last() noexcept { return last; }

void Forget() noexcept {
    last.step = Step::none;
    last.error = 0;
    last.path.clear();
}

}  // namespace store::trail
