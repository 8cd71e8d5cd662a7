#include "failure.h"

#include <cstdio>
#include <cstring>

namespace pelko_tool {
namespace {

// A refusal in the store's own words: the part of its message after the
// quoted path, which names what was refused and the rule that applied (and
// for the section list the line).  The C API keeps the texts of the rules;
// the tool only frames them.
const char* RuleText(const pelko_error& e) {
    const char* at = std::strstr(e.message, "\": ");
    return at ? at + 3 : e.message;
}

std::string Cause(const pelko_error& e, bool writing) {
    switch (e.cause) {
    case PELKO_CAUSE_MISSING_FILE: return "no such file";
    case PELKO_CAUSE_MISSING_SECTION: return "no such section";
    case PELKO_CAUSE_MISSING_ENTRY: return "no such entry";
    case PELKO_CAUSE_NO_DIGITS: return "the value is not an integer";
    case PELKO_CAUSE_OUT_OF_RANGE: return "the value is out of the 64-bit range";
    case PELKO_CAUSE_NOT_BOOLEAN: return "the value is not a boolean (1/0, true/false, yes/no, on/off)";
    case PELKO_CAUSE_REFUSED_NAME:
    case PELKO_CAUSE_REFUSED_VALUE:
    case PELKO_CAUSE_REFUSED_FILE: return std::string(writing ? "cannot write: " : "cannot read: ") + RuleText(e);
    case PELKO_CAUSE_IO: {
        const char* verb = !writing ? "cannot read: " : e.step == PELKO_STEP_LOCK ? "cannot lock: " : "cannot write: ";
        return verb + std::string(e.error_number ? std::strerror(e.error_number) : e.message);
    }
    case PELKO_CAUSE_LOCK_TIMEOUT: return "cannot write: another writer held the file's lock too long";
    case PELKO_CAUSE_NO_MEMORY: return "out of memory";
    default: return e.message;
    }
}

}  // namespace

Failure StoreFailure(pelko_status status, std::string_view file, bool writing) {
    const pelko_error& e = *pelko_last_error();
    const int exit_status = status == PELKO_NOT_FOUND ? kExitNotFound : kExitFailed;
    return {exit_status, Shown(file) + ": " + Cause(e, writing)};
}

std::string Shown(std::string_view name) {
    // The store's own rule, so that the tool's words and the store's agree.
    std::string bytes(name);
    std::string text(4 * bytes.size() + 1, '\0');
    if (pelko_shown_text(bytes.c_str(), text.data(), text.size()) != PELKO_OK) return bytes;
    text.resize(std::strlen(text.c_str()));
    return text;
}

int Report(const Failure& failure) {
    std::fprintf(stderr, "pelko: %s\n", failure.message.c_str());
    return failure.exit_status;
}

}  // namespace pelko_tool
