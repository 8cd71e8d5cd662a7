// Renaming sections and entries: copy first, delete last, so that a stop
// part-way leaves the old data in place.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "lib/frame/errors.h"
#include "lib/ops/operations.h"
#include "lib/ops/profile_write.h"
#include "lib/profile/key_list.h"
#include "lib/profile/profile_services.h"

namespace pelko {
namespace {

constexpr int kSectionValueSize = 256;
// The rare paths grow their buffers up to this; a buffer's size is an int.
constexpr int kLargestBuffer = 1 << 30;

// Reads a value that did not fit into a fixed buffer of `size` bytes,
// with a heap buffer that grows until the whole value fits.  Only values
// longer than the fixed buffer take this path.
std::unique_ptr<char[]> ReadWholeValue(const char* file, const char* section, const char* entry, int size) {
    for (;;) {
        size = size < kLargestBuffer / 4 ? size * 4 : kLargestBuffer;
        auto value = std::make_unique<char[]>(static_cast<size_t>(size));
        const int read = GetPrivateProfileString(section, entry, "", value.get(), size, file);
        if (read < size - 1 || size == kLargestBuffer) return value;
    }
}

// A read takes one pair of matching quotes off a value and trims its
// blanks, and a write drops its leading blanks; a moved value that would
// not read back as it was read is therefore written in quotes.
bool NeedsQuotes(std::string_view value) {
    if (value.empty()) return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\x1a'; };
    if (blank(value.front()) || blank(value.back())) return true;
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

// The text to write for a moved value: the value itself, or (rarely) a
// quoted copy kept in `quoted`.
const char* MovedText(const char* value, std::string& quoted) {
    if (!NeedsQuotes(value)) return value;
    quoted.assign("\"").append(value).append("\"");
    return quoted.c_str();
}

// Copies one entry's value from `section` to `new_section`, reading with a
// buffer of `size` bytes first and a larger one only when the value filled it.
void CopyEntry(const char* file, const char* section, const char* new_section, const char* entry, char* buffer,
               int size) {
    const int read = GetPrivateProfileString(section, entry, "", buffer, size, file);
    std::unique_ptr<char[]> whole = read < size - 1 ? nullptr : ReadWholeValue(file, section, entry, size);
    std::string quoted;
    ProfileWrite(new_section, entry, MovedText(whole ? whole.get() : buffer, quoted), file, kWriteFailure);
}

// A list that reaches the last two bytes of the buffer may have been cut.
bool MayBeCut(int16_t n) { return n >= kBufferSize - 2; }

// Hands every name of the section's complete key list to `move`, reading
// the list with a heap buffer that grows until the whole list fits.  A list
// too long for the largest buffer is refused before anything is deleted.
template <typename Move>
void MoveWholeKeyList(const char* file, const char* section, Move& move) {
    for (int size = kBufferSize * 4;; size = size < kLargestBuffer / 4 ? size * 4 : kLargestBuffer) {
        auto list = std::make_unique<char[]>(static_cast<size_t>(size));
        const int n = GetPrivateProfileString(section, nullptr, "", list.get(), size, file);
        if (n >= size - 2) {
            if (size < kLargestBuffer) continue;
            Raise(kWriteFailure);
        }
        for (int i = 0; i < n; i += static_cast<int>(std::strlen(list.get() + i)) + 1) move(list.get() + i);
        return;
    }
}

int16_t ProfileRespell(const char* section, const char* entry, const char* spelling, const char* file) {
    const int result = RespellProfileName(section, entry, spelling, file);
    if (result == 0) Raise(kWriteFailure);
    return 1;
}

}  // namespace

int16_t IniRenameSection(const char* file, const char* section, const char* new_section) {
    if (lstrlen(new_section) == 0) Raise(kNoSection);

    // A new name that the store takes for the old one would copy every value
    // onto itself and then delete it: change the header's spelling instead.
    if (ProfileNamesMatch(section, new_section)) {
        if (CountKeyList(file, section) == 0) return 0;
        return ProfileRespell(section, nullptr, new_section, file);
    }

    char value[kSectionValueSize];
    auto move = [&](const char* name) { CopyEntry(file, section, new_section, name, value, sizeof value); };
    const int16_t n = ReadKeyList(file, section, move);
    if (n == 0) return 0;
    // A list that filled the 1024-byte buffer may have been cut: move the
    // whole list before the delete, so that no entry is lost.  Names moved
    // already are written again with the value they have, which changes
    // nothing.
    if (MayBeCut(n)) MoveWholeKeyList(file, section, move);
    return IniDeleteSection(file, section);
}

int16_t IniRenameEntry(const char* file, const char* section, const char* entry, const char* new_entry) {
    if (lstrlen(new_entry) == 0) Raise(kNoEntry);

    if (ProfileNamesMatch(entry, new_entry)) return ProfileRespell(section, entry, new_entry, file);

    char value[kBufferSize];
    const int read = GetPrivateProfileString(section, entry, "", value, kBufferSize, file);
    std::unique_ptr<char[]> whole = read < kBufferSize - 1 ? nullptr : ReadWholeValue(file, section, entry, kBufferSize);
    std::string quoted;
    IniSetStr(file, section, new_entry, MovedText(whole ? whole.get() : value, quoted));
    return IniDeleteEntry(file, section, entry);
}

}  // namespace pelko
