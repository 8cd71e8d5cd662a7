// dialect_probe: reads or edits one file by a dialect's rules, linking the
// store directly; for tests that compare the store with other programs.
// Built in the build tree only (tests/dialect_probe), never installed.
//
// Usage: dialect_probe DIALECT FILE COMMAND [ARGS...]
//
//   dump                          the view as JSON (below)
//   get SECTION NAME              the value a plain read gives: a JSON string,
//                                 or null for a name without a value
//   get-all SECTION NAME          every value of the entry: a JSON array
//   get-locale SECTION NAME LOCALE  a localized entry's value for LOCALE
//                                 (desktop: Name for de_DE), as get
//   get-list SECTION NAME         the value read as a list (desktop's ;)
//   match REGEX                   [[full key, value|null], ...] for the keys the
//                                 POSIX extended REGEX matches (git --get-regexp)
//   set SECTION NAME VALUE        edits, committed to FILE
//   set-bare SECTION NAME         (a name without a value)
//   add SECTION NAME VALUE
//   delete SECTION NAME
//   delete-all SECTION NAME
//   delete-section SECTION
//   rename-section SECTION NEW
//   rename-entry SECTION NAME NEW
//   clear SECTION NAME
//   clear-section SECTION
//
// dump prints
//   {"sections": [{"name": S, "entries": [[name, value|null, file], ...],
//                  "items": [[name, value|null], ...]}, ...],
//    "default": [[name, value|null, file], ...]      (dialects with one)
//    "assignments": [[section, name, value|null], ...],
//    "problems": [[file, line, what], ...]}
// where "entries" are a section's own assignments in file order across its
// occurrences (repeats and included files too), "items" the values its
// owner reads (one per name, the default section's added), and
// "assignments" every assignment in reading order, includes expanded.
//
// Exit status: 0 done (or nothing to change), 1 not found, 2 usage or a
// failed read or write, 3 refused (the rule on stderr).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "store/dialect/dialect.h"
#include "store/dialect/document.h"
#include "store/dialect/edit.h"
#include "store/dialect/files.h"

using namespace store::dialect;

namespace {

std::string Json(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonOrNull(const std::optional<std::string>& value) {
    return value ? Json(std::string_view(*value)) : "null";
}

std::string EntriesJson(const View& view, const Section& s) {
    std::string out = "[";
    for (size_t i = 0; i < s.assignments.size(); ++i) {
        const Assignment& a = view.assignments[s.assignments[i]];
        out += (i ? ", [" : "[") + Json(ListedName(view, a)) + ", " + JsonOrNull(OwnValue(view, a)) + ", " +
               Json(view.sources[a.source].path) + "]";
    }
    return out + "]";
}

std::string Dump(const View& view) {
    std::string out = "{\"sections\": [";
    bool first = true;
    for (const std::string& name : SectionNames(view)) {
        const Section* s = FindSection(view, name);
        if (!s) continue;
        out += first ? "" : ", ";
        first = false;
        out += "{\"name\": " + Json(name) + ", \"entries\": " + EntriesJson(view, *s) + ", \"items\": [";
        std::vector<Item> items = Items(view, name);
        for (size_t i = 0; i < items.size(); ++i)
            out += (i ? ", [" : "[") + Json(items[i].name) + ", " + JsonOrNull(items[i].value) + "]";
        out += "]}";
    }
    out += "]";
    if (const Section* d = DefaultSection(view)) out += ", \"default\": " + EntriesJson(view, *d);
    out += ", \"assignments\": [";
    first = true;
    for (const Assignment& a : view.assignments) {
        if (a.section == kNone) continue;
        out += first ? "[" : ", [";
        first = false;
        out += Json(view.sections[a.section].name) + ", " + Json(ListedName(view, a)) + ", " +
               JsonOrNull(OwnValue(view, a)) + "]";
    }
    out += "], \"problems\": [";
    for (size_t i = 0; i < view.problems.size(); ++i) {
        const Problem& p = view.problems[i];
        out += (i ? ", [" : "[") + Json(view.sources[p.source].path) + ", " + std::to_string(p.line) + ", " +
               Json(p.what) + "]";
    }
    return out + "]}";
}

int Usage() {
    std::cerr << "usage: dialect_probe DIALECT FILE COMMAND [ARGS...] (see the source's first lines)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const Dialect* dialect = Find(argv[1]);
    if (!dialect) {
        std::cerr << "dialect_probe: no dialect " << argv[1] << "\n";
        return 2;
    }
    const char* file = argv[2];
    std::string command = argv[3];
    std::vector<std::string> args(argv + 4, argv + argc);
    auto need = [&](size_t n) { return args.size() == n; };

    if (command == "dump" || command == "get" || command == "get-all" || command == "match" ||
        command == "get-locale" || command == "get-list") {
        if (command == "dump"         ? !need(0)
            : command == "match"      ? !need(1)
            : command == "get-locale" ? !need(3)
                                      : !need(2))
            return Usage();
        int status = 0;
        ReadStatus read = Read(file, *dialect, [&](const View& view) {
            if (command == "dump") {
                std::cout << Dump(view) << "\n";
            } else if (command == "get-locale") {
                auto value = GetLocalized(view, args[0], args[1], args[2]);
                if (!value)
                    status = 1;
                else
                    std::cout << JsonOrNull(*value) << "\n";
            } else if (command == "get-list") {
                auto items = GetList(view, args[0], args[1]);
                if (!items) status = 1;
                std::cout << "[";
                for (size_t i = 0; items && i < items->size(); ++i) std::cout << (i ? ", " : "") << Json((*items)[i]);
                std::cout << "]\n";
            } else if (command == "get") {
                auto value = Get(view, args[0], args[1]);
                if (!value)
                    status = 1;
                else
                    std::cout << JsonOrNull(*value) << "\n";
            } else {
                bool bad = false;
                std::vector<uint32_t> found =
                    command == "get-all" ? GetAll(view, args[0], args[1]) : Match(view, args[0], &bad);
                if (bad) status = 2;
                if (found.empty() && !bad) status = 1;
                std::cout << "[";
                for (size_t i = 0; i < found.size(); ++i) {
                    const Assignment& a = view.assignments[found[i]];
                    std::cout << (i ? ", " : "");
                    if (command == "match")
                        std::cout << "[" << Json(FullKey(view, a)) << ", " << JsonOrNull(OwnValue(view, a)) << "]";
                    else
                        std::cout << JsonOrNull(OwnValue(view, a));
                }
                std::cout << "]\n";
            }
        });
        if (read == ReadStatus::unreadable) {
            std::cerr << "dialect_probe: cannot read " << file << "\n";
            return 2;
        }
        return status;
    }

    // Edits of the file's parts, as the faces make them.
    auto edit = [&](const Parts& view) -> Outcome {
        if (command == "set" && need(3)) return Set(view, args[0], args[1], args[2]);
        if (command == "set-bare" && need(2)) return Set(view, args[0], args[1], std::nullopt);
        if (command == "add" && need(3)) return Add(view, args[0], args[1], args[2]);
        if (command == "delete" && need(2)) return DeleteEntry(view, args[0], args[1]);
        if (command == "delete-all" && need(2)) return DeleteEntry(view, args[0], args[1], true);
        if (command == "delete-section" && need(1)) return DeleteSection(view, args[0]);
        if (command == "rename-section" && need(2)) return RenameSection(view, args[0], args[1]);
        if (command == "rename-entry" && need(3)) return RenameEntry(view, args[0], args[1], args[2]);
        if (command == "clear" && need(2)) return ClearEntry(view, args[0], args[1]);
        if (command == "clear-section" && need(1)) return ClearSection(view, args[0]);
        return {Outcome::refused, {}, "usage", {}, {}};
    };
    CommitResult result = CommitParts(file, *dialect, edit);
    switch (result.status) {
    case CommitStatus::unchanged:
    case CommitStatus::changed: return 0;
    case CommitStatus::not_found: return 1;
    case CommitStatus::refused:
        if (result.rule == "usage") return Usage();
        std::cerr << "dialect_probe: refused: " << result.rule << "\n";
        return 3;
    case CommitStatus::failed: break;
    }
    std::cerr << "dialect_probe: cannot write " << file << "\n";
    return 2;
}
