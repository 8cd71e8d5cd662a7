// The failure trail: where a store call fails, which step failed, with
// which errno and on which path, kept for the calling thread, so that a
// face of the store can say more than "failed".  The exports ignore it.
//
// A failure site notes itself in the statement that returns the failure:
//     if (fd < 0) return trail::Fail(trail::Step::open, path);
// A later failure of the same thread replaces an earlier one, so a caller
// that wants the failure of one call forgets the trail first.  Clean-up
// after a failure is not noted: the step that failed first stays.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

namespace store::trail {

enum class Step {
    none,
    open,  // opening the file or its directory
    stat,  // the status of the file or of a path on the way to it
    read,
    lock,        // the writer lock; EWOULDBLOCK when the wait ran out
    readlink,    // reading a symbolic link on the way to the file
    create,      // the temporary file
    owner,       // giving the new file the old one's owner and group
    attributes,  // giving it the old one's extended attributes (ACLs)
    mode,        // giving it the old one's permission bits
    write,
    sync,  // fsync of the file, or (the path says which) of its directory
    close,
    rename,
    not_a_file,  // the path names a directory, a device or a FIFO
};

struct Failure {
    Step step = Step::none;
    int error = 0;
    std::string path;
};

// Notes the failure of `step` on `path` (or on `dir`/`base`; a `dir` of
// "." is left out) and returns false, the failure's result.  errno stays
// as it was.  Never throws: without memory for the path the step and errno
// are still kept.
bool Fail(Step step, std::string_view path, int error = errno) noexcept;
bool Fail(Step step, std::string_view dir, std::string_view base, int error = errno) noexcept;
// The same for a path that is there but is no regular file (errno EISDIR
// for a directory, else 0).
bool NotAFile(std::string_view dir, std::string_view base, unsigned mode) noexcept;

// The calling thread's last failure; step none when there was none since
// Forget.
const Failure& Last() noexcept;
void Forget() noexcept;

}  // namespace store::trail
