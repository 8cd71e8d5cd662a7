// The pelko_ functions on a file: reads through the store's cache, each
// write one commit.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "api/changes.h"
#include "api/dialect_io.h"
#include "api/dialects.h"
#include "api/errors.h"
#include "api/values.h"
#include "api/reads.h"
#include "api/writes.h"
#include "pelko_store.h"
#include "store/file_commit.h"
#include "store/ini_lookup.h"
#include "store/names.h"

namespace {

namespace ini = store::ini;

// Runs `read` with the reads of the file through the cache.
template <typename Read>
pelko_status FromFile(const char* file, Read read) {
    // The test relies on PELKO_OK being zero: any other status is returned at once and `read` is
    // never run.
    if (pelko_status status = api::CheckFile(file)) return status;
    // Both lambdas are named locals that live until `read` has returned, so what From holds of
    // them stays usable for the whole read.
    auto source = [file](const char* section, store::cache::Reader reader) {
        store::cache::Read(file, section, reader);
    };
    // The reads call this only after the source has handed over no document, so the status of an
    // unreadable file is worked out on that path alone.
    auto no_document = [file] { return api::Unreadable(file); };
    return read(api::From{file, source, no_document});
}

// A write of the file: its checks, then one commit.
pelko_status Write(const char* file, const api::Request& request) {
    // Both checks come before the commit, so a refused file or request never reaches api::Commit.
    if (pelko_status status = api::CheckFile(file)) return status;
    if (pelko_status status = api::Check(file, request)) return status;
    // Two results are kept apart: `committed` says how the commit went, `status` what Apply found
    // in the document. A failed commit is reported first, and `status` counts only once the commit
    // has succeeded.
    pelko_status status = PELKO_OK;
    bool found_file = false;
    const pelko_status committed = api::Commit(file, api::Creates(request), [&](ini::Document& doc) {
        // Set only when Commit calls back with a document. If Commit succeeds without calling,
        // `status` is still PELKO_OK.
        found_file = true;
        return api::Apply(file, request, doc, &status);
    });
    if (committed != PELKO_OK) return committed;
    // A rename needs something to rename, so a commit that never called back becomes a missing
    // file here. Any other kind of write returns PELKO_OK in that case, as there `status` was not
    // touched.
    const bool renames = request.kind == api::Kind::rename_section || request.kind == api::Kind::rename_entry;
    if (renames && !found_file) return api::Missing(PELKO_CAUSE_MISSING_FILE, {file});
    return status;
}

// A call on a file handle: the profile engine's function of the path for
// profile, else the dialect engine's (`in_dialect`).
template <typename Profile, typename InDialect>
pelko_status OnFile(const pelko_file* file, Profile profile, InDialect in_dialect) {
    // Tested before anything else because the next line reads through the handle. The file name is
    // empty, as no path is known without a handle.
    if (file == nullptr) return api::Invalid("", "no file");
    // A handle with no rules is a profile file. The path is borrowed from the handle, which must
    // outlive the call.
    if (file->dialect.rules == nullptr) return profile(file->path.c_str());
    return in_dialect(*file);
}

namespace dio = api::dialect;

// The reads of a file in a dialect, from its view as it is now.
template <typename Read>
pelko_status DialectRead(const pelko_file& file, Read read) {
    // The pointer belongs to the handle's string, so the handle must stay alive and unchanged
    // until the read is over.
    const char* path = file.path.c_str();
    // Each call of the source goes to ReadFile with the handle's own rules. References are enough
    // in the capture, as `read` ends before this function does.
    auto source = [&](const char* section, dio::Reader reader) {
        return dio::ReadFile(path, *file.dialect.rules, section, reader);
    };
    return read(dio::From{path, source, *file.dialect.rules});
}

// A write of a file in a dialect.
auto DialectWrite(const api::Request& request) {
    // The request is captured by value, so the function returned does not depend on the braced
    // temporary the callers pass. It is built before OnFile looks at the handle; for a null or
    // profile handle it is simply not called.
    return
        [request](const pelko_file& file) { return dio::WriteFile(file.path.c_str(), *file.dialect.rules, request); };
}

// What `make` gives for `in`, and a NUL, into the caller's `size` bytes at
// `out`; PELKO_TOO_SMALL leaves `out` unchanged.  `what` names the result.
template <typename Make>
pelko_status MadeText(const char* in, char* out, size_t size, const char* what, Make make) {
    // A size of 0 is not refused here; the size test below answers it with PELKO_TOO_SMALL.
    if (!in || !out) return api::Invalid("", std::string("no input or no buffer for ") + what);
    std::string made;
    // The text is made in full before `out` is touched, so running out of memory here leaves the
    // caller's buffer as it was.
    try {
        made = make(in);
    } catch (const std::bad_alloc&) {
        return api::NoMemory("");
    }
    // The NUL needs a byte too, hence >= and not >. A result of 5 bytes in a buffer of 5 is too
    // small and the message asks for 6; with a size of 0 even an empty result does not fit.
    if (made.size() >= size)
        return api::Record(PELKO_TOO_SMALL, PELKO_CAUSE_BUFFER_TOO_SMALL, "",
                           std::string(what) + " needs " + std::to_string(made.size() + 1) + " bytes");
    // One byte more than the size, so that the NUL is copied along with the text.
    std::memcpy(out, made.c_str(), made.size() + 1);
    return PELKO_OK;
}

}  // namespace

extern "C" {

pelko_status pelko_set_lock_wait(int64_t milliseconds) {
    // Zero is accepted. A negative wait is refused before SetLockWait is called, so the setting is
    // not changed.
    if (milliseconds < 0) return api::Invalid("", "a lock wait cannot be negative");
    api::SetLockWait(std::chrono::milliseconds(milliseconds));
    return PELKO_OK;
}

// Null pointers, a short buffer and lack of memory are all answered by MadeText; NameKey supplies
// only the text.
pelko_status pelko_name_key(const char* name, char* key, size_t size) {
    return MadeText(name, key, size, "the key of a name", store::ini::NameKey);
}

pelko_status pelko_parse_bool(const char* text, bool* value) {
    if (!text || !value) return api::Invalid("", "no text or no place for the boolean");
    // ParseBool writes `value` only when it knows the word, so on failure the caller's boolean
    // keeps what it had.
    if (api::ParseBool(text, value) != PELKO_CAUSE_NONE)
        return api::Record(PELKO_BAD_VALUE, PELKO_CAUSE_NOT_BOOLEAN, "",
                           "\"" + api::Shown(text) + "\" is not a boolean");
    return PELKO_OK;
}

// Follows the same buffer rules as pelko_name_key, with QuoteForRead making the text.
pelko_status pelko_value_text(const char* value, char* text, size_t size) {
    return MadeText(value, text, size, "the text of a value", store::ini::QuoteForRead);
}

pelko_status pelko_shown_text(const char* bytes, char* text, size_t size) {
    // The input is a C string that turns into a string_view, so it ends at its first NUL. The
    // lambda passes the full length as Shown's second argument.
    return MadeText(bytes, text, size, "the shown text", [](std::string_view b) { return api::Shown(b, b.size()); });
}

pelko_status pelko_get(const char* file, const char* section, const char* entry, char* buffer, size_t size,
                       size_t* length) {
    // The lambda may capture by reference because FromFile runs it before returning. The same
    // holds for the other reads below.
    return FromFile(file, [&](const api::From& from) { return api::Get(from, section, entry, buffer, size, length); });
}

// The string comes from malloc in CopyValue and belongs to the caller, who releases it with
// pelko_free. On failure `value` is not written.
pelko_status pelko_get_alloc(const char* file, const char* section, const char* entry, char** value, size_t* length) {
    return FromFile(file, [&](const api::From& from) { return api::GetAlloc(from, section, entry, value, length); });
}

// `value` is written only on success, so a default put there beforehand survives a missing entry
// or a bad number.
pelko_status pelko_get_int(const char* file, const char* section, const char* entry, int64_t* value) {
    return FromFile(file, [&](const api::From& from) { return api::GetInt(from, section, entry, value); });
}

pelko_status pelko_get_bool(const char* file, const char* section, const char* entry, bool* value) {
    return FromFile(file, [&](const api::From& from) { return api::GetBool(from, section, entry, value); });
}

// Matches the malloc in CopyValue. A null pointer is accepted, as free ignores it.
void pelko_free(void* pointer) { std::free(pointer); }

// Does not go through FromFile: FileSections asks the cache for a kept list, so the file check has
// to be made here.
pelko_status pelko_sections(const char* file, pelko_list** list) {
    if (pelko_status status = api::CheckFile(file)) return status;
    return api::FileSections(file, list);
}

pelko_status pelko_entries(const char* file, const char* section, pelko_list** list) {
    // `false` leaves out the values, and the list's `values` pointer is then null;
    // pelko_entry_values passes `true`.
    return FromFile(file, [&](const api::From& from) { return api::Entries(from, section, false, list); });
}

pelko_status pelko_entry_values(const char* file, const char* section, pelko_list** list) {
    return FromFile(file, [&](const api::From& from) { return api::Entries(from, section, true, list); });
}

// One free is enough for a list of MakeList or CopyList, since its header, pointers and text share
// one block. Its strings must not be freed one by one or used afterwards.
void pelko_list_free(pelko_list* list) { std::free(list); }

pelko_status pelko_set(const char* file, const char* section, const char* entry, const char* value) {
    return Write(file, {api::Kind::set, section, entry, value});
}

pelko_status pelko_set_int(const char* file, const char* section, const char* entry, int64_t value) {
    // The temporary string lives until the end of this statement, so its text is valid for the
    // whole of pelko_set.
    return pelko_set(file, section, entry, std::to_string(value).c_str());
}

pelko_status pelko_delete_entry(const char* file, const char* section, const char* entry) {
    return Write(file, {api::Kind::delete_entry, section, entry});
}

pelko_status pelko_delete_section(const char* file, const char* section) {
    return Write(file, {api::Kind::delete_section, section});
}

pelko_status pelko_clear_entry(const char* file, const char* section, const char* entry) {
    // Clearing an entry is a plain set to an empty value, so the checks, and whether a file is
    // created, are those of any set.
    return pelko_set(file, section, entry, "");
}

pelko_status pelko_clear_section(const char* file, const char* section) {
    // Unlike clearing an entry, this has a request kind of its own.
    return Write(file, {api::Kind::clear_section, section});
}

pelko_status pelko_rename_section(const char* file, const char* section, const char* new_name) {
    // The new name stands fourth in the request, where a set has its value. The entry before it is
    // null because the whole section is renamed.
    return Write(file, {api::Kind::rename_section, section, nullptr, new_name});
}

pelko_status pelko_rename_entry(const char* file, const char* section, const char* entry, const char* new_name) {
    // If the commit finds no file, Write reports it as missing; a delete would return PELKO_OK
    // there.
    return Write(file, {api::Kind::rename_entry, section, entry, new_name});
}

// Changes no entry and makes no request, so it calls store::commit directly instead of going
// through Write.
pelko_status pelko_flush(const char* file) {
    if (pelko_status status = api::CheckFile(file)) return status;
    try {
        // Flush answers with a boolean only; the reason for a failure is left to Unwritten.
        return store::commit::Flush(file) ? PELKO_OK : api::Unwritten(file);
    } catch (...) {  // std::bad_alloc
        return api::NoMemory(file);
    }
}

// The handle's functions.

pelko_status pelko_file_get(const pelko_file* f, const char* section, const char* entry, char* buffer, size_t size,
                            size_t* length) {
    // Exactly one of the two functions runs. The profile one calls the plain function of the path,
    // so a handle and a path give the same checks and results; the dialect one reads through
    // DialectRead. The other handle reads are built alike.
    return OnFile(
        f, [&](const char* path) { return pelko_get(path, section, entry, buffer, size, length); },
        [&](const pelko_file& in) {
            return DialectRead(
                in, [&](const dio::From& from) { return dio::Get(from, section, entry, buffer, size, length); });
        });
}

pelko_status pelko_file_get_alloc(const pelko_file* f, const char* section, const char* entry, char** value,
                                  size_t* length) {
    // For profile the string is the one pelko_get_alloc made, to be released the same way.
    return OnFile(
        f, [&](const char* path) { return pelko_get_alloc(path, section, entry, value, length); },
        [&](const pelko_file& in) {
            return DialectRead(
                in, [&](const dio::From& from) { return dio::GetAlloc(from, section, entry, value, length); });
        });
}

pelko_status pelko_file_get_int(const pelko_file* f, const char* section, const char* entry, int64_t* value) {
    return OnFile(
        f, [&](const char* path) { return pelko_get_int(path, section, entry, value); },
        [&](const pelko_file& in) {
            return DialectRead(in, [&](const dio::From& from) { return dio::GetInt(from, section, entry, value); });
        });
}

pelko_status pelko_file_get_bool(const pelko_file* f, const char* section, const char* entry, bool* value) {
    return OnFile(
        f, [&](const char* path) { return pelko_get_bool(path, section, entry, value); },
        [&](const pelko_file& in) {
            return DialectRead(in, [&](const dio::From& from) { return dio::GetBool(from, section, entry, value); });
        });
}

pelko_status pelko_file_sections(const pelko_file* f, pelko_list** list) {
    // For profile this returns a copy of the section list kept in the cache; a dialect file is
    // read through ReadFile at each call.
    return OnFile(
        f, [&](const char* path) { return pelko_sections(path, list); },
        [&](const pelko_file& in) {
            return DialectRead(in, [&](const dio::From& from) { return dio::Sections(from, list); });
        });
}

pelko_status pelko_file_entries(const pelko_file* f, const char* section, pelko_list** list) {
    return OnFile(
        f, [&](const char* path) { return pelko_entries(path, section, list); },
        [&](const pelko_file& in) {
            return DialectRead(in, [&](const dio::From& from) { return dio::Entries(from, section, false, list); });
        });
}

pelko_status pelko_file_entry_values(const pelko_file* f, const char* section, pelko_list** list) {
    return OnFile(
        f, [&](const char* path) { return pelko_entry_values(path, section, list); },
        [&](const pelko_file& in) {
            return DialectRead(in, [&](const dio::From& from) { return dio::Entries(from, section, true, list); });
        });
}

pelko_status pelko_file_get_all(const pelko_file* f, const char* section, const char* entry, pelko_list** list) {
    return OnFile(
        f,
        [&](const char* path) {
            // There is no function of a path for this read, so the profile side goes to FromFile
            // itself and gets the file check there.
            return FromFile(path, [&](const api::From& from) { return api::GetAll(from, section, entry, list); });
        },
        [&](const pelko_file& in) {
            return DialectRead(in, [&](const dio::From& from) { return dio::GetAll(from, section, entry, list); });
        });
}

pelko_status pelko_file_get_localized(const pelko_file* f, const char* section, const char* entry, const char* locale,
                                      char** value, size_t* length) {
    return OnFile(
        f,
        [&](const char* path) {
            // A null or empty locale asks for the plain value, which profile can give. A locale
            // such as "de" is refused, not quietly answered with the plain value.
            if (locale != nullptr && *locale != '\0')
                return api::NotInDialect(path, "profile has no localized entries");
            return pelko_get_alloc(path, section, entry, value, length);
        },
        [&](const pelko_file& in) {
            return DialectRead(in, [&](const dio::From& from) {
                return dio::GetLocalized(from, section, entry, locale, value, length);
            });
        });
}

pelko_status pelko_file_get_list(const pelko_file* f, const char* section, const char* entry, const char* locale,
                                 pelko_list** list) {
    return OnFile(
        f, [&](const char* path) { return api::NotInDialect(path, "profile has no list values"); },
        [&](const pelko_file& in) {
            return DialectRead(in,
                               [&](const dio::From& from) { return dio::GetList(from, section, entry, locale, list); });
        });
}

pelko_status pelko_file_match(const pelko_file* f, const char* pattern, pelko_list** list) {
    return OnFile(
        f,
        [&](const char* path) {
            // As with pelko_file_get_all, no function of a path exists, so the check of the file
            // comes from FromFile.
            return FromFile(path, [&](const api::From& from) { return api::Match(from, pattern, list); });
        },
        [&](const pelko_file& in) {
            return DialectRead(in, [&](const dio::From& from) { return dio::Match(from, pattern, list); });
        });
}

pelko_status pelko_file_set(const pelko_file* f, const char* section, const char* entry, const char* value) {
    // The request is written twice, once inside pelko_set and once for the dialect; a change to
    // one engine's request has to be made in the other as well.
    return OnFile(
        f, [&](const char* path) { return pelko_set(path, section, entry, value); },
        DialectWrite({api::Kind::set, section, entry, value}));
}

pelko_status pelko_file_set_int(const pelko_file* f, const char* section, const char* entry, int64_t value) {
    // The number is turned into text before the engine is chosen, so both engines store the same
    // digits.
    return pelko_file_set(f, section, entry, std::to_string(value).c_str());
}

pelko_status pelko_file_add(const pelko_file* f, const char* section, const char* entry, const char* value) {
    return OnFile(
        f,
        [&](const char* path) {
            // Adding is offered on handles only, so the profile side hands its request straight to
            // Write.
            return Write(path, {api::Kind::add, section, entry, value});
        },
        DialectWrite({api::Kind::add, section, entry, value}));
}

pelko_status pelko_file_delete_entry(const pelko_file* f, const char* section, const char* entry) {
    // This and pelko_file_delete_entry_all differ only in the request's kind.
    return OnFile(
        f, [&](const char* path) { return pelko_delete_entry(path, section, entry); },
        DialectWrite({api::Kind::delete_entry, section, entry}));
}

pelko_status pelko_file_delete_entry_all(const pelko_file* f, const char* section, const char* entry) {
    return OnFile(
        f,
        [&](const char* path) {
            // Called directly because pelko_delete_entry always sends the other kind.
            return Write(path, {api::Kind::delete_all, section, entry});
        },
        DialectWrite({api::Kind::delete_all, section, entry}));
}

pelko_status pelko_file_delete_section(const pelko_file* f, const char* section) {
    return OnFile(
        f, [&](const char* path) { return pelko_delete_section(path, section); },
        DialectWrite({api::Kind::delete_section, section}));
}

pelko_status pelko_file_clear_entry(const pelko_file* f, const char* section, const char* entry) {
    // Goes through the set of the handle, so in either engine a cleared entry is one set to an
    // empty value.
    return pelko_file_set(f, section, entry, "");
}

pelko_status pelko_file_clear_section(const pelko_file* f, const char* section) {
    return OnFile(
        f, [&](const char* path) { return pelko_clear_section(path, section); },
        DialectWrite({api::Kind::clear_section, section}));
}

pelko_status pelko_file_rename_section(const pelko_file* f, const char* section, const char* new_name) {
    // Write's test for a missing file covers the profile side only. For a dialect the status is
    // whatever WriteFile returns.
    return OnFile(
        f, [&](const char* path) { return pelko_rename_section(path, section, new_name); },
        DialectWrite({api::Kind::rename_section, section, nullptr, new_name}));
}

pelko_status pelko_file_rename_entry(const pelko_file* f, const char* section, const char* entry,
                                     const char* new_name) {
    return OnFile(
        f, [&](const char* path) { return pelko_rename_entry(path, section, entry, new_name); },
        DialectWrite({api::Kind::rename_entry, section, entry, new_name}));
}

}  // extern "C"
