// The pelko_edit_ functions: an edit is the store's edit session of one
// file (its writer lock held, a copy of the document edited), behind a lock
// of its own so that any thread may use it.
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "api/changes.h"
#include "api/dialect_io.h"
#include "api/dialects.h"
#include "api/errors.h"
#include "api/reads.h"
#include "api/writes.h"
#include "pelko_store.h"
#include "store/dialect/files.h"
#include "store/edit_session.h"
#include "store/failure_trail.h"

// An open edit holds one of the two sessions: pelko_edit_open_dialect fills `in_dialect` when
// `dialect.rules` is set and `session` otherwise, and both being null means the edit was
// committed. `file` and `dialect` are filled before the handle reaches the caller and stay as they
// are, so functions below may read them without the lock; the sessions may be touched only with
// `lock` held.
struct pelko_edit {
    std::mutex lock;
    std::string file;
    api::Dialect dialect;
    std::unique_ptr<store::EditSession> session;          // profile; null once committed
    std::unique_ptr<store::dialect::Session> in_dialect;  // the others; null once committed
    // Taken once at opening and not updated by writes; the functions below pair it with the
    // session's Changed() to tell whether there is a document yet.
    bool existed = false;                                 // the file was there when the edit opened
    bool left_alone = false;                              // a file the store does not read or write
};

namespace {

namespace ini = store::ini;
namespace dio = api::dialect;

// Runs `call` with the edit locked, once the edit is known to be open.
template <typename Call>
pelko_status WithEdit(pelko_edit* edit, Call call) {
    // The null test has to come before the lock, which lives inside the edit.
    if (edit == nullptr) return api::Invalid("", "no edit");
    std::lock_guard hold(edit->lock);
    const char* file = edit->file.c_str();
    // Tested under the lock: a commit in another thread has either emptied both pointers by now or
    // waits until this call is done.
    if (!edit->session && !edit->in_dialect) return api::Invalid(file, "the edit is committed already");
    // Drops what earlier calls left in the failure trail, so that a status built from it, as by
    // api::Unwritten after a failed commit, tells of this call.
    store::trail::Forget();
    try {
        return call(*edit, file);
    } catch (...) {  // std::bad_alloc
        return api::NoMemory(file);
    }
}

// Reads from the edit's copy.  A file that is not there yet reads as
// missing until a write of the edit makes it.
template <typename Read>
pelko_status FromEdit(pelko_edit* edit, Read read) {
    return WithEdit(edit, [&](pelko_edit& open, const char* file) {
        // Both halves are needed: a file absent at opening starts out missing, and once a write
        // has changed the copy, reads see that copy although the disk still has no file.
        const bool missing = !open.existed && !open.session->Changed();
        auto source = [&](const char* section, store::cache::Reader reader) {
            if (missing) return reader(nullptr, nullptr);
            open.session->Read(section, reader);
        };
        // Picks the status for a read without a document: a file left alone is reported as
        // refused, anything else as a missing file.
        auto no_document = [&] {
            return open.left_alone ? api::Refused(PELKO_CAUSE_REFUSED_FILE, PELKO_RULE_LEFT_ALONE, file, "", "read")
                                   : api::Missing(PELKO_CAUSE_MISSING_FILE, {file});
        };
        return read(api::From{file, source, no_document});
    });
}

// Reads from the copy of an edit in a dialect, as FromEdit.
template <typename Read>
pelko_status FromDialectEdit(pelko_edit* edit, Read read) {
    return WithEdit(edit, [&](pelko_edit& open, const char* file) {
        const bool missing = !open.existed && !open.in_dialect->Changed();
        auto source = [&](const char* section, dio::Reader reader) {
            // Here the source returns the missing-file status itself and does not call the reader,
            // where FromEdit's source hands its reader a null document.
            if (missing) return api::Missing(PELKO_CAUSE_MISSING_FILE, {file});
            const store::dialect::Parts& parts = open.in_dialect->parts();
            // A null section stands for the whole document; a named one is looked up and the
            // reader gets whatever Find returned.
            reader(section ? parts.Find(section) : store::dialect::Found{&parts.Whole(), nullptr});
            return PELKO_OK;
        };
        return read(dio::From{file, source, *open.dialect.rules});
    });
}

// A read of either kind of edit: `read` is called with the reads' source,
// an api::From or a dialect's, and names the read unqualified so that each
// finds its own.
template <typename Read>
pelko_status EditRead(pelko_edit* edit, Read read) {
    // `rules` may be read before locking because it is fixed at opening. A null edit goes on to
    // FromEdit, whose WithEdit reports it.
    if (edit != nullptr && edit->dialect.rules != nullptr) return FromDialectEdit(edit, read);
    return FromEdit(edit, read);
}

// A write of an edit in a dialect.
pelko_status DialectEditWrite(pelko_edit& open, const char* file, const api::Request& request) {
    // The request is checked before the file's absence is considered, so a bad name in a rename on
    // a missing file is reported as refused, not as missing.
    if (pelko_status status = dio::Check(file, *open.dialect.rules, request)) return status;
    const bool renames = request.kind == api::Kind::rename_section || request.kind == api::Kind::rename_entry;
    // A rename needs something to rename, so it fails on a file that does not exist yet; the other
    // kinds of write go on to the session.
    if (renames && !open.existed && !open.in_dialect->Changed()) return api::Missing(PELKO_CAUSE_MISSING_FILE, {file});
    pelko_status status = PELKO_OK;
    open.in_dialect->ApplyParts([&](const store::dialect::Parts& parts) {
        store::dialect::Outcome outcome = dio::Change(parts, request);
        // The status is worked out inside the callback, while `parts` is at hand, and carried out
        // through the captured variable; the session itself gets only the outcome.
        status = dio::StatusOf(file, parts, request, outcome);
        return outcome;
    });
    return status;
}

// The common path of the pelko_edit_ writes. A request in a dialect branches off first; one in
// profile is checked, then tested against the state of the file, and only then applied to the
// session's copy.
pelko_status EditWrite(pelko_edit* edit, const api::Request& request) {
    return WithEdit(edit, [&](pelko_edit& open, const char* file) {
        if (open.dialect.rules != nullptr) return DialectEditWrite(open, file, request);
        if (pelko_status status = api::Check(file, request)) return status;
        // Stops writes to a file whose document could not be read at opening, before the session
        // is asked to change anything.
        if (open.left_alone) return api::Refused(PELKO_CAUSE_REFUSED_FILE, PELKO_RULE_LEFT_ALONE, file, "");
        const bool renames = request.kind == api::Kind::rename_section || request.kind == api::Kind::rename_entry;
        if (renames && !open.existed && !open.session->Changed()) return api::Missing(PELKO_CAUSE_MISSING_FILE, {file});
        pelko_status status = PELKO_OK;
        const store::EditResult result = open.session->Change([&](ini::Document& doc) {
            try {
                // Apply reports in two ways: its return value tells the session what became of the
                // document, and `status` is what the caller gets unless the session refuses the
                // change.
                return api::Apply(file, request, doc, &status);
            } catch (...) {  // std::bad_alloc, before the copy changed
                // Caught here and not left to WithEdit, so that no exception passes through the
                // session's Change; the outcome `unchanged` tells it there is nothing to keep.
                status = api::NoMemory(file);
                return ini::Outcome::unchanged;
            }
        });
        // The session's refusal overrides the status from Apply. The reason comes from the last
        // refusal noted by the ini code, so it has to be read right after the change: a section
        // list refusal gets its own message, any other is reported as too large.
        if (result == store::EditResult::refused)
            return ini::LastRefusal() == ini::Refusal::section_list
                       ? api::RefusedForSectionList(file)
                       : api::Refused(PELKO_CAUSE_REFUSED_VALUE, PELKO_RULE_TOO_LARGE, file, "");
        return status;
    });
}

// Why the store's session did not open, from its failure trail.
pelko_status NotOpened(const char* file, store::OpenStatus why) {
    // A busy lock or a noted step has a failure to describe, so the trail makes the status. A
    // session that did not open and left no step is put down to memory.
    if (why == store::OpenStatus::busy || store::trail::Last().step != store::trail::Step::none)
        return api::Unwritten(file);
    return api::NoMemory(file);
}

}  // namespace

extern "C" {

pelko_status pelko_edit_open(const char* file, pelko_edit** edit) {
    // Names profile outright, so the name table that "auto" consults has no say here.
    return pelko_edit_open_dialect(file, "profile", edit);
}

pelko_status pelko_edit_open_dialect(const char* file, const char* dialect, pelko_edit** edit) {
    if (pelko_status status = api::CheckFile(file)) return status;
    if (edit == nullptr) return api::Invalid(file, "no place for the edit");
    try {
        // The unique_ptr owns the edit until release(), so each early return below frees it, and
        // `*edit` is written only on success. A caller must not read `*edit` after a failure.
        auto made = std::make_unique<pelko_edit>();
        made->file = file;
        if (pelko_status status = api::ResolveDialect(file, dialect, &made->dialect)) return status;
        struct stat st;
        if (made->dialect.rules != nullptr) {
            // Starts as refused so that `why` has a defined value even if Open fails without
            // setting it.
            store::dialect::Session::OpenStatus why = store::dialect::Session::OpenStatus::refused;
            made->in_dialect = store::dialect::Session::Open(file, *made->dialect.rules, &why,
                                                             static_cast<int>(api::LockWait().count()));
            if (!made->in_dialect)
                return NotOpened(file, why == store::dialect::Session::OpenStatus::busy ? store::OpenStatus::busy
                                                                                        : store::OpenStatus::refused);
            // Asked after Open, when the session holds the writer lock. Only the success of stat
            // counts, not what it found, and a failure of whatever kind counts as the file not
            // being there.
            made->existed = ::stat(file, &st) == 0;
            *edit = made.release();
            return PELKO_OK;
        }
        store::OpenStatus why = store::OpenStatus::refused;
        made->session = store::EditSession::Open(file, &why, static_cast<int>(api::LockWait().count()));
        if (!made->session) return NotOpened(file, why);
        made->existed = ::stat(file, &st) == 0;
        bool readable = false;
        // Reads once without a section, just to learn whether the session has a document to give;
        // a null one marks the file as left alone, which turns later writes into refusals.
        made->session->Read(nullptr, [&](const ini::Document* doc, const ini::Section*) { readable = doc != nullptr; });
        made->left_alone = !readable;
        *edit = made.release();
        return PELKO_OK;
    } catch (...) {  // std::bad_alloc
        return api::NoMemory(file);
    }
}

pelko_status pelko_edit_set(pelko_edit* edit, const char* section, const char* entry, const char* value) {
    return EditWrite(edit, {api::Kind::set, section, entry, value});
}

pelko_status pelko_edit_set_int(pelko_edit* edit, const char* section, const char* entry, int64_t value) {
    // The temporary string lives until the full call has returned, so the pointer stays valid
    // throughout. A value of -42 is passed on as the text "-42".
    return pelko_edit_set(edit, section, entry, std::to_string(value).c_str());
}

pelko_status pelko_edit_delete_entry(pelko_edit* edit, const char* section, const char* entry) {
    return EditWrite(edit, {api::Kind::delete_entry, section, entry});
}

pelko_status pelko_edit_delete_section(pelko_edit* edit, const char* section) {
    return EditWrite(edit, {api::Kind::delete_section, section});
}

pelko_status pelko_edit_clear_entry(pelko_edit* edit, const char* section, const char* entry) {
    // Clearing an entry is a plain set and so passes the same checks; clearing a section has a
    // request kind of its own.
    return pelko_edit_set(edit, section, entry, "");
}

pelko_status pelko_edit_clear_section(pelko_edit* edit, const char* section) {
    return EditWrite(edit, {api::Kind::clear_section, section});
}

pelko_status pelko_edit_rename_section(pelko_edit* edit, const char* section, const char* new_name) {
    // A rename carries the new name in the request's value field; the nullptr only fills the entry
    // field that a section rename does not use.
    return EditWrite(edit, {api::Kind::rename_section, section, nullptr, new_name});
}

pelko_status pelko_edit_rename_entry(pelko_edit* edit, const char* section, const char* entry, const char* new_name) {
    return EditWrite(edit, {api::Kind::rename_entry, section, entry, new_name});
}

pelko_status pelko_edit_get(pelko_edit* edit, const char* section, const char* entry, char* buffer, size_t size,
                            size_t* length) {
    // The generic lambda is compiled once for api::From and once for the dialect's From; the type
    // of `from` decides which namespace's Get is found.
    return EditRead(edit, [&](const auto& from) { return Get(from, section, entry, buffer, size, length); });
}

pelko_status pelko_edit_get_alloc(pelko_edit* edit, const char* section, const char* entry, char** value,
                                  size_t* length) {
    return EditRead(edit, [&](const auto& from) { return GetAlloc(from, section, entry, value, length); });
}

pelko_status pelko_edit_get_int(pelko_edit* edit, const char* section, const char* entry, int64_t* value) {
    return EditRead(edit, [&](const auto& from) { return GetInt(from, section, entry, value); });
}

pelko_status pelko_edit_get_bool(pelko_edit* edit, const char* section, const char* entry, bool* value) {
    return EditRead(edit, [&](const auto& from) { return GetBool(from, section, entry, value); });
}

pelko_status pelko_edit_sections(pelko_edit* edit, pelko_list** list) {
    return EditRead(edit, [&](const auto& from) { return Sections(from, list); });
}

pelko_status pelko_edit_entries(pelko_edit* edit, const char* section, pelko_list** list) {
    // `false` here and `true` in pelko_edit_entry_values is the only difference between the two
    // calls.
    return EditRead(edit, [&](const auto& from) { return Entries(from, section, false, list); });
}

pelko_status pelko_edit_entry_values(pelko_edit* edit, const char* section, pelko_list** list) {
    return EditRead(edit, [&](const auto& from) { return Entries(from, section, true, list); });
}

pelko_status pelko_edit_commit(pelko_edit* edit) {
    return WithEdit(edit, [&](pelko_edit& open, const char* file) {
        if (open.in_dialect) {
            // Moving the session out closes the edit to further calls whether or not the commit
            // succeeds, so a failed commit cannot be retried on this handle. The local session is
            // destroyed only after Unwritten has read the trail, and still under the edit's lock.
            const std::unique_ptr<store::dialect::Session> session = std::move(open.in_dialect);
            return session->Commit() ? PELKO_OK : api::Unwritten(file);
        }
        const std::unique_ptr<store::EditSession> session = std::move(open.session);
        return session->Commit() ? PELKO_OK : api::Unwritten(file);
    });
}

// Null is fine, as delete ignores it. No other call may still be using the edit, since its mutex
// is destroyed with it.
void pelko_edit_close(pelko_edit* edit) { delete edit; }

// Takes no lock and leaves the error record alone; it works after a commit too, because the
// dialect outlives the session.
const char* pelko_edit_dialect(const pelko_edit* edit) { return edit ? edit->dialect.name : nullptr; }

pelko_status pelko_edit_add(pelko_edit* edit, const char* section, const char* entry, const char* value) {
    return EditWrite(edit, {api::Kind::add, section, entry, value});
}

pelko_status pelko_edit_delete_entry_all(pelko_edit* edit, const char* section, const char* entry) {
    return EditWrite(edit, {api::Kind::delete_all, section, entry});
}

pelko_status pelko_edit_get_all(pelko_edit* edit, const char* section, const char* entry, pelko_list** list) {
    return EditRead(edit, [&](const auto& from) { return GetAll(from, section, entry, list); });
}

pelko_status pelko_edit_get_localized(pelko_edit* edit, const char* section, const char* entry, const char* locale,
                                      char** value, size_t* length) {
    // Localized reads exist only in the dialect engine, so this calls it directly and not through
    // EditRead.
    if (edit != nullptr && edit->dialect.rules != nullptr)
        return FromDialectEdit(edit, [&](const dio::From& from) {
            return dio::GetLocalized(from, section, entry, locale, value, length);
        });
    // In profile a null or empty locale falls through to the plain read, and a null edit does too,
    // to be reported there. The refusal of a real locale comes before the lock, and so also before
    // the test for a committed edit.
    if (edit != nullptr && locale != nullptr && *locale != '\0')
        return api::NotInDialect(edit->file.c_str(), "profile has no localized entries");
    return pelko_edit_get_alloc(edit, section, entry, value, length);
}

pelko_status pelko_edit_get_list(pelko_edit* edit, const char* section, const char* entry, const char* locale,
                                 pelko_list** list) {
    if (edit != nullptr && edit->dialect.rules != nullptr)
        return FromDialectEdit(edit,
                               [&](const dio::From& from) { return dio::GetList(from, section, entry, locale, list); });
    // The null edit is reported by hand because the next line reads `file` from the edit without
    // going through WithEdit.
    if (edit == nullptr) return api::Invalid("", "no edit");
    return api::NotInDialect(edit->file.c_str(), "profile has no list values");
}

pelko_status pelko_edit_match(pelko_edit* edit, const char* pattern, pelko_list** list) {
    return EditRead(edit, [&](const auto& from) { return Match(from, pattern, list); });
}

}  // extern "C"
