// The dialect engine's parser and editor on any bytes, in every dialect:
// no crash, and the promises of an edit.  An input is a dialect pick, an
// edit pick, a value (its length first) and then the file's bytes.  The
// file is parsed (every range of the view inside the file, in order), then
// the edit applied to one of its entries or sections:
//   - setting an entry to the value it reads changes nothing (profile,
//     python, git);
//   - an edit that changes the file leaves a file that reads cleanly, and a
//     set or clear reads back as the value given;
//   - an edit of an existing entry changes only bytes between the first
//     and the last line of that entry's assignments (profile, python, git);
//   - the view an edit hands back is the view a parse of its bytes gives;
//   - where the file can be read in parts, every section's part answers
//     every query of it as the whole view does, and the edit made on the
//     parts gives the same result as on the whole view, with parts (or a
//     view) that answer as a parse of the new bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/dialect/dialect.h"
#include "store/dialect/document.h"
#include "store/dialect/edit.h"
#include "tests/support/dialect_views.h"

using namespace store::dialect;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Every range of the view lies in the named file, assignments in file order
// and apart.
void CheckRanges(const View& view, size_t size) {
    size_t last_end = 0;
    for (const Assignment& a : view.assignments) {
        if (a.source != 0) continue;
        Check(a.lines.begin <= a.lines.end && a.lines.end <= size);
        Check(a.lines.begin >= last_end);
        Check(a.name.begin >= a.lines.begin && a.name.end <= a.lines.end);
        Check(a.raw.begin <= a.raw.end && a.raw.end <= a.lines.end);
        last_end = a.lines.end;
    }
    for (const HeaderLine& h : view.headers)
        if (h.source == 0) Check(h.line.begin <= h.line.end && h.line.end <= size);
}

// Is `after` the text `before` with only bytes in [first, last) replaced?
bool ChangedOnlyIn(std::string_view before, std::string_view after, size_t first, size_t last) {
    const std::string_view head = before.substr(0, first), tail = before.substr(last);
    return after.size() >= head.size() + tail.size() && after.substr(0, head.size()) == head &&
           after.substr(after.size() - tail.size()) == tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const Dialect& d = *All()[data[0] % All().size()];
    const uint8_t op = data[1] % 8;
    const size_t value_size = std::min<size_t>(data[2] % 16, size - 3);
    const std::string value(reinterpret_cast<const char*>(data) + 3, value_size);
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 3 + value_size,
                                                     size - 3 - value_size);
    const View view = Parse(d, "f.ini", bytes);
    CheckRanges(view, bytes->size());
    for (bool includes : {false, true})
        if (std::unique_ptr<Parts> parts = Parts::Scan(d, "f.ini", bytes, includes))
            Check(testing::PartsDifference(*parts, view).empty());

    // The entry to edit: the first of the named file's in a section a face
    // can name (the value's first byte moves the pick).
    const Assignment* target = nullptr;
    size_t skip = value.empty() ? 0 : static_cast<unsigned char>(value[0]) % 8;
    for (const Assignment& a : view.assignments)
        if (a.source == 0 && a.section != kNone && a.section != view.global && skip-- == 0) target = &a;
    if (target == nullptr) return 0;
    const std::string section = view.sections[target->section].name;
    const std::string entry = ListedName(view, *target);
    if (FindSection(view, section) != &view.sections[target->section]) return 0;

    // In the dialects of one value or a plain list per name (a systemd or
    // php list is more than the value a plain read gives).
    const bool plain = &d == &kProfile || &d == &kPython || &d == &kGit;
    const std::optional<std::optional<std::string>> now = Get(view, section, entry);
    if (plain && now) {
        const Outcome same = Set(view, section, entry, *now ? std::optional<std::string_view>(**now) : std::nullopt);
        Check(same.kind == Outcome::unchanged);
    }

    // The edit, of the whole view or of the file's parts (op 7 renames the
    // section where the value's length is odd, else the entry).
    const bool renames_section = op == 7 && value.size() % 2 == 1;
    const auto edit = [&](const auto& file) {
        switch (op) {
        case 0: return Set(file, section, entry, value);
        case 1: return Add(file, section, entry, value);
        case 2: return DeleteEntry(file, section, entry);
        case 3: return DeleteEntry(file, section, entry, true);
        case 4: return ClearEntry(file, section, entry);
        case 5: return ClearSection(file, section);
        case 6: return DeleteSection(file, section);
        default:
            return renames_section ? RenameSection(file, section, value) : RenameEntry(file, section, entry, value);
        }
    };
    const Outcome out = edit(view);
    const View after =
        Parse(d, "f.ini", out.kind == Outcome::changed ? out.bytes : std::make_shared<const std::string>());
    // The same edit made on parts gives the same result, and the parts it
    // hands back answer as a whole parse of its bytes.
    for (bool includes : {false, true}) {
        std::unique_ptr<Parts> parts = Parts::Scan(d, "f.ini", bytes, includes);
        if (!parts) continue;
        const Outcome on_parts = edit(*parts);
        Check(on_parts.kind == out.kind && on_parts.rule == out.rule);
        if (out.kind != Outcome::changed) continue;
        Check(*on_parts.bytes == *out.bytes);
        Check(on_parts.parts ? testing::PartsDifference(*on_parts.parts, after).empty()
                             : on_parts.view && testing::ViewDifference(*on_parts.view, after).empty());
    }
    if (out.kind != Outcome::changed) return 0;
    CheckRanges(after, out.bytes->size());
    // The view the edit hands back, read again only in part where it can
    // be, is the view a whole parse gives.
    Check(out.view && testing::ViewDifference(*out.view, after).empty());
    size_t problems = 0;
    for (const Problem& p : view.problems) problems += p.source == 0;
    Check(after.problems.size() <= problems);
    if (op == 0 || op == 4)
        Check(Get(after, section, entry) == std::optional<std::optional<std::string>>(op == 0 ? value : ""));

    // An edit of the existing entry stays within its assignments' lines
    // (a systemd or php list may be rewritten around its reset or brackets).
    if (plain && (op == 0 || op == 2 || op == 3 || op == 4 || (op == 7 && !renames_section))) {
        size_t first = bytes->size(), last = 0;
        for (uint32_t i : GetAll(view, section, entry)) {
            const Assignment& a = view.assignments[i];
            if (a.source != 0) continue;
            first = std::min<size_t>(first, a.lines.begin);
            last = std::max<size_t>(last, a.lines.end);
        }
        // The blanks before an entry that shares its header's line go with it.
        while (first > 0 && first <= bytes->size() && ((*bytes)[first - 1] == ' ' || (*bytes)[first - 1] == '\t'))
            --first;
        Check(first <= last && ChangedOnlyIn(*bytes, *out.bytes, first, last));
    }
    return 0;
}
