// Exit statuses and the one-line messages of the tool's failures.
#pragma once

#include <string>
#include <string_view>

#include "pelko_store.h"

namespace pelko_tool {

// The exit statuses: what a script tests.
enum Exit {
    kExitOk = 0,
    kExitNotFound = 1,  // no such file, section or entry; `has` says no
    kExitUsage = 2,     // the command line or a batch line is wrong
    kExitFailed = 3,    // a read or write failed or was refused; an export raised
};

struct Failure {
    int exit_status;
    std::string message;  // one line, without "pelko: " and the line end
};

// What to call a file in messages: the name the user gave.
// `writing` says whether the call that failed was a write.
Failure StoreFailure(pelko_status status, std::string_view file, bool writing);

// A name as a message shows it: bytes below 0x20 and 0x7f as \xHH, so
// that a message stays one line.
std::string Shown(std::string_view name);

// Prints "pelko: MESSAGE" on stderr and returns the failure's status.
int Report(const Failure& failure);

}  // namespace pelko_tool
