// FILE as the user gives it: a path, or "-" for standard input, which is
// copied to a temporary file so that the store can read and edit it.
#pragma once

#include <string>

#include "failure.h"

namespace pelko_tool {

class FileArgument {
public:
    // `name` as given on the command line.  For "-", standard input is
    // read to its end; when that fails, failed() holds the cause.
    explicit FileArgument(const std::string& name);
    ~FileArgument();
    FileArgument(const FileArgument&) = delete;
    FileArgument& operator=(const FileArgument&) = delete;

    const std::string& path() const { return path_; }    // what the store gets
    const std::string& shown() const { return shown_; }  // what messages say
    bool from_stdin() const { return from_stdin_; }
    const Failure* failed() const { return failed_ ? &failure_ : nullptr; }

    // For "-" after a successful write: the edited text to standard output.
    // Returns an exit status.
    int WriteResult() const;

private:
    std::string path_;
    std::string shown_;
    bool from_stdin_ = false;
    bool failed_ = false;
    Failure failure_{};
};

}  // namespace pelko_tool
