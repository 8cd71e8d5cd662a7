// Dialects by name and by file name, and the handles of files in one.
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "api/dialect_choice.h"
#include "api/dialects.h"
#include "api/errors.h"
#include "api/values.h"
#include "store/dialect/dialect.h"

namespace api {
namespace {

// The dialects of this build, profile first; profile is served by the
// store's own profile engine.
std::vector<Dialect> Built() {
    std::vector<Dialect> built{Dialect{}};
    // The profile entry already stands first, so the engine's own is skipped to keep it from being
    // listed twice. Only the pointer to each name is kept: the names must end in a null character
    // and outlive the list.
    for (const store::dialect::Dialect* rules : store::dialect::All())
        if (rules->name != "profile") built.push_back(Dialect{rules->name.data(), rules});
    return built;
}

const Dialect* Find(std::string_view name) {
    // Built on the first call and not changed afterwards, so the pointers handed out stay valid.
    static const std::vector<Dialect> built = Built();
    for (const Dialect& dialect : built)
        if (name == dialect.name) return &dialect;
    return nullptr;
}

// The table's choice for `path`, with profile and a reason that says so
// for a dialect this build does not have.
Choice Chosen(const char* path) {
    Choice choice = ChooseByName(path);
    // The reason is extended before the dialect is replaced, because it names the one that is
    // lacking: `the name ends in ".cnf"; mysql is not in this build, so profile`.
    if (!Find(choice.dialect)) {
        choice.reason += "; " + std::string(choice.dialect) + " is not in this build, so profile";
        choice.dialect = "profile";
    }
    return choice;
}

}  // namespace

pelko_status ResolveDialect(const char* path, const char* requested, Dialect* dialect) {
    const std::string_view name = requested == nullptr ? "auto" : requested;
    // The Choice is a temporary, but its dialect points to a string literal, so the view outlasts
    // it. For "auto" the path must not be NULL, as it is turned into a string_view.
    const Dialect* found = Find(name == "auto" ? std::string_view(Chosen(path).dialect) : name);
    if (found == nullptr)
        return Record(PELKO_INVALID_ARGUMENT, PELKO_CAUSE_INVALID_ARGUMENT, path,
                      "no dialect \"" + Shown(name) + "\" in this build", PELKO_RULE_NO_DIALECT);
    *dialect = *found;
    return PELKO_OK;
}

}  // namespace api

extern "C" {

// *list is set only once the list is complete; no exception may cross into C, so a failed
// allocation becomes a status.
pelko_status pelko_dialects(pelko_list** list) {
    if (list == nullptr) return api::Invalid("", "no place for the list");
    try {
        std::vector<std::string_view> names;
        for (const api::Dialect& dialect : api::Built()) names.push_back(dialect.name);
        pelko_list* made = api::MakeList(names, nullptr);
        if (made == nullptr) return api::NoMemory("");
        *list = made;
        return PELKO_OK;
    } catch (...) {  // std::bad_alloc
        return api::NoMemory("");
    }
}

pelko_status pelko_dialect_for(const char* path, const char** name, const char** reason) {
    if (path == nullptr || name == nullptr) return api::Invalid("", "no path or no place for the name");
    // Keeps the reason alive after the return: the caller frees nothing, but the next successful
    // call on the same thread replaces the text.
    thread_local std::string why;
    try {
        api::Choice choice = api::Chosen(path);
        why = std::move(choice.reason);
        *name = choice.dialect;
    } catch (...) {  // std::bad_alloc
        return api::NoMemory(path);
    }
    if (reason) *reason = why.c_str();
    return PELKO_OK;
}

// The dialect is settled once, here, and stored in the handle, so a later change of the file's
// name does not alter it. On failure *file is left untouched.
pelko_status pelko_file_open(const char* path, const char* dialect, pelko_file** file) {
    if (path == nullptr || file == nullptr) return api::Invalid("", "no path or no place for the file");
    try {
        api::Dialect resolved;
        if (pelko_status status = api::ResolveDialect(path, dialect, &resolved)) return status;
        *file = new pelko_file{path, resolved};
        return PELKO_OK;
    } catch (...) {  // std::bad_alloc
        return api::NoMemory(path);
    }
}

void pelko_file_close(pelko_file* file) { delete file; }

const char* pelko_file_dialect(const pelko_file* file) { return file ? file->dialect.name : nullptr; }

// The text belongs to the handle and is gone after pelko_file_close.
const char* pelko_file_path(const pelko_file* file) { return file ? file->path.c_str() : nullptr; }

}  // extern "C"
