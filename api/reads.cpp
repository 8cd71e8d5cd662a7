/*
 * Looks up values and lists in a profile document and turns them into the caller's outputs or a
 * status that says what is missing. The reads check their output pointer, then run under Guarded,
 * where WithValue or WithSection calls the source. Names and values are only views, so they are
 * copied or parsed inside the source's callback, while the document is held. FileSections takes
 * another way: it goes to the cache itself and keeps its finished list there.
 */
#include "api/reads.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "api/pattern.h"
#include "api/values.h"
#include "store/ini_document.h"
#include "store/ini_lookup.h"

namespace api {
namespace {

namespace ini = store::ini;

// Hands the value, as a read gives it, to `use` while the document is
// held; the status of a missing file, section or entry otherwise.
template <typename Use>
pelko_status WithValue(const From& from, const char* section, const char* entry, Use use) {
    // Checked before the source is called, because a null section is how WithSection asks for the
    // document as a whole.
    if (section == nullptr || entry == nullptr) return Invalid(from.file, "a section and an entry name are needed");
    // Records how far the lookup got. It starts at the worst case, so a source that gives no
    // document needs no step of its own.
    enum { no_document, no_section, no_entry, found } outcome = no_document;
    pelko_status status = PELKO_OK;
    // The callback only notes the outcome. The statuses for missing things are made after the
    // source has returned and the document is no longer held.
    from.source(section, [&](const ini::Document* doc, const ini::Section* in) {
        if (doc == nullptr) return;
        outcome = no_section;
        if (in == nullptr) return;
        std::optional<ini::Entry> at = ini::FindEntry(*in, entry);
        if (!at) return void(outcome = no_entry);
        outcome = found;
        // Unquote comes first, so lengths, integers and booleans are all taken from its result.
        status = use(ini::Unquote(ini::EntryValue(*in, *at)));
    });
    switch (outcome) {
    case no_document: return from.no_document();
    case no_section: return Missing(PELKO_CAUSE_MISSING_SECTION, {from.file, section, entry});
    case no_entry: return Missing(PELKO_CAUSE_MISSING_ENTRY, {from.file, section, entry});
    // The entry was found, yet `use` may still have failed, for example on a small buffer.
    default: return status;
    }
}

// Hands the document and the section (nullptr when `section` is nullptr)
// to `use`; the status of a missing file or section otherwise.
template <typename Use>
pelko_status WithSection(const From& from, const char* section, Use use) {
    enum { no_document, no_section, found } outcome = no_document;
    pelko_status status = PELKO_OK;
    from.source(section, [&](const ini::Document* doc, const ini::Section* in) {
        if (doc == nullptr) return;
        outcome = no_section;
        // With a null `section`, a null `in` is no failure, so a `use` for the whole document must
        // not touch its section argument.
        if (section != nullptr && in == nullptr) return;
        outcome = found;
        status = use(*doc, in);
    });
    switch (outcome) {
    case no_document: return from.no_document();
    case no_section: return Missing(PELKO_CAUSE_MISSING_SECTION, {from.file, section});
    default: return status;
    }
}

// Runs a read, turning a failure to allocate into its status.
template <typename Read>
pelko_status Guarded(const char* file, Read read) {
    try {
        return read();
    } catch (...) {  // only std::bad_alloc is thrown below
        return NoMemory(file);
    }
}

// Passes ownership of `made` to the caller. On failure the caller's pointer is left as it was.
pelko_status Listed(const char* file, pelko_list* made, pelko_list** list) {
    if (made == nullptr) return NoMemory(file);
    *list = made;
    return PELKO_OK;
}

}  // namespace

pelko_status PlaceValue(std::string_view value, const Place& place, char* buffer, size_t size, size_t* length) {
    // Set before anything can fail, so a caller with a short buffer learns the length. It does not
    // count the NUL: the buffer needs one byte more.
    if (length) *length = value.size();
    // `buffer` may be null here, so not even a NUL is written.
    if (size == 0) return value.empty() ? PELKO_OK : TooSmall(place, value.size());
    // One byte is kept for the NUL. "abcdef" in 4 bytes gives "abc", a length of 6 and the
    // too-small status; "abc" fits exactly.
    const size_t placed = std::min(value.size(), size - 1);
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (placed) std::memcpy(buffer, value.data(), placed);
    buffer[placed] = '\0';
    return placed == value.size() ? PELKO_OK : TooSmall(place, value.size());
}

pelko_status CopyValue(std::string_view value, const char* file, char** copy, size_t* length) {
    // The extra byte holds the NUL and also keeps the request above zero for an empty value.
    auto* made = static_cast<char*>(std::malloc(value.size() + 1));
    if (made == nullptr) return NoMemory(file);
    if (!value.empty()) std::memcpy(made, value.data(), value.size());
    made[value.size()] = '\0';
    *copy = made;
    if (length) *length = value.size();
    return PELKO_OK;
}

pelko_status IntValue(std::string_view value, const Place& place, int64_t* integer) {
    // ParseInt stores its result as its last step, so `integer` is unchanged when the text is bad.
    const pelko_cause cause = ParseInt(value, integer);
    return cause == PELKO_CAUSE_NONE ? PELKO_OK : BadValue(cause, place);
}

pelko_status BoolValue(std::string_view value, const Place& place, bool* boolean) {
    const pelko_cause cause = ParseBool(value, boolean);
    return cause == PELKO_CAUSE_NONE ? PELKO_OK : BadValue(cause, place);
}

pelko_status Get(const From& from, const char* section, const char* entry, char* buffer, size_t size, size_t* length) {
    // A null buffer with size 0 is allowed and serves to ask for the length: a value that is not
    // empty then gives the too-small status with `length` set.
    if (buffer == nullptr && size > 0) return Invalid(from.file, "a buffer of no bytes needs no pointer, others do");
    return Guarded(from.file, [&] {
        return WithValue(from, section, entry, [&](std::string_view value) {
            return PlaceValue(value, {from.file, section, entry}, buffer, size, length);
        });
    });
}

pelko_status GetAlloc(const From& from, const char* section, const char* entry, char** value, size_t* length) {
    // Refused before the lookup, as CopyValue writes through the pointer without a test.
    if (value == nullptr) return Invalid(from.file, "no place for the value");
    return Guarded(from.file, [&] {
        return WithValue(from, section, entry,
                         [&](std::string_view text) { return CopyValue(text, from.file, value, length); });
    });
}

pelko_status GetInt(const From& from, const char* section, const char* entry, int64_t* value) {
    if (value == nullptr) return Invalid(from.file, "no place for the value");
    return Guarded(from.file, [&] {
        return WithValue(from, section, entry, [&](std::string_view text) {
            return IntValue(text, {from.file, section, entry}, value);
        });
    });
}

pelko_status GetBool(const From& from, const char* section, const char* entry, bool* value) {
    if (value == nullptr) return Invalid(from.file, "no place for the value");
    return Guarded(from.file, [&] {
        return WithValue(from, section, entry, [&](std::string_view text) {
            return BoolValue(text, {from.file, section, entry}, value);
        });
    });
}

namespace {

// The list of every section of the document; nullptr when memory runs out.
pelko_list* SectionList(const ini::Document& doc, size_t* bytes = nullptr) {
    // Only names are listed, so the list has no values. `bytes` receives the size of the block,
    // which CopyList needs later.
    return MakeList(ini::SectionNames(doc, ini::EmptyName::kept), nullptr, nullptr, bytes);
}

// The slot of the cache in which a file's section list is kept.
constexpr unsigned kSectionListSlot = 0;

// A list kept beside a file's copy, with the size of its block.
struct KeptList {
    // The list is a malloc block, so it is released with free and not with delete.
    std::unique_ptr<pelko_list, void (*)(void*)> list{nullptr, std::free};
    size_t bytes = 0;
};

}  // namespace

pelko_status Sections(const From& from, pelko_list** list) {
    if (list == nullptr) return Invalid(from.file, "no place for the list");
    return Guarded(from.file, [&] {
        // The null section asks for the document alone; the callback ignores its second argument.
        return WithSection(from, nullptr, [&](const ini::Document& doc, const ini::Section*) {
            return Listed(from.file, SectionList(doc), list);
        });
    });
}

pelko_status FileSections(const char* file, pelko_list** list) {
    if (list == nullptr) return Invalid(file, "no place for the list");
    return Guarded(file, [&] {
        bool no_document = false;
        // The names of a large file lie all over it: the list is made once
        // for its content and copied whole at each call.
        store::cache::KeptView kept = store::cache::ReadDerived(
            file, kSectionListSlot, [&](const ini::Document* doc, size_t* bytes) -> store::cache::KeptView {
                if (doc == nullptr) {
                    // Noted outside the builder, as its null result carries no reason.
                    no_document = true;
                    return nullptr;
                }
                auto made = std::make_shared<KeptList>();
                made->list.reset(SectionList(*doc, &made->bytes));
                // Thrown so that Guarded reports lack of memory. Returning nullptr would be
                // reported as an unreadable file.
                if (!made->list) throw std::bad_alloc();
                *bytes = sizeof(KeptList) + made->bytes;
                return made;
            });
        if (no_document || !kept) return Unreadable(file);
        // The cast relies on this slot being filled with a KeptList, as the builder above does.
        const auto& made = *static_cast<const KeptList*>(kept.get());
        // `kept` holds the shared list while it is copied. The caller gets a block of its own and
        // can free it without harming the kept one.
        return Listed(file, CopyList(*made.list, made.bytes), list);
    });
}

pelko_status Entries(const From& from, const char* section, bool with_values, pelko_list** list) {
    if (list == nullptr) return Invalid(from.file, "no place for the list");
    // Without this test a null section would pass WithSection, and `*in` below would go through a
    // null pointer.
    if (section == nullptr) return Invalid(from.file, "a section name is needed");
    return Guarded(from.file, [&] {
        return WithSection(from, section, [&](const ini::Document&, const ini::Section* in) {
            const std::vector<ini::Entry> entries = ini::ListEntries(*in);
            std::vector<std::string_view> names, values;
            names.reserve(entries.size());
            if (with_values) values.reserve(entries.size());
            for (const ini::Entry& entry : entries) {
                names.push_back(ini::EntryName(*in, entry));
                if (with_values) values.push_back(ini::Unquote(ini::EntryValue(*in, entry)));
            }
            // A section without entries gives a list with a count of 0 and PELKO_OK.
            return Listed(from.file, MakeList(names, with_values ? &values : nullptr), list);
        });
    });
}

pelko_status GetAll(const From& from, const char* section, const char* entry, pelko_list** list) {
    if (list == nullptr) return Invalid(from.file, "no place for the list");
    if (section == nullptr || entry == nullptr) return Invalid(from.file, "a section and an entry name are needed");
    return Guarded(from.file, [&] {
        return WithSection(from, section, [&](const ini::Document&, const ini::Section* in) {
            std::vector<std::string_view> names, values;
            for (const ini::Entry& at : ini::ListEntries(*in)) {
                // The asked name is trimmed before the comparison. The list then shows each name
                // as the document has it.
                if (!ini::SameName(ini::EntryName(*in, at), ini::Trim(entry))) continue;
                names.push_back(ini::EntryName(*in, at));
                values.push_back(ini::Unquote(ini::EntryValue(*in, at)));
            }
            // An empty result is an error here, unlike in Entries and Match.
            if (names.empty()) return Missing(PELKO_CAUSE_MISSING_ENTRY, {from.file, section, entry});
            return Listed(from.file, MakeList(names, &values), list);
        });
    });
}

pelko_status Match(const From& from, const char* pattern, pelko_list** list) {
    if (list == nullptr) return Invalid(from.file, "no place for the list");
    Pattern compiled;
    // Compiled before the source is called, so a bad pattern is reported even if the file cannot
    // be read.
    if (pelko_status status = Compile(from.file, pattern, &compiled)) return status;
    return Guarded(from.file, [&] {
        return WithSection(from, nullptr, [&](const ini::Document& doc, const ini::Section*) {
            std::vector<std::string> full;
            std::vector<std::string_view> values;
            for (uint32_t i = 0; i < doc.sections.size(); ++i) {
                if (ini::Removed(doc, i)) continue;
                const ini::Section section = ini::SectionAt(doc, i);
                for (const ini::Entry& at : ini::ListEntries(section)) {
                    // Entry port of section net is matched as "net.port", so a pattern can select
                    // by section, by entry or both.
                    std::string name =
                        std::string(ini::SectionName(section)) + "." + std::string(ini::EntryName(section, at));
                    if (!compiled.Matches(name)) continue;
                    full.push_back(std::move(name));
                    values.push_back(ini::Unquote(ini::EntryValue(section, at)));
                }
            }
            // The views are taken only after the loop, because `full` may move its strings as it
            // grows, and a view of a moved short string would dangle.
            const std::vector<std::string_view> names(full.begin(), full.end());
            return Listed(from.file, MakeList(names, &values), list);
        });
    });
}

}  // namespace api
