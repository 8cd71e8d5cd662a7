/*
 * Two steps carry out each write on a profile document. Check judges the request alone, without a
 * document: missing pointers and blank new names are settled here, and the other name and value
 * rules are left to CheckWrite. Apply then edits the document and relies on Check having passed,
 * since it uses the entry and text pointers without testing them. It answers in two ways at once,
 * through the returned outcome and through *status, so a caller has to look at both.
 */
#include "api/changes.h"

namespace api {
namespace {

namespace ini = store::ini;

bool Blank(const char* name) { return ini::Trim(name).empty(); }

// An entry of the section that a clear could not give the empty value.
const char* Unclearable(const ini::Section& section) {
    // The whole section is looked through before the clear starts, so that a refusal leaves every
    // entry as it was; nullptr lets the clear go ahead.
    for (const ini::Entry& entry : ini::ListEntries(section))
        if (!ini::SafeEntryName(ini::EntryName(section, entry))) return "an entry of the section";
    return nullptr;
}

}  // namespace

pelko_status Check(const char* file, const Request& request) {
    if (request.section == nullptr) return Invalid(file, "no section name");
    switch (request.kind) {
    case Kind::set:
    case Kind::add:
        if (request.entry == nullptr) return Invalid(file, "no entry name");
        if (request.text == nullptr) return Invalid(file, "no value (profile has no entry without one)");
        return CheckWrite(file, request.section, request.entry, request.text, true);
    case Kind::delete_entry:
    case Kind::delete_all:
        if (request.entry == nullptr) return Invalid(file, "no entry name");
        // Deletes pass no value on, so a text left in the request has no effect.
        return CheckWrite(file, request.section, request.entry, nullptr, false);
    case Kind::delete_section:
    case Kind::clear_section: return CheckWrite(file, request.section, nullptr, nullptr, false);
    case Kind::rename_section:
        if (request.text == nullptr) return Invalid(file, "no new name");
        if (Blank(request.text))
            return Refused(PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_EMPTY_NAME, file, "new section name");
        if (pelko_status status = CheckWrite(file, request.section, nullptr, nullptr, false)) return status;
        return CheckWrite(file, request.text, nullptr, nullptr, false);
    case Kind::rename_entry:
        if (request.entry == nullptr || request.text == nullptr) return Invalid(file, "no entry name or new name");
        if (Blank(request.text))
            return Refused(PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_EMPTY_NAME, file, "new entry name");
        // The old name is only looked up and goes with false; the new one will be written and goes
        // with true, as the name of a set does.
        if (pelko_status status = CheckWrite(file, request.section, request.entry, nullptr, false)) return status;
        return CheckWrite(file, request.section, request.text, nullptr, true);
    }
    // The switch has no default, so a kind outside the enum ends up here.
    return Invalid(file, "unknown write");
}

ini::Outcome Apply(const char* file, const Request& request, ini::Document& doc, pelko_status* status) {
    const char* section = request.section;
    switch (request.kind) {
    // Quoted where the read would otherwise trim or unquote it, so that the
    // value reads back as given (the exports keep their raw writes).
    case Kind::set: return ini::SetValue(doc, section, request.entry, ini::QuoteForRead(request.text));
    case Kind::delete_entry: return ini::DeleteEntry(doc, section, request.entry);
    case Kind::delete_all: {
        // The first entry of the name goes each time, until none is left.
        ini::Outcome edit = ini::Outcome::unchanged;
        // With two entries of the name, two calls delete and the third reports unchanged, which
        // ends the loop; with none, the first call ends it and the result is unchanged.
        for (ini::Outcome one; (one = ini::DeleteEntry(doc, section, request.entry)) != ini::Outcome::unchanged;) {
            if (one == ini::Outcome::refused) return one;  // the first try, before anything changed
            edit = one;
        }
        return edit;
    }
    case Kind::add:
        // The profile rules read the first entry of a name only.
        *status = Refused(PELKO_CAUSE_REFUSED_VALUE, PELKO_RULE_NOT_IN_DIALECT, file,
                          "entry \"" + Shown(request.entry) + "\"");
        return ini::Outcome::unchanged;
    case Kind::delete_section: return ini::DeleteSection(doc, section);
    default: break;
    }
    // This comes before the lookup, so a document left alone answers refused even when the section
    // is not in it.
    if (doc.left_alone) return ini::Outcome::refused;
    const std::optional<ini::Section> found = ini::FindSection(doc, section);
    if (request.kind == Kind::clear_section) {
        // Clearing an absent section has nothing to do and sets no status, whereas the renames
        // below report it as missing.
        if (!found) return ini::Outcome::unchanged;
        if (const char* what = Unclearable(*found)) {
            *status = Refused(PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_ENTRY_NAME, file, what);
            return ini::Outcome::unchanged;
        }
        bool stopped = false;
        return ini::ClearSection(doc, section, &stopped);
    }
    if (!found) {
        *status = Missing(PELKO_CAUSE_MISSING_SECTION, {file, section, request.entry});
        return ini::Outcome::unchanged;
    }
    if (request.kind == Kind::rename_section) return ini::RenameSection(doc, section, request.text);
    if (!ini::FindEntry(*found, request.entry)) {
        *status = Missing(PELKO_CAUSE_MISSING_ENTRY, {file, section, request.entry});
        return ini::Outcome::unchanged;
    }
    return ini::RenameEntry(doc, section, request.entry, request.text);
}

}  // namespace api
