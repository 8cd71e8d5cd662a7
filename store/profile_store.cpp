// The profile services: every call answers from the file as it is on disk
// now (through the cache of parsed documents, which confirms that with a
// stat() of the file); every write is a read-modify-write committed before
// the call returns.
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "store/document_cache.h"
#include "store/edit_session.h"
#include "store/file_commit.h"
#include "store/ini_document.h"
#include "store/ini_edits.h"
#include "store/ini_lookup.h"
#include "store/profile_reads.h"
#include "store/profile_store.h"

namespace store {

namespace reads {

int String(const ini::Document* doc, const ini::Section* in, const char* section, const char* entry,
           const char* default_value, char* buffer, int size) {
    if (doc != nullptr && section != nullptr && entry != nullptr) {
        if (std::optional<ini::Entry> value = in ? ini::FindEntry(*in, entry) : std::nullopt)
            return reads::PlaceText(ini::Unquote(ini::EntryValue(*in, *value)), buffer, size);
    } else if (doc != nullptr) {
        std::vector<std::string_view> names;
        if (section == nullptr) {
            names = ini::SectionNames(*doc, ini::EmptyName::left_out);
        } else if (in != nullptr) {
            names = ini::EntryNames(*in);
        }
        if (!names.empty()) return reads::PlaceList(names, buffer, size);
    }
    return reads::PlaceText(reads::PrepareDefault(default_value), buffer, size);
}

int16_t Int(const ini::Section* in, const char* entry, int16_t default_value) {
    std::optional<ini::Entry> value = in && entry ? ini::FindEntry(*in, entry) : std::nullopt;
    if (!value) return default_value;
    std::string_view text = ini::Unquote(ini::EntryValue(*in, *value));
    return text.empty() ? default_value : reads::ToInt16(text);
}

bool Refused(const char* section, const char* entry, const char* value) {
    if (!ini::SafeName(section) || (entry && !ini::SafeName(entry))) return true;
    return value && (!ini::SafeEntryNameShape(entry) || !ini::SafeValue(value));
}

}  // namespace reads

namespace {

int ReadString(const char* section, const char* entry, const char* default_value, char* buffer, int size,
               const char* file) {
    int placed = 0;
    cache::Read(file, section, [&](const ini::Document* doc, const ini::Section* in) {
        placed = reads::String(doc, in, section, entry, default_value, buffer, size);
    });
    return placed;
}

int16_t ReadInt(const char* section, const char* entry, int16_t default_value, const char* file) {
    int16_t result = default_value;
    if (section == nullptr || entry == nullptr) return result;
    cache::Read(file, section,
                [&](const ini::Document*, const ini::Section* in) { result = reads::Int(in, entry, default_value); });
    return result;
}

bool Refused(const char* section, const char* entry, const char* value) {
    return reads::Refused(section, entry, value);
}

// The calling thread's edit scope: the profile services for its file (the
// same name) answer from, and write to, one edit session, opened at the
// first such call and committed when the scope ends.
struct Scope {
    bool active = false;
    bool tried = false;  // the session was opened, or failed to open
    std::string file;
    std::unique_ptr<EditSession> session;
};
thread_local Scope scope;

bool InScope(const char* file) { return scope.active && file != nullptr && scope.file == file; }

// The scope's session, opened on first use; nullptr when it could not be.
EditSession* ScopeSession() {
    if (!scope.tried) {
        scope.tried = true;
        scope.session = EditSession::Open(scope.file.c_str());
    }
    return scope.session.get();
}

// Runs `edit` on the session of `file`: the scope's, or one of its own,
// committed at once.  Nonzero when the edit was applied (and, outside a
// scope, committed).
template <typename Apply>
int EditFile(const char* file, Apply apply) {
    if (InScope(file)) {
        EditSession* session = ScopeSession();
        return session && apply(*session) != EditResult::refused ? 1 : 0;
    }
    std::unique_ptr<EditSession> session = EditSession::Open(file);
    if (!session) return 0;
    const bool applied = apply(*session) != EditResult::refused;
    // A clear that stops part-way keeps what it cleared before the stop.
    return session->Commit() && applied ? 1 : 0;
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
    if (InScope(file)) {
        return EditFile(file, [&](EditSession& session) {
            return entry == nullptr   ? session.DeleteSection(section)
                   : value == nullptr ? session.DeleteEntry(section, entry)
                                      : session.Set(section, entry, value);
        });
    }
    return CommitEdit(file, value != nullptr, [&](ini::Document& doc) {
        return entry == nullptr   ? ini::DeleteSection(doc, section)
               : value == nullptr ? ini::DeleteEntry(doc, section, entry)
                                  : ini::SetValue(doc, section, entry, value);
    });
}

int RenameSection(const char* section, const char* new_section, const char* file) {
    if (file == nullptr || file[0] == '\0' || section == nullptr || new_section == nullptr) return 0;
    return EditFile(file, [&](EditSession& session) { return session.RenameSection(section, new_section); });
}

int RenameEntry(const char* section, const char* entry, const char* new_entry, const char* file) {
    if (file == nullptr || file[0] == '\0' || section == nullptr || entry == nullptr || new_entry == nullptr) return 0;
    return EditFile(file, [&](EditSession& session) { return session.RenameEntry(section, entry, new_entry); });
}

int ClearSection(const char* section, const char* file) {
    if (file == nullptr || file[0] == '\0' || section == nullptr) return 0;
    return EditFile(file, [&](EditSession& session) { return session.ClearSection(section); });
}

}  // namespace

// Each service catches everything: a failure to allocate reads as the
// default (or 0) and fails a write, and nothing escapes to the caller.

int GetPrivateProfileString(const char* section, const char* entry, const char* default_value, char* buffer, int size,
                            const char* file) {
    try {
        if (InScope(file)) {
            if (EditSession* session = ScopeSession())
                return session->GetString(section, entry, default_value, buffer, size);
        }
        return ReadString(section, entry, default_value, buffer, size, file);
    } catch (...) {
        return reads::PlaceText(reads::PrepareDefault(default_value), buffer, size);
    }
}

int16_t GetPrivateProfileInt(const char* section, const char* entry, int16_t default_value, const char* file) {
    try {
        if (InScope(file)) {
            if (EditSession* session = ScopeSession()) return session->GetInt(section, entry, default_value);
        }
        return ReadInt(section, entry, default_value, file);
    } catch (...) {
        return default_value;
    }
}

int WritePrivateProfileString(const char* section, const char* entry, const char* value, const char* file) {
    try {
        return Write(section, entry, value, file);
    } catch (...) {
        return 0;
    }
}

int RenameProfileSection(const char* section, const char* new_section, const char* file) {
    try {
        return RenameSection(section, new_section, file);
    } catch (...) {
        return 0;
    }
}

int RenameProfileEntry(const char* section, const char* entry, const char* new_entry, const char* file) {
    try {
        return RenameEntry(section, entry, new_entry, file);
    } catch (...) {
        return 0;
    }
}

int ClearProfileSection(const char* section, const char* file) {
    try {
        return ClearSection(section, file);
    } catch (...) {
        return 0;
    }
}

bool BeginProfileEdit(const char* file) {
    if (scope.active || file == nullptr) return false;
    try {
        scope.file = file;
    } catch (...) {
        return false;  // no scope: each call commits on its own
    }
    scope.active = true;
    scope.tried = false;
    return true;
}

int EndProfileEdit() {
    if (!scope.active) return 1;
    std::unique_ptr<EditSession> session = std::move(scope.session);
    scope.active = false;
    scope.tried = false;
    // No session: nothing was touched, or it failed to open and every
    // write in the scope was refused already.
    return session == nullptr || session->Commit() ? 1 : 0;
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
