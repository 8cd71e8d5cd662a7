// The section names of a file, found by reading the file as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/profile/name_action.h"
#include "store/function_ref.h"

namespace pelko {

struct ScanResult {
    size_t count;          // names handed to the action, however many
    int16_t close_status;  // 0, or -1 when closing the file failed
};

// A count as a 16-bit result: held at 32767 when it does not fit, so that
// it is never read as a wrong number (65,537 headers would wrap to 1).
inline int16_t HeldCount(size_t count) { return count > INT16_MAX ? int16_t{INT16_MAX} : static_cast<int16_t>(count); }

// Hands the name of every section header line, in file order, to
// `action`.  The file is read as text: a UTF-8 byte-order mark at its very
// start is skipped, CR LF reads as LF, a lone CR stays, the first Ctrl-Z
// ends the text, and lines longer than 1023 bytes are read
// as pieces of 1023 bytes, each judged as a line of its own.  A line (or
// piece) is a header when it starts with "[" and holds a "]" before its
// first NUL; the name is the bytes in between, unchanged.
//
// Raises "INI file not found." when the file search fails, and also when
// the file is found but cannot be opened for reading (nothing is read
// then).  The file is closed on every path, also when the action raises.
//
// The names of a whole scan are kept in the profile store beside its copy
// of the file, under the rule that keeps that copy current: a later scan
// of the unchanged file (one stat() of the name confirms it) hands the
// same names on from there without opening the file, and its close status
// is 0.  A scan of a file that changed just before it was read (within a
// second, or milliseconds where the file system keeps fine stamps) is not
// kept, since a change within the same timestamp tick could leave the
// file's status as it was.
ScanResult ScanSectionHeaders(const char* file, NameAction action);

// Reads up to `size` bytes of a file's text into `buffer`, from where the
// last read ended: the number of bytes read (fewer than asked are fine), 0
// at the end of the text, -1 on an error.
using TextReader = store::FunctionRef<long(char* buffer, size_t size)>;

// The scan of ScanSectionHeaders over the bytes that `read` gives from the
// start of a file, however it splits them: hands the name of every header,
// in file order, to `action` (when set) and returns how many there were.
// The text ends where `read` returns 0; where it returns -1 the line in
// progress is dropped and the text ends after the last whole line.  The
// file scans run the same search over the file; a test can hand this any
// split of the bytes.  Keeps nothing, raises nothing but what `read` and
// `action` raise.  Its buffer (about 65 KB) lives on the caller's stack.
size_t ScanSectionHeaderText(TextReader read, NameAction action);

// The header names of one look at the file, for a caller that needs their
// count before it takes them: the kept names of an earlier scan of the
// unchanged file, or one scan (kept as ScanSectionHeaders keeps it).  A
// change of the file during the caller's work cannot mix two versions.
struct SectionList {
    size_t count = 0;                          // however many
    int16_t close_status = 0;                  // as ScanSectionHeaders gives it
    std::shared_ptr<const std::string> names;  // null when more than INT16_MAX, or out of memory
};
SectionList ListSectionHeaders(const char* file);
// Hands the names of the list to `action` as ScanSectionHeaders would;
// without names (see above) it scans the file again.
void WalkSectionList(const char* file, const SectionList& list, NameAction action);

}  // namespace pelko
