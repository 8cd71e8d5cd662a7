/*
 * Keeps one parsed copy of an INI file together with the file's writer lock, and answers reads and
 * applies edits on that copy until it is written or dropped. Open takes the lock before it fills
 * the copy, so the copy is not outdated by another writer that respects the lock. Edits go through
 * Apply, which refuses them once the session has ended and records whether one changed something;
 * Commit writes only if that record is set. Commit and Discard both clear `open`, release the lock
 * and empty the copy, and they cannot be undone.
 */
#include "store/edit_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "store/document_cache.h"
#include "store/file_commit.h"
#include "store/ini_document.h"
#include "store/ini_edits.h"
#include "store/ini_lookup.h"
#include "store/profile_reads.h"

namespace store {

struct EditSession::State {
    commit::WriterLock lock;
    std::optional<struct stat> before;  // the locked file's status; none while it does not exist
    ini::Document doc;
    // Raised by Apply and not lowered again: setting a value and then setting it back still makes
    // Commit write.
    bool changed = false;
    bool open = true;
    // The section the last read looked up, and the copy's change count
    // then (ini_document.h), so that the second read in a row of one
    // section indexes it.
    uint32_t last_read = 0;
    // The initial 0 in last_read could itself be a section's index, so this starting count is what
    // keeps the first read from looking like a repeat.
    uint64_t last_read_at = UINT64_MAX;
};

namespace {

// No CR, LF or NUL.
bool SafeText(std::string_view text) { return (ini::ByteClasses(text) & (ini::kLineBreakByte | ini::kNulByte)) == 0; }

// The stricter check, for entry names that may be written to the file; names that are only looked
// up pass through SafeText alone.
bool SafeEntry(std::string_view entry) { return SafeText(entry) && ini::SafeEntryNameShape(entry); }

// The first section `name` of the copy, for a read.  A section read twice
// in a row is indexed, as one edited twice is: reads of its entries one by
// one then cost one walk of its lines, not one each.
std::optional<ini::Section> ReadSection(EditSession::State& state, std::string_view name) {
    std::optional<ini::Section> found = ini::FindSection(state.doc, name);
    // A missing section leaves the remembered pair as it was, so a failed lookup between two reads
    // of one section does not break the row.
    if (!found || found->indexed()) return found;
    // Example: a first read of section 3 at change count 7 stores (3, 7), and the second finds
    // that pair and indexes. If the count has moved to 8 in between, the pair is stored anew and
    // indexing waits for another read.
    if (state.last_read == found->index && state.last_read_at == state.doc.changes) {
        ini::IndexEntries(*found);
    } else {
        state.last_read = found->index;
        state.last_read_at = state.doc.changes;
    }
    return found;
}

}  // namespace

EditSession::EditSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because unique_ptr needs the complete State to destroy it, and the header only
// declares that type.
EditSession::~EditSession() = default;

std::unique_ptr<EditSession> EditSession::Open(const char* file, OpenStatus* status, int lock_wait_ms) {
    OpenStatus ignored;
    OpenStatus& why = status ? *status : ignored;
    // Set before anything can fail, so the early returns below need not set it; a lock timeout or
    // success replaces it.
    why = OpenStatus::refused;
    try {
        if (file == nullptr || file[0] == '\0') return nullptr;
        commit::Options options;
        // A negative wait keeps the default in Options; 0 is a real wait of zero, which gives up
        // at the first check that sees no progress.
        if (lock_wait_ms >= 0) options.lock_wait = std::chrono::milliseconds(lock_wait_ms);
        auto state = std::make_unique<State>();
        bool timed_out = false;
        state->lock = commit::AcquireWriterLock(file, options, &timed_out);
        if (!state->lock) {
            if (timed_out) why = OpenStatus::busy;
            return nullptr;
        }
        const commit::Locked locked = commit::LockedFile(*state->lock);
        if (locked.st != nullptr) {
            // locked.st points into the lock object. This copy is what Commit later gives the
            // cache as the status of the file it replaced.
            state->before = *locked.st;
            // Returning here destroys the local state, and the lock goes with it.
            if (!cache::Snapshot(locked, &state->doc)) return nullptr;
        } else {
            state->doc = ini::Parse(std::string());
        }
        why = OpenStatus::ok;
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<EditSession>(new EditSession(std::move(state)));
    } catch (...) {
        return nullptr;
    }
}

std::optional<std::string> EditSession::Get(std::string_view section, std::string_view entry) const {
    try {
        const ini::Document& doc = state_->doc;
        if (!state_->open || doc.left_alone) return std::nullopt;
        // Although Get is const, this updates the remembered section and may build an index, since
        // constness does not reach through the unique_ptr. Two reads at once would therefore race.
        const std::optional<ini::Section> in = ReadSection(*state_, section);
        std::optional<ini::Entry> found = in ? ini::FindEntry(*in, entry) : std::nullopt;
        if (!found) return std::nullopt;
        // Copied into a string, so the result does not depend on the session's copy, which later
        // edits change.
        return std::string(ini::Unquote(ini::EntryValue(*in, *found)));
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<std::string> EditSession::SectionNames() const {
    try {
        std::vector<std::string> names;
        // An empty list can thus also mean an ended session or a document that is left alone.
        if (!state_->open || state_->doc.left_alone) return names;
        for (std::string_view name : ini::SectionNames(state_->doc, ini::EmptyName::left_out)) names.emplace_back(name);
        return names;
    } catch (...) {
        return {};
    }
}

std::optional<std::vector<std::string>> EditSession::EntryNames(std::string_view section) const {
    try {
        const ini::Document& doc = state_->doc;
        // Looked up without ReadSection, so listing the names neither counts as a read in a row
        // nor triggers indexing. A section without entries gives an empty list, a missing one
        // gives nothing.
        const std::optional<ini::Section> in =
            state_->open && !doc.left_alone ? ini::FindSection(doc, section) : std::nullopt;
        if (!in) return std::nullopt;
        std::vector<std::string> names;
        for (std::string_view name : ini::EntryNames(*in)) names.emplace_back(name);
        return names;
    } catch (...) {
        return std::nullopt;
    }
}

int EditSession::GetString(const char* section, const char* entry, const char* default_value, char* buffer,
                           int size) const {
    try {
        const ini::Document* doc = state_->open && !state_->doc.left_alone ? &state_->doc : nullptr;
        // `section` is tested before it becomes a string_view, which may not be built from a null
        // pointer.
        const std::optional<ini::Section> in = doc && section ? ReadSection(*state_, section) : std::nullopt;
        return reads::String(doc, in ? &*in : nullptr, section, entry, default_value, buffer, size);
    } catch (...) {
        return reads::PlaceText(reads::PrepareDefault(default_value), buffer, size);
    }
}

int16_t EditSession::GetInt(const char* section, const char* entry, int16_t default_value) const {
    try {
        const ini::Document& doc = state_->doc;
        if (!state_->open || doc.left_alone || section == nullptr) return default_value;
        const std::optional<ini::Section> in = ReadSection(*state_, section);
        return reads::Int(in ? &*in : nullptr, entry, default_value);
    } catch (...) {
        return default_value;
    }
}

void EditSession::Read(const char* section, cache::Reader read) const {
    const ini::Document* doc = state_->open && !state_->doc.left_alone ? &state_->doc : nullptr;
    const std::optional<ini::Section> in = doc && section ? ReadSection(*state_, section) : std::nullopt;
    // `in` lives in this call's frame, so `read` must not keep the section pointer after it
    // returns.
    read(doc, in ? &*in : nullptr);
}

namespace {

EditResult SessionResult(ini::Outcome edit) {
    return edit == ini::Outcome::changed   ? EditResult::changed
           : edit == ini::Outcome::refused ? EditResult::refused
                                           : EditResult::unchanged;
}

// Applies `edit` to the session's copy when it is open; an edit that throws
// (out of memory) is refused.  The ini edits change nothing before they can
// fail.
template <typename Step>
EditResult Apply(EditSession::State& state, Step edit) {
    // Only `open` is tested here; refusing a document that is left alone rests with the ini edits.
    if (!state.open) return EditResult::refused;
    try {
        const EditResult result = edit(state.doc);
        if (result == EditResult::changed) state.changed = true;
        return result;
    } catch (...) {
        return EditResult::refused;
    }
}

}  // namespace

EditResult EditSession::Set(std::string_view section, std::string_view entry, std::string_view value) {
    // A line break in a value would add lines to the file: "1\nb=2" would read back as two
    // entries.
    if (!SafeText(section) || !SafeEntry(entry) || !SafeText(value)) return EditResult::refused;
    return Apply(*state_, [&](ini::Document& doc) { return SessionResult(ini::SetValue(doc, section, entry, value)); });
}

EditResult EditSession::DeleteEntry(std::string_view section, std::string_view entry) {
    if (!SafeText(section) || !SafeText(entry)) return EditResult::refused;
    return Apply(*state_, [&](ini::Document& doc) { return SessionResult(ini::DeleteEntry(doc, section, entry)); });
}

EditResult EditSession::DeleteSection(std::string_view section) {
    if (!SafeText(section)) return EditResult::refused;
    return Apply(*state_, [&](ini::Document& doc) { return SessionResult(ini::DeleteSection(doc, section)); });
}

EditResult EditSession::ClearEntry(std::string_view section, std::string_view entry) { return Set(section, entry, ""); }

EditResult EditSession::ClearSection(std::string_view section) {
    if (!SafeText(section)) return EditResult::refused;
    bool stopped = false;
    const EditResult result =
        Apply(*state_, [&](ini::Document& doc) { return SessionResult(ini::ClearSection(doc, section, &stopped)); });
    // Apply has already recorded any change by now, so a stopped clear returns refused while
    // Commit still writes the entries emptied before the stop.
    return stopped ? EditResult::refused : result;
}

EditResult EditSession::RenameSection(std::string_view section, std::string_view new_name) {
    if (!SafeText(section) || !SafeText(new_name)) return EditResult::refused;
    return Apply(*state_,
                 [&](ini::Document& doc) { return SessionResult(ini::RenameSection(doc, section, new_name)); });
}

EditResult EditSession::RenameEntry(std::string_view section, std::string_view entry, std::string_view new_name) {
    // The new name may be written, so it needs the entry shape; the old one is only looked up.
    if (!SafeText(section) || !SafeText(entry) || !SafeEntry(new_name)) return EditResult::refused;
    return Apply(*state_,
                 [&](ini::Document& doc) { return SessionResult(ini::RenameEntry(doc, section, entry, new_name)); });
}

EditResult EditSession::Respell(std::string_view section, std::optional<std::string_view> entry,
                                std::string_view spelling) {
    if (!SafeText(section) || !SafeText(spelling) || (entry && !(SafeText(*entry) && SafeEntry(spelling))))
        return EditResult::refused;
    // Keeps a respelling from becoming a rename: "Color" is accepted for "color", "colour" is not.
    if (!ini::SameName(entry ? *entry : section, spelling)) return EditResult::refused;
    return Apply(*state_, [&](ini::Document& doc) {
        return SessionResult(entry ? ini::RespellEntry(doc, section, *entry, spelling)
                                   : ini::RespellSection(doc, section, spelling));
    });
}

EditResult EditSession::Change(cache::FunctionRef<ini::Outcome(ini::Document&)> edit) {
    // The returned outcome alone decides whether Commit writes, so an edit that alters the copy
    // but reports unchanged would show in reads and not reach the file.
    return Apply(*state_, [&](ini::Document& doc) { return SessionResult(edit(doc)); });
}

// Neither Commit nor Discard resets this, so it can still be asked after the session has ended.
bool EditSession::Changed() const { return state_->changed; }

bool EditSession::Commit(bool sync) {
    State& state = *state_;
    if (!state.open) return false;
    // Cleared before the write, so a failed commit ends the session too and cannot be retried on
    // it.
    state.open = false;
    bool ok = true;
    try {
        if (state.changed) {
            commit::Options options;
            options.sync = sync;
            commit::Written written;
            // The pieces are views, so the copy must stay in place until the write returns; it is
            // moved into the cache only after that, and only on success.
            ok = commit::ReplaceLocked(*state.lock, ini::Pieces(state.doc), options, &written);
            // Kept under the lock, so that no writer after us finds an older copy.
            if (ok) cache::KeepCommitted(state.before ? &*state.before : nullptr, std::move(state.doc), written);
        }
    } catch (...) {
        ok = false;
    }
    state.lock.reset();
    // The copy may have been moved from; a fresh document leaves it in a known state.
    state.doc = ini::Document();
    return ok;
}

void EditSession::Discard() {
    state_->open = false;
    // Does nothing when the lock is already gone, so Discard may follow a Commit or another
    // Discard.
    state_->lock.reset();
    state_->doc = ini::Document();
}

}  // namespace store
