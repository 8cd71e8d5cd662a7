/*
 * Answers reads and writes in the engine's dialects and turns what the engine reports into API
 * statuses. A read goes through the source in `From`, which calls a reader with a view; the reader
 * either hands a single value straight to the output or gathers an Answer that is used after the
 * source has succeeded. A write is checked first, then applied inside one engine commit, and its
 * outcome is translated by StatusOf. Views and what points into them are used only while the
 * reader or the commit callback runs.
 */
#include "api/dialect_io.h"

#include <cstdlib>
#include <cstring>

#include "api/errors.h"
#include "api/values.h"
#include "api/pattern.h"
#include "api/reads.h"
#include "api/writes.h"
#include "store/dialect/files.h"

namespace api::dialect {
namespace {

// Spares the engine calls a NULL test: a missing name becomes an empty view. Where NULL and empty
// differ, as for the value of a set, the caller has to look at the pointer itself.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }

bool Blank(const char* name) { return std::string_view(name).find_first_not_of(" \t") == std::string_view::npos; }

// What a query found in a view, as plain data, so that nothing reaches the
// caller's outputs before the read is known to have succeeded.
struct Named {
    // Strings of their own, not views, because items are read after the view is gone.
    std::string name;
    std::optional<std::string> value;  // nothing: an entry without a value
};
struct Answer {
    pelko_cause missing = PELKO_CAUSE_NONE;  // MISSING_SECTION or MISSING_ENTRY
    std::optional<std::string> value;        // of a value: nothing for no value
    std::vector<Named> items;                // of a list
};

Named NamedOf(const engine::View& view, uint32_t at, bool full) {
    const engine::Assignment& a = view.assignments[at];
    // Match lists entries from anywhere in the file and asks for the full key; GetAll already
    // knows the section and takes the listed name.
    return {full ? engine::FullKey(view, a) : engine::ListedName(view, a), engine::OwnValue(view, a)};
}

// The answer about one entry of the section found.
Answer ValueOf(const engine::Found& found, const char* entry) {
    Answer answer;
    // Without a section there is nothing to look in, and the null result is told apart below: no
    // section, or a section without the entry.
    const engine::Assignment* a =
        found.section ? engine::Lookup(*found.view, *found.section, entry, found.entries) : nullptr;
    if (!a) {
        answer.missing = found.section ? PELKO_CAUSE_MISSING_ENTRY : PELKO_CAUSE_MISSING_SECTION;
        return answer;
    }
    answer.value = engine::OwnValue(*found.view, *a);
    return answer;
}

// Runs `query` on the view and hands its answer to `use`; the status of a
// missing file, section or entry instead.
template <typename Query, typename Use>
pelko_status Answered(const From& from, const Place& place, Query query, Use use) {
    // The answer is used only after the source has returned PELKO_OK. For a missing file ReadFile
    // may still run the query on an empty view; its status then wins and the answer is dropped.
    try {
        Answer answer;
        // A query of a section needs that section's view only.
        if (pelko_status status =
                from.source(place.section, [&](const engine::Found& found) { answer = query(found); }))
            return status;
        if (answer.missing != PELKO_CAUSE_NONE) return Missing(answer.missing, place);
        return use(answer);
    } catch (...) {  // std::bad_alloc
        return NoMemory(from.file);
    }
}

// Hands the value of one entry, as a read gives it (nothing for a name
// without a value), to `use` while the view holds it, so that the value
// is copied once, into the caller's output.  No output is written for a
// read that fails: `use` runs last in the reader and throws nothing, and a
// source that has called its reader fails no more.
template <typename Use>
pelko_status WithValue(const From& from, const char* section, const char* entry, Use use) {
    if (section == nullptr || entry == nullptr) return Invalid(from.file, "a section and an entry name are needed");
    try {
        // Starts as the missing section, so that the reader can simply return when it finds none;
        // a lookup then turns it into a missing entry or none.
        pelko_cause missing = PELKO_CAUSE_MISSING_SECTION;
        pelko_status status = PELKO_OK;
        if (pelko_status failed = from.source(section, [&](const engine::Found& found) {
                if (!found.section) return;
                const engine::Assignment* a = engine::Lookup(*found.view, *found.section, entry, found.entries);
                missing = a ? PELKO_CAUSE_NONE : PELKO_CAUSE_MISSING_ENTRY;
                // The view's text is passed on without a copy and is good only during this call,
                // so `use` must finish its output here. Its own status, such as a value that is no
                // number, is kept for the return below.
                if (a) status = use(engine::ValueOf(*found.view, *a));
            }))
            return failed;
        // `missing` is looked at first: when it is set, `use` has not run and `status` still holds
        // its initial PELKO_OK.
        return missing != PELKO_CAUSE_NONE ? Missing(missing, {from.file, section, entry}) : status;
    } catch (...) {  // std::bad_alloc
        return NoMemory(from.file);
    }
}

pelko_status Listed(const char* file, const Answer& answer, bool with_values, pelko_list** list) {
    // These views point into `answer`, which ends with the read, so the finished list must not
    // depend on them.
    std::vector<std::string_view> names, values;
    std::vector<bool> absent;
    for (const Named& item : answer.items) {
        names.push_back(item.name);
        values.push_back(item.value ? std::string_view(*item.value) : std::string_view());
        // Marks entries without a value, which the values alone could not tell from entries whose
        // value is empty.
        absent.push_back(!item.value);
    }
    pelko_list* made = MakeList(names, with_values ? &values : nullptr, &absent);
    if (made == nullptr) return NoMemory(file);
    *list = made;
    return PELKO_OK;
}

template <typename Query>
pelko_status List(const From& from, const Place& place, bool with_values, pelko_list** list, Query query) {
    // Tested before the source is called, so a bad argument costs no read of the file.
    if (list == nullptr) return Invalid(from.file, "no place for the list");
    return Answered(from, place, query,
                    [&](const Answer& answer) { return Listed(from.file, answer, with_values, list); });
}

}  // namespace

pelko_status ReadFile(const char* file, const engine::Dialect& rules, const char* section, Reader reader) {
    if (pelko_status status = CheckFile(file)) return status;
    // The engine reads a missing file as an empty view; what the reader
    // worked out from it is dropped by the status below.
    static const engine::ReadOptions plain;  // made once: it holds strings
    // The reader runs inside this call, before the status is known; callers must not take its
    // having run as a sign that the file exists.
    const engine::ReadStatus status = engine::ReadSection(file, rules, section, reader, plain);
    if (status == engine::ReadStatus::missing) return Missing(PELKO_CAUSE_MISSING_FILE, {file});
    if (status != engine::ReadStatus::ok) return Unreadable(file);
    return PELKO_OK;
}

pelko_status Get(const From& from, const char* section, const char* entry, char* buffer, size_t size, size_t* length) {
    // NULL with size 0 goes on to PlaceValue, NULL with size 16 is refused here.
    if (buffer == nullptr && size > 0) return Invalid(from.file, "a buffer of no bytes needs no pointer, others do");
    return WithValue(from, section, entry, [&](std::optional<std::string_view> found) {
        // An entry without a value is no failure: the fallback goes the same way as a real value.
        return PlaceValue(found.value_or(""), {from.file, section, entry}, buffer, size, length);
    });
}

pelko_status GetAlloc(const From& from, const char* section, const char* entry, char** value, size_t* length) {
    if (value == nullptr) return Invalid(from.file, "no place for the value");
    return WithValue(from, section, entry, [&](std::optional<std::string_view> found) {
        return CopyValue(found.value_or(""), from.file, value, length);
    });
}

pelko_status GetInt(const From& from, const char* section, const char* entry, int64_t* value) {
    if (value == nullptr) return Invalid(from.file, "no place for the value");
    return WithValue(from, section, entry, [&](std::optional<std::string_view> found) {
        return IntValue(found.value_or(""), {from.file, section, entry}, value);
    });
}

pelko_status GetBool(const From& from, const char* section, const char* entry, bool* value) {
    if (value == nullptr) return Invalid(from.file, "no place for the value");
    return WithValue(from, section, entry, [&](std::optional<std::string_view> found) {
        // In dialects where a bare name means true, an entry without a value is answered here and
        // never reaches BoolValue. In the others it is judged by BoolValue like any text.
        if (!found && from.rules.bare_name == engine::BareName::true_value) return *value = true, PELKO_OK;
        return BoolValue(found.value_or(""), {from.file, section, entry}, value);
    });
}

pelko_status Sections(const From& from, pelko_list** list) {
    return List(from, {from.file}, false, list, [](const engine::Found& found) {
        Answer answer;
        // Section names carry no value, so each item is stored with nullopt and the list is made
        // without values.
        for (std::string& name : engine::SectionNames(*found.view))
            answer.items.push_back({std::move(name), std::nullopt});
        return answer;
    });
}

pelko_status Entries(const From& from, const char* section, bool with_values, pelko_list** list) {
    if (section == nullptr) return Invalid(from.file, "a section name is needed");
    return List(from, {from.file, section}, with_values, list, [&](const engine::Found& found) {
        Answer answer;
        // A missing section is an error, but a section without entries gives an empty list and
        // PELKO_OK.
        if (!found.section) return answer.missing = PELKO_CAUSE_MISSING_SECTION, answer;
        for (engine::Item& item : engine::Items(*found.view, section))
            answer.items.push_back({std::move(item.name), std::move(item.value)});
        return answer;
    });
}

pelko_status GetAll(const From& from, const char* section, const char* entry, pelko_list** list) {
    if (section == nullptr || entry == nullptr) return Invalid(from.file, "a section and an entry name are needed");
    return List(from, {from.file, section, entry}, true, list, [&](const engine::Found& found) {
        Answer answer;
        if (!found.section) return answer.missing = PELKO_CAUSE_MISSING_SECTION, answer;
        // Every assignment of the name counts: one that is assigned three times gives three items,
        // where the single reads take the one that Lookup picks.
        for (uint32_t at : engine::GetAll(*found.view, section, entry))
            answer.items.push_back(NamedOf(*found.view, at, false));
        // The section is known to exist at this point, so an empty result can only mean that the
        // entry is missing.
        if (answer.items.empty()) answer.missing = PELKO_CAUSE_MISSING_ENTRY;
        return answer;
    });
}

// A locale asked of a dialect whose names have none.
bool NoLocales(const From& from, const char* locale) {
    // NULL and the empty locale ask for the plain entry, which every dialect can answer, so only a
    // real locale is turned down.
    return locale != nullptr && *locale != '\0' && !from.rules.localized_keys;
}

pelko_status GetLocalized(const From& from, const char* section, const char* entry, const char* locale, char** value,
                          size_t* length) {
    if (value == nullptr) return Invalid(from.file, "no place for the value");
    if (section == nullptr || entry == nullptr) return Invalid(from.file, "a section and an entry name are needed");
    if (NoLocales(from, locale))
        return NotInDialect(from.file, std::string(from.rules.name) + " has no localized entries");
    const std::string_view wanted = Text(locale);
    return Answered(
        from, {from.file, section, entry},
        [&](const engine::Found& found) {
            // The name is worked out before anyone knows that the section exists; ValueOf then
            // reports a missing section or entry. The temporary string lives until ValueOf
            // returns, which is long enough because the answer holds its own copy.
            return ValueOf(found, engine::LocalizedEntry(*found.view, section, entry, wanted).c_str());
        },
        [&](const Answer& answer) { return CopyValue(answer.value.value_or(""), from.file, value, length); });
}

pelko_status GetList(const From& from, const char* section, const char* entry, const char* locale, pelko_list** list) {
    if (section == nullptr || entry == nullptr) return Invalid(from.file, "a section and an entry name are needed");
    // Refused by the dialect's rules before any read, so the answer is the same whether or not the
    // file exists.
    if (!from.rules.list) return NotInDialect(from.file, std::string(from.rules.name) + " has no list values");
    if (NoLocales(from, locale))
        return NotInDialect(from.file, std::string(from.rules.name) + " has no localized entries");
    const std::string_view wanted = Text(locale);
    return List(from, {from.file, section, entry}, false, list, [&](const engine::Found& found) {
        const std::string name = engine::LocalizedEntry(*found.view, section, entry, wanted);
        Answer answer = ValueOf(found, name.c_str());
        // An absent entry has to stop here: value_or below would otherwise turn it into an empty
        // list that looks like success.
        if (answer.missing != PELKO_CAUSE_NONE) return answer;
        // An entry that is there but yields no list gives an empty list, not an error.
        for (std::string& item : engine::GetList(*found.view, section, name).value_or(std::vector<std::string>()))
            answer.items.push_back({std::move(item), std::nullopt});
        return answer;
    });
}

pelko_status Match(const From& from, const char* pattern, pelko_list** list) {
    Pattern compiled;  // for the words of a pattern that does not compile
    // Compiled only to refuse a bad pattern with its own message before the file is read; the
    // engine is given the pattern's text, not `compiled`.
    if (pelko_status status = Compile(from.file, pattern, &compiled)) return status;
    return List(from, {from.file}, true, list, [&](const engine::Found& found) {
        Answer answer;
        for (uint32_t at : engine::Match(*found.view, pattern)) answer.items.push_back(NamedOf(*found.view, at, true));
        return answer;
    });
}

pelko_status Check(const char* file, const engine::Dialect&, const Request& request) {
    if (request.section == nullptr) return Invalid(file, "no section name");
    // The kinds that work on a whole section need no entry, and one given with them is not checked
    // for line breaks below.
    const bool names_entry = request.kind != Kind::delete_section && request.kind != Kind::clear_section &&
                             request.kind != Kind::rename_section;
    if (names_entry && request.entry == nullptr) return Invalid(file, "no entry name");
    // A set or add without a value writes a name alone, which the dialect
    // judges; a rename needs its new name.
    const bool renames = request.kind == Kind::rename_section || request.kind == Kind::rename_entry;
    if (renames && request.text == nullptr) return Invalid(file, "no new name");
    // A new name of spaces and tabs alone counts as empty. It is read through a string_view, so
    // the NULL test above has to come first.
    if (renames && Blank(request.text))
        return Refused(PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_EMPTY_NAME, file, "new name");
    // The slots that do not apply to this kind are nullptr and skipped; for set and add the text
    // is a value, so its line breaks are not judged here.
    for (const char* name : {request.section, names_entry ? request.entry : nullptr, renames ? request.text : nullptr})
        if (name && NameRule(name, false) != PELKO_RULE_NONE)
            return Refused(PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_LINE_BREAK, file, "name \"" + Shown(name) + "\"");
    return PELKO_OK;
}

namespace {

// `File`: a whole view or a file's parts, which the engine's edits take.
template <typename File>
engine::Outcome ChangeOf(const File& file, const engine::Dialect& rules, const Request& request) {
    // An absent text becomes an empty view here, which the renames may use because Check has
    // refused a NULL new name. Set and add take `value` instead, where NULL stays distinct from an
    // empty value.
    const std::string_view section = Text(request.section), entry = Text(request.entry), text = Text(request.text);
    // NULL: an entry without a value.
    const std::optional<std::string_view> value = request.text ? std::optional(text) : std::nullopt;
    switch (request.kind) {
    case Kind::set: return engine::Set(file, section, entry, value);
    case Kind::add: return engine::Add(file, section, entry, value);
    // The last argument is the difference between the two deletes: false for one entry, true for
    // all of the name.
    case Kind::delete_entry: return engine::DeleteEntry(file, section, entry, false);
    case Kind::delete_all: return engine::DeleteEntry(file, section, entry, true);
    case Kind::delete_section: return engine::DeleteSection(file, section);
    case Kind::clear_section: return engine::ClearSection(file, section);
    case Kind::rename_section: return engine::RenameSection(file, section, text);
    case Kind::rename_entry: return engine::RenameEntry(file, section, entry, text);
    }
    // Reached only by a kind outside the enum. It is reported as a refusal, so StatusOf turns it
    // into a failure.
    return {engine::Outcome::refused, {}, std::string(rules.name) + ": unknown write", {}, {}};
}

}  // namespace

engine::Outcome Change(const engine::View& view, const Request& request) {
    return ChangeOf(view, *view.dialect, request);
}
engine::Outcome Change(const engine::Parts& parts, const Request& request) {
    // The parts are asked for the view of the request's section to learn the dialect; the edit
    // itself is given all the parts.
    return ChangeOf(parts, *parts.Section(Text(request.section)).dialect, request);
}

// `before` has to be the state the edit started from, as it is searched to explain why a rename
// found nothing.
pelko_status StatusOf(const char* file, const engine::View& before, const Request& request,
                      const engine::Outcome& outcome) {
    const bool renames = request.kind == Kind::rename_section || request.kind == Kind::rename_entry;
    switch (outcome.kind) {
    case engine::Outcome::unchanged:
    case engine::Outcome::changed: return PELKO_OK;
    case engine::Outcome::not_found:
        // A delete or clear of what is not there has nothing to do; a rename
        // has nothing to rename.
        if (!renames) return PELKO_OK;
        // Renaming an entry in a section that exists gives a missing entry; with no such section,
        // for either rename, it is the section that is missing.
        return Missing(engine::FindSection(before, Text(request.section)) ? PELKO_CAUSE_MISSING_ENTRY
                                                                          : PELKO_CAUSE_MISSING_SECTION,
                       {file, request.section, request.entry});
    case engine::Outcome::refused: break;
    }
    const pelko_cause cause = renames ? PELKO_CAUSE_REFUSED_NAME : PELKO_CAUSE_REFUSED_VALUE;
    // The message names the entry when the request has one, otherwise the section, as for a delete
    // of a whole section.
    const std::string what =
        request.entry ? "entry \"" + Shown(request.entry) + "\"" : "section [" + Shown(request.section) + "]";
    return RefusedByDialect(cause, file, what, outcome.rule);  // the engine's rule names its dialect
}

pelko_status StatusOf(const char* file, const engine::Parts& before, const Request& request,
                      const engine::Outcome& outcome) {
    return StatusOf(file, before.Section(Text(request.section)), request, outcome);
}

pelko_status WriteFile(const char* file, const engine::Dialect& rules, const Request& request) {
    if (pelko_status status = CheckFile(file)) return status;
    if (pelko_status status = Check(file, rules, request)) return status;
    // Lives outside the callback because the commit gets only the outcome back; the status worked
    // out inside would otherwise be lost.
    pelko_status status = PELKO_OK;
    const engine::CommitResult result = engine::CommitParts(
        file, rules,
        [&](const engine::Parts& parts) {
            engine::Outcome outcome = Change(parts, request);
            // Worked out while `parts` can still be read, from the same state that the edit was
            // made on.
            status = StatusOf(file, parts, request, outcome);
            return outcome;
        },
        Creates(request));
    // A failed commit outranks the callback's status: the edit may have gone well, but the file
    // was not written.
    if (result.status == engine::CommitStatus::failed) return Unwritten(file);
    // A rename that found no section or entry already has its status from StatusOf and keeps it.
    // If the status is still PELKO_OK, the file itself was missing. For deletes and clears a
    // missing file is no error, as there is nothing to remove.
    if (result.status == engine::CommitStatus::not_found && status == PELKO_OK &&
        (request.kind == Kind::rename_section || request.kind == Kind::rename_entry))
        return Missing(PELKO_CAUSE_MISSING_FILE, {file});
    return status;
}

}  // namespace api::dialect
