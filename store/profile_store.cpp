// The profile services: every call answers from the file as it is on disk
// now (through the cache of parsed documents, which confirms that with a
// stat() of the file); every write is a read-modify-write committed before
// the call returns.
#include <new>
#include <optional>
#include <string>

#include "store/document_cache.h"
#include "store/file_commit.h"
#include "store/ini_document.h"
#include "store/profile_store.h"

namespace store {
namespace {

// Calls `use` with the raw text of a value while the document is held;
// false when file, section or entry is missing.
template <typename Use>
bool WithValue(const char* section, const char* entry, const char* file, Use use) {
    if (section == nullptr || entry == nullptr) return false;
    bool found = false;
    cache::Read(file, section, [&](const ini::Document*, const ini::Section* in) {
        std::optional<ini::Entry> value = in ? ini::FindEntry(*in, entry) : std::nullopt;
        if (!value) return;
        found = true;
        use(ini::Unquote(ini::EntryValue(*in, *value)));
    });
    return found;
}

int ReadString(const char* section, const char* entry, const char* default_value,
               char* buffer, int size, const char* file) {
    int placed = 0;
    bool found = false;
    if (section != nullptr && entry != nullptr) {
        found = WithValue(section, entry, file, [&](std::string_view value) { placed = ini::PlaceText(value, buffer, size); });
    } else {
        cache::Read(file, section, [&](const ini::Document* doc, const ini::Section* in) {
            if (doc == nullptr) return;
            std::vector<std::string_view> names;
            if (section == nullptr) {
                names = ini::SectionNames(*doc);
            } else if (in != nullptr) {
                names = ini::EntryNames(*in);
            }
            if (names.empty()) return;
            found = true;
            placed = ini::PlaceList(names, buffer, size);
        });
    }
    return found ? placed : ini::PlaceText(ini::PrepareDefault(default_value), buffer, size);
}

bool Refused(const char* section, const char* entry, const char* value) {
    if (!ini::SafeName(section) || (entry && !ini::SafeName(entry))) return true;
    return value && (!ini::SafeEntryName(entry) || !ini::SafeValue(value));
}

// Commits `apply` to the document the file holds now.  A missing file is
// made only when `creates` says the change adds something.
template <typename Apply>
int CommitEdit(const char* file, bool creates, Apply apply) {
    return cache::Commit(file, creates, apply) ? 1 : 0;
}

int Write(const char* section, const char* entry, const char* value, const char* file) {
    if (file == nullptr || file[0] == '\0') return 0;
    if (section == nullptr) return entry == nullptr && value == nullptr && commit::Flush(file);
    if (entry == nullptr) value = nullptr;  // a NULL entry deletes the section, whatever the value
    if (Refused(section, entry, value)) return 0;
    return CommitEdit(file, value != nullptr, [&](ini::Document& doc) {
        return entry == nullptr   ? ini::DeleteSection(doc, section)
               : value == nullptr ? ini::DeleteEntry(doc, section, entry)
                                  : ini::SetValue(doc, section, entry, value);
    });
}

int Respell(const char* section, const char* entry, const char* spelling, const char* file) {
    if (file == nullptr || file[0] == '\0' || section == nullptr || spelling == nullptr) return 0;
    if (!ProfileNamesMatch(entry ? entry : section, spelling)) return 0;
    if (Refused(section, entry ? spelling : nullptr, entry ? "" : nullptr) || !ini::SafeName(spelling)) return 0;
    return CommitEdit(file, false, [&](ini::Document& doc) {
        return entry ? ini::RespellEntry(doc, section, entry, spelling) : ini::RespellSection(doc, section, spelling);
    });
}

}  // namespace

// Each service catches everything: a failure to allocate reads as the
// default (or 0) and fails a write, and nothing escapes to the caller.

int GetPrivateProfileString(const char* section, const char* entry, const char* default_value,
                            char* buffer, int size, const char* file) {
    try {
        return ReadString(section, entry, default_value, buffer, size, file);
    } catch (...) {
        return ini::PlaceText(ini::PrepareDefault(default_value), buffer, size);
    }
}

int16_t GetPrivateProfileInt(const char* section, const char* entry, int16_t default_value,
                             const char* file) {
    try {
        int16_t result = default_value;
        WithValue(section, entry, file, [&](std::string_view value) {
            if (!value.empty()) result = ini::ToInt16(value);
        });
        return result;
    } catch (...) {
        return default_value;
    }
}

int WritePrivateProfileString(const char* section, const char* entry, const char* value,
                              const char* file) {
    try {
        return Write(section, entry, value, file);
    } catch (...) {
        return 0;
    }
}

bool ProfileNamesMatch(const char* a, const char* b) {
    try {
        return a != nullptr && b != nullptr && ini::SameName(a, b);
    } catch (...) {
        return false;
    }
}

int RespellProfileName(const char* section, const char* entry, const char* spelling, const char* file) {
    try {
        return Respell(section, entry, spelling, file);
    } catch (...) {
        return 0;
    }
}

}  // namespace store

namespace store {

KeptResult FindKeptResult(const char* file) {
    try {
        return cache::FindKept(file);
    } catch (...) {
        return nullptr;
    }
}

ReadMark MarkRead(int fd) { return cache::Mark(fd); }

void KeepResult(int fd, const ReadMark& mark, KeptResult result) {
    try {
        cache::Keep(fd, mark, std::move(result));
    } catch (...) {
        // Not kept: the next reader works it out again.
    }
}

}  // namespace store
