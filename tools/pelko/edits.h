// The edits of the write commands and of `batch`: each run is one edit of
// the store, committed once, all or nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "failure.h"

namespace pelko_tool {

// One kind of edit: a write command's name and the arguments after FILE;
// or one of the reads that `batch` also answers, one line of output each.
struct EditKind {
    const char* name;
    std::vector<const char*> arguments;  // e.g. {"SECTION", "ENTRY", "VALUE"}
    bool reads = false;
};

// The kinds `batch` takes, in the order the help lists them: the writes,
// then the reads.
const std::vector<EditKind>& EditKinds();
const EditKind* FindEditKind(const std::string& name);

// One edit a run applies: a write command, or a line of `batch`.
struct EditCommand {
    const EditKind* kind;
    std::vector<std::string> args;  // as many as kind->arguments
    size_t line = 0;                // its batch line; 0 for a command
};

// An edit from the words of one batch line: its kind's name ("delete-entry
// --all" and "set --no-value" are two words), then its arguments.  False with `error` set for an unknown kind, a wrong
// number of words or a number that is not one.
bool ParseEdit(const std::vector<std::string>& words, EditCommand* edit, std::string* error);

struct EditOptions {
    bool existing = false;            // what an edit names must exist; nothing is created
    bool verbose = false;             // each edit is shown on stderr once committed
    std::string dialect = "profile";  // the rules the file is read and written by
};

// Applies `edits` in order to one copy of `path` and commits them in one
// step; on the first failure nothing is written.  `shown` names the file
// in messages, with the batch line of a failing edit.
// `printed` receives what the edits print (the new value of an incr, the
// answer of a read), one line each.  Reads see the edits before them; a
// script of reads alone reads the file without taking its writer lock.
// A read that finds nothing prints its default or, without one, an empty
// line and sets *unanswered (when given); the edits go on.  Returns an exit status,
// having reported any failure on stderr.
int ApplyEdits(const std::string& path, const std::string& shown, const std::vector<EditCommand>& edits,
               const EditOptions& options, std::string* printed, bool* unanswered = nullptr);

// A signed 64-bit decimal integer, the whole text; false for anything else.
bool ParseInt64(const std::string& text, int64_t* value);

// An edit as a batch line would name it, each word quoted for sh where it
// must be.
std::string EditLine(const EditCommand& edit);

}  // namespace pelko_tool
