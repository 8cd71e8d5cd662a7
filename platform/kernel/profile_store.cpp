// The profile services: every call reads the file as it is on disk now;
// every write is a read-modify-write committed before the call returns.
#include <new>
#include <optional>
#include <string>

#include "platform/kernel/file_commit.h"
#include "platform/kernel/ini_document.h"
#include "platform/kernel/kernel.h"

namespace kernel {
namespace {

// A null or empty path and a file that ReadFile can't deliver both come back as nullopt, so
// callers have a single "no document" case to handle.
std::optional<ini::Document> ReadDocument(const char* file) {
    if (file == nullptr || file[0] == '\0') return std::nullopt;
    std::optional<std::string> bytes = commit::ReadFile(file);
    if (!bytes) return std::nullopt;
    ini::Document doc = ini::Parse(std::move(*bytes));
    if (doc.left_alone) return std::nullopt;
    return doc;
}

// The raw text of a value, or nothing when file, section or entry is missing.
std::optional<std::string> ReadValue(const char* section, const char* entry, const char* file) {
    // Null names stop here because FindSection and FindEntry take string_views, and building one
    // from a null pointer is undefined.
    if (section == nullptr || entry == nullptr) return std::nullopt;
    std::optional<ini::Document> doc = ReadDocument(file);
    const ini::Section* found = doc ? ini::FindSection(*doc, section) : nullptr;
    const ini::Entry* value = found ? ini::FindEntry(*found, entry) : nullptr;
    if (value == nullptr) return std::nullopt;
    // EntryValue and Unquote return views into doc, which dies on return, so the value is copied
    // out.
    return std::string(ini::Unquote(ini::EntryValue(*found, *value)));
}

// The null arguments choose the query: with both names given it reads one value, a null section
// lists the sections whatever entry is, and a null entry alone lists that section's entries.
// Whatever finds nothing drops through to the default at the end.
int ReadString(const char* section, const char* entry, const char* default_value,
               char* buffer, int size, const char* file) {
    if (section != nullptr && entry != nullptr) {
        std::optional<std::string> value = ReadValue(section, entry, file);
        // A stored but empty value counts as found and is placed as it is, where
        // GetPrivateProfileInt would use the default.
        if (value) return ini::PlaceText(*value, buffer, size);
    } else if (std::optional<ini::Document> doc = ReadDocument(file)) {
        std::vector<std::string_view> names;
        if (section == nullptr) {
            names = ini::SectionNames(*doc);
        } else if (const ini::Section* found = ini::FindSection(*doc, section)) {
            names = ini::EntryNames(*found);
        }
        // The names are views into doc, which lives only to the end of this branch, so they must
        // be placed before leaving it.
        if (!names.empty()) return ini::PlaceList(names, buffer, size);
    }
    return ini::PlaceText(ini::PrepareDefault(default_value), buffer, size);
}

// Needs a non-null section, and a non-null entry whenever value is set, since SafeEntryName would
// otherwise get a null pointer; Write and Respell both see to that.
bool Refused(const char* section, const char* entry, const char* value) {
    if (!ini::SafeName(section) || (entry && !ini::SafeName(entry))) return true;
    return value && (!ini::SafeEntryName(entry) || !ini::SafeValue(value));
}

// Commits `apply` to the document the file holds now.  A missing file is
// made only when `creates` says the change adds something.
template <typename Apply>
int CommitEdit(const char* file, bool creates, Apply apply) {
    // Declared outside the lambda because change.pieces are views into it: Commit gets them after
    // edit has returned, so the document must outlive the whole commit.
    ini::Document doc;
    auto edit = [&](std::optional<std::string> current) {
        commit::Change change;
        if (!current && !creates) return change;  // nothing to change, no file made
        // A missing file that may be created is parsed as empty text, so apply needs no separate
        // path for it.
        doc = ini::Parse(current ? std::move(*current) : std::string());
        const ini::Edit result = apply(doc);
        if (result == ini::Edit::refused) change.kind = commit::Change::refuse;
        if (result == ini::Edit::changed) {
            change.kind = commit::Change::write;
            change.pieces = ini::Pieces(doc);
        }
        return change;
    };
    return commit::Commit(file, edit) ? 1 : 0;
}

int Write(const char* section, const char* entry, const char* value, const char* file) {
    if (file == nullptr || file[0] == '\0') return 0;
    // Three nulls ask for a flush of the file; a null section with entry or value set returns 0
    // without reaching Flush.
    if (section == nullptr) return entry == nullptr && value == nullptr && commit::Flush(file);
    if (entry == nullptr) value = nullptr;  // a NULL entry deletes the section, whatever the value
    if (Refused(section, entry, value)) return 0;
    // Only SetValue can add something, so a non-null value doubles as `creates`, and deleting from
    // a missing file makes none.
    return CommitEdit(file, value != nullptr, [&](ini::Document& doc) {
        return entry == nullptr   ? ini::DeleteSection(doc, section)
               : value == nullptr ? ini::DeleteEntry(doc, section, entry)
                                  : ini::SetValue(doc, section, entry, value);
    });
}

int Respell(const char* section, const char* entry, const char* spelling, const char* file) {
    if (file == nullptr || file[0] == '\0' || section == nullptr || spelling == nullptr) return 0;
    if (!ProfileNamesMatch(entry ? entry : section, spelling)) return 0;
    // A non-null value is passed with an entry just so that Refused also runs SafeEntryName on the
    // new spelling; a section's spelling is checked by the last SafeName alone.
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
        // PrepareDefault yields a view and PlaceText fills the caller's buffer, so no string is
        // built here after a failed allocation.
        return ini::PlaceText(ini::PrepareDefault(default_value), buffer, size);
    }
}

int16_t GetPrivateProfileInt(const char* section, const char* entry, int16_t default_value,
                             const char* file) {
    try {
        std::optional<std::string> value = ReadValue(section, entry, file);
        // A value that is empty once unquoted counts as missing. ToInt16 keeps the low 16 bits as
        // signed, so 40000 reads as -25536 (40000 - 65536).
        return value && !value->empty() ? ini::ToInt16(*value) : default_value;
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
        // The null tests run first, so a null name matches nothing, not even another null.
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

}  // namespace kernel
