// The one editor: edits of a view's named file by its dialect's rules.
//
// An edit is a list of byte replacements in the named file.  Its result is
// read again (only its section where Reparse can) and checked before it is
// handed back: the entry must read back as the value given, the file must
// read as cleanly as before (no line the owner would refuse), and every
// other entry must read as before, so that no encoding slip or
// neighbouring line can make a write mean something else.
#include "store/dialect/edit.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/dialect/rules.h"

namespace store::dialect {
namespace {

struct Replace {
    size_t begin;
    size_t end;
    std::string text;
};

// The whole file's view, read only when an edit asks for it.
using WholeView = FunctionRef<const View&()>;

// What an edit reads: the view of the section it is about (the whole
// file's, or that section's part where the file was read in parts), and
// the whole view for what a part cannot tell.
struct Reading {
    const View& view;
    WholeView whole;
    const Parts* parts;        // the file's parts, where `view` is one of them
    std::string_view section;  // the section the edit is about
    std::string_view checked;  // the section its check reads (a rename's new name)
};

std::string Applied(std::string_view text, std::vector<Replace> edits) {
    std::sort(edits.begin(), edits.end(), [](const Replace& a, const Replace& b) { return a.begin < b.begin; });
    // Sized once: a large file's copy must not grow, and copy, in steps.
    size_t size = text.size();
    for (const Replace& r : edits) size += r.text.size() - (r.end - r.begin);
    std::string out;
    out.reserve(size);
    size_t at = 0;
    for (const Replace& r : edits) {
        out.append(text.substr(at, r.begin - at));
        out += r.text;
        at = r.end;
    }
    out.append(text.substr(at));
    return out;
}

// Removals of whole lines side by side become one.  Where a lone CR ends
// the line before a removal and an LF follows it, the two would make one
// line ending and join the lines around: the removal leaves an LF, which
// makes that CR a CR LF.
void JoinRemovals(std::string_view text, std::vector<Replace>& edits) {
    std::sort(edits.begin(), edits.end(), [](const Replace& a, const Replace& b) { return a.begin < b.begin; });
    std::vector<Replace> joined;
    for (Replace& r : edits) {
        if (!joined.empty() && joined.back().text.empty() && r.text.empty() && joined.back().end == r.begin)
            joined.back().end = r.end;
        else
            joined.push_back(std::move(r));
    }
    for (Replace& r : joined)
        if (r.text.empty() && r.begin > 0 && r.end > r.begin && text[r.begin - 1] == '\r' && r.end < text.size() &&
            text[r.end] == '\n' && (text[r.end - 1] == '\n' || text[r.end - 1] == '\r'))
            r.text = "\n";
    edits = std::move(joined);
}

Outcome Refuse(const Dialect& d, std::string_view why) {
    return {Outcome::refused, {}, std::string(d.name) + ": " + std::string(why), {}, {}};
}

bool IsLineStart(std::string_view text, size_t at) { return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r'; }
bool EndsLine(std::string_view text) { return !text.empty() && (text.back() == '\n' || text.back() == '\r'); }

// The assignments of the named file in a section, and of one key.
std::vector<uint32_t> Own(const View& view, const Section& s) {
    std::vector<uint32_t> own;
    for (uint32_t i : s.assignments)
        if (view.assignments[i].source == 0) own.push_back(i);
    return own;
}
std::vector<uint32_t> OwnOfKey(const View& view, const Section& s, const std::string& key) {
    std::vector<uint32_t> own;
    for (uint32_t i : Own(view, s))
        if (view.assignments[i].key == key) own.push_back(i);
    return own;
}
std::vector<uint32_t> OwnHeaders(const View& view, const Section& s) {
    std::vector<uint32_t> own;
    for (uint32_t h : s.headers)
        if (view.headers[h].source == 0) own.push_back(h);
    return own;
}

// The one an edit of a single assignment changes: the one a plain read
// gives, among the named file's own.
uint32_t Target(const View& view, const std::vector<uint32_t>& own) {
    if (own.empty()) return kNone;
    return view.dialect->repeated_entries == RepeatedEntry::first_wins ? own.front() : own.back();
}

// What an entry name must be for the owner to read it back as written.
std::string NameProblem(const Dialect& d, std::string_view name) {
    if (name.empty()) return "an entry needs a name";
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return "an entry name cannot hold a line break or a NUL byte";
    if (rules::IsBlank(d, name.front()) || rules::IsBlank(d, name.back()))
        return "blanks at either end of an entry name are trimmed on reading";
    if (name.find_first_of(d.delimiters) != std::string_view::npos)
        return "an entry name cannot hold '" + std::string(d.delimiters.substr(0, 1)) + "'" +
               (d.delimiters.size() > 1 ? " or '" + std::string(d.delimiters.substr(1)) + "'" : "");
    if (d.comment_chars.find(name.front()) != std::string_view::npos)
        return "an entry name cannot start with '" + std::string(1, name.front()) + "' (it reads as a comment)";
    if (name.front() == '[') return "an entry name cannot start with '[' (it reads as a section header)";
    if (d.valid_name && !d.valid_name(name)) return "not a name this dialect reads: '" + std::string(name) + "'";
    if (d.statement_end) {
        std::string assignment = std::string(name) + std::string(d.plain_assign);
        size_t end = d.statement_end(d, assignment);
        if (end < name.size()) {
            std::string byte = name[end] == '\t' ? "a tab" : "'" + std::string(1, name[end]) + "'";
            return "an entry name cannot hold " + byte +
                   " (the name ends there and what follows reads as an entry of its own)";
        }
    }
    return {};
}

// A value whose first line is empty shows nothing of the blanks after
// its delimiter.
bool FirstLineEmpty(std::string_view text, const Assignment& a) {
    return a.raw.empty() || text[a.raw.begin] == '\n' || text[a.raw.begin] == '\r';
}

// The style of the entry `at` (an assignment of the named file), or the
// dialect's plain one.
Style StyleOf(const View& view, uint32_t at) {
    const Dialect& d = *view.dialect;
    Style style;
    style.eol = view.eol;
    style.indent = std::string(d.plain_indent);
    std::string_view assign = d.plain_assign;
    size_t delim = assign.find_first_of(d.delimiters);
    style.before_delim = std::string(assign.substr(0, delim));
    style.delimiter = assign[delim];
    style.after_delim = std::string(assign.substr(delim + 1));
    if (at == kNone) return style;
    std::string_view text = Bytes(view, 0);
    const Assignment& a = view.assignments[at];
    size_t line = a.lines.begin;
    if (IsLineStart(text, line)) style.indent = std::string(text.substr(line, a.name.begin - line));
    if (a.delimited) {
        size_t p = a.name.end;
        while (p < text.size() && d.delimiters.find(text[p]) == std::string_view::npos) ++p;
        style.before_delim = std::string(text.substr(a.name.end, p - a.name.end));
        style.delimiter = text[p];
        if (!FirstLineEmpty(text, a)) style.after_delim = std::string(text.substr(p + 1, a.raw.begin - p - 1));
    }
    return style;
}

// The blanks after a delimiter as the file's first value on its entry's
// line shows them, else the plain ones.
std::string AfterDelimiter(const View& view) {
    std::string_view text = Bytes(view, 0);
    for (uint32_t i = 0; i < view.assignments.size(); ++i) {
        const Assignment& a = view.assignments[i];
        if (a.source == 0 && a.delimited && !FirstLineEmpty(text, a)) return StyleOf(view, i).after_delim;
    }
    return StyleOf(view, kNone).after_delim;
}

// The style a new entry of the section takes: its last own entry's, else
// any entry's of the file, else the plain one.
Style NewEntryStyle(const View& view, const Section* s, WholeView whole) {
    const View* in = &view;
    uint32_t model = kNone;
    if (s) {
        std::vector<uint32_t> own = Own(view, *s);
        if (!own.empty()) model = own.back();
    }
    if (model == kNone) in = &whole();
    for (uint32_t i = 0; model == kNone && i < in->assignments.size(); ++i)
        if (in->assignments[i].source == 0 && in->assignments[i].delimited) model = i;
    Style style = StyleOf(*in, model);
    const Assignment* a = model == kNone ? nullptr : &in->assignments[model];
    if (a && !a->delimited) {  // a bare name shows no delimiter: the plain one
        Style plain = StyleOf(*in, kNone);
        style.before_delim = plain.before_delim;
        style.delimiter = plain.delimiter;
    }
    if (!a || !a->delimited || FirstLineEmpty(Bytes(*in, 0), *a)) style.after_delim = AfterDelimiter(whole());
    return style;
}

// Does the dialect read a name alone as an entry (one a write may give)?
bool WritesBareNames(const Dialect& d) {
    return d.bare_name != BareName::not_entry && d.bare_name != BareName::refused;
}

// The text of a new assignment line, or the rule refusing it.
bool EntryText(const View& view, const Style& style, std::string_view name, std::optional<std::string_view> value,
               std::string* text, std::string* rule) {
    const Dialect& d = *view.dialect;
    *rule = NameProblem(d, name);
    if (!rule->empty()) return false;
    *text = style.indent + std::string(name);
    if (!value) {
        if (!WritesBareNames(d)) {
            *rule = "every entry has a value here";
            return false;
        }
        return true;
    }
    Encoded e = d.encode(d, *value, style);
    if (!e.ok) {
        *rule = e.rule;
        return false;
    }
    *text += style.before_delim + style.delimiter + (e.text.empty() ? "" : style.after_delim) + e.text;
    return true;
}

std::string StripDialect(const Dialect& d, std::string rule) {
    std::string prefix = std::string(d.name) + ": ";
    if (rule.compare(0, prefix.size(), prefix) == 0) rule.erase(0, prefix.size());
    return rule;
}

// What an edit is about: the entries of these sections (section keys),
// only those of these entry keys unless `entries` is empty.  Every other
// assignment of the file must read the same after it.
struct Scope {
    std::vector<std::string> sections;
    std::vector<std::string> entries;
};

Scope EntryScope(const Dialect& d, std::string_view section, const std::vector<std::string_view>& entries) {
    Scope scope{{SectionKey(d, section).value_or(std::string(section))}, {}};
    for (std::string_view e : entries) scope.entries.push_back(EntryKey(d, e));
    return scope;
}

// Assignments [first, end) of a view.
struct Stretch {
    size_t first;
    size_t end;
};
Stretch AllOf(const View& view) { return {0, view.assignments.size()}; }

// Do the named file's assignments outside `scope` read the same in both
// views: section, entry and value, in file order?  Only the stretches
// read again need a look where the new view was read again in part.
bool SameOutside(const View& before, Stretch in_before, const View& after, Stretch in_after, const Scope& scope) {
    static const std::string no_section;
    const auto in = [](const std::vector<std::string>& keys, const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    const auto section_of = [](const View& v, const Assignment& a) -> const std::string& {
        return a.header == kNone ? no_section : v.headers[a.header].key;
    };
    const auto outside = [&](const View& v, const Assignment& a) {
        return a.source == 0 &&
               !(in(scope.sections, section_of(v, a)) && (scope.entries.empty() || in(scope.entries, a.key)));
    };
    const auto next = [&](const View& v, size_t i, size_t end) {
        while (i < end && !outside(v, v.assignments[i])) ++i;
        return i;
    };
    const size_t before_end = in_before.end, after_end = in_after.end;
    for (size_t i = next(before, in_before.first, before_end), j = next(after, in_after.first, after_end);;
         i = next(before, i + 1, before_end), j = next(after, j + 1, after_end)) {
        if (i == before_end || j == after_end) return i == before_end && j == after_end;
        const Assignment &x = before.assignments[i], &y = after.assignments[j];
        if (section_of(before, x) != section_of(after, y) || x.key != y.key || ValueOf(before, x) != ValueOf(after, y))
            return false;
    }
}

// The first problem of the named file in `after` that `before` does not
// have as well (problems are told apart by what they say: lines move).
const Problem* NewProblem(const View& before, const View& after) {
    std::multiset<std::string_view> had;
    for (const Problem& p : before.problems)
        if (p.source == 0) had.insert(p.what);
    for (const Problem& p : after.problems) {
        if (p.source != 0) continue;
        auto it = had.find(p.what);
        if (it == had.end()) return &p;
        had.erase(it);
    }
    return nullptr;
}

// The check of new bytes against the whole view they were made from.
Outcome CheckedWhole(const View& view, std::shared_ptr<const std::string> bytes, size_t begin, size_t end,
                     const Scope& scope, FunctionRef<bool(const View& after)> reads_as_intended) {
    const Dialect& d = *view.dialect;
    // Only the section the edit falls in is read again where the rules
    // allow; the whole file otherwise.
    std::optional<Reread> reread{Reread{}};
    std::optional<View> partly =
        Reparse(view, bytes, begin, end,
                static_cast<ptrdiff_t>(bytes->size()) - static_cast<ptrdiff_t>(Bytes(view, 0).size()), &*reread);
    if (!partly) reread.reset();
    View after = partly ? std::move(*partly) : Parse(d, view.sources[0].path, bytes);
    if (const Problem* added = NewProblem(view, after))
        return Refuse(d, "the file would hold a line its readers refuse (line " + std::to_string(added->line) + ": " +
                             added->what + ")");
    if (!reads_as_intended(after)) return Refuse(d, "the written text would read back otherwise");
    const Stretch in_before = reread ? Stretch{reread->first, reread->old_end} : AllOf(view);
    const Stretch in_after = reread ? Stretch{reread->first, reread->new_end} : AllOf(after);
    if (!SameOutside(view, in_before, after, in_after, scope))
        return Refuse(d, "the edit would change how the lines around it read");
    return {Outcome::changed, std::move(bytes), {}, std::make_shared<View>(std::move(after)), {}};
}

// The result handed back, once the new bytes read as intended and every
// line the edit is not about reads as before (a deleted section must not
// make the indented header after it a continuation of the value before).
// On parts, the section's lines the change falls in are read again and
// the new parts carried over from the old where that can be; the whole
// view is checked otherwise.
Outcome Checked(const Reading& r, std::vector<Replace> edits, const Scope& scope,
                FunctionRef<bool(const View& after)> reads_as_intended) {
    const View& view = r.view;
    const Dialect& d = *view.dialect;
    if (edits.empty()) return {Outcome::unchanged, {}, {}, {}, {}};
    const std::string_view old = Bytes(view, 0);
    JoinRemovals(old, edits);
    size_t begin = edits.front().begin, end = edits.front().end;
    for (const Replace& e : edits) {
        begin = std::min(begin, e.begin);
        end = std::max(end, e.end);
    }
    std::vector<Parts::Change> changes;
    changes.reserve(edits.size());
    for (const Replace& e : edits) changes.push_back({e.begin, e.end, e.text.size()});
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    auto bytes = std::make_shared<const std::string>(Applied(old, std::move(edits)));
    const ptrdiff_t delta = static_cast<ptrdiff_t>(bytes->size()) - static_cast<ptrdiff_t>(old.size());
    // Bytes outside [begin, end) are the old ones: only those between can
    // tell an unchanged file.
    if (delta == 0 && std::string_view(*bytes).substr(begin, end - begin) == old.substr(begin, end - begin))
        return {Outcome::unchanged, {}, {}, {}, {}};
    if (!r.parts || !r.parts->FromScan())
        return CheckedWhole(view, std::move(bytes), begin, end, scope, reads_as_intended);
    std::optional<Parts::Spliced> spliced = r.parts->Splice(bytes, begin, end, delta);
    if (!spliced) {
        // Changes beyond one section's lines: the new file scanned again,
        // the stretches around them read again.
        std::optional<Parts::Rescanned> again = r.parts->Rescan(bytes, changes);
        if (!again) return CheckedWhole(r.whole(), std::move(bytes), begin, end, scope, reads_as_intended);
        if (!reads_as_intended(again->parts->Section(r.checked)))
            return Refuse(d, "the written text would read back otherwise");
        for (const Parts::Stretch& stretch : again->stretches)
            if (!SameOutside(stretch.before, AllOf(stretch.before), stretch.after, AllOf(stretch.after), scope))
                return Refuse(d, "the edit would change how the lines around it read");
        return {Outcome::changed, std::move(bytes), {}, {}, std::move(again->parts)};
    }
    // The stretch read again holds no refused line: the section's part of the
    // new parts answers as the whole view would.
    if (!reads_as_intended(spliced->parts->Section(r.checked)))
        return Refuse(d, "the written text would read back otherwise");
    const auto at = [&](size_t offset) {
        return static_cast<size_t>(std::lower_bound(view.assignments.begin(), view.assignments.end(), offset,
                                                    [](const Assignment& a, size_t o) { return a.lines.begin < o; }) -
                                   view.assignments.begin());
    };
    const Stretch in_before{at(spliced->old_lines.begin), at(spliced->old_lines.end)};
    if (!SameOutside(view, in_before, spliced->region, AllOf(spliced->region), scope))
        return Refuse(d, "the edit would change how the lines around it read");
    return {Outcome::changed, std::move(bytes), {}, {}, std::move(spliced->parts)};
}

// Where a new section goes, with a blank line before it when the file's
// last section has one.
Replace NewSectionAt(const View& view, const std::string& header, const std::string& first_line) {
    std::string_view text = Bytes(view, 0);
    const std::string& eol = view.eol;
    std::string add;
    if (!text.empty() && !EndsLine(text)) add += eol;
    bool blank = false;
    for (uint32_t h = 0; h < view.headers.size(); ++h) {
        if (view.headers[h].source != 0) continue;
        size_t at = view.headers[h].line.begin;
        blank = at >= 2 * eol.size() && text.substr(at - eol.size(), eol.size()) == eol &&
                IsLineStart(text, at - eol.size());
    }
    if (blank && !text.empty() &&
        !(text.size() >= 2 * eol.size() && text.substr(text.size() - 2 * eol.size()) == eol + eol))
        add += eol;
    add += header + eol;
    if (!first_line.empty()) add += first_line + eol;
    // A lone CR before an LF would make one line ending of the two.
    if (!text.empty() && text.back() == '\r' && add.front() == '\n') add.front() = '\r';
    return {text.size(), text.size(), add};
}

// Inserting a line after byte `at`, which ends a line unless it is the
// end of a file without a final line ending.
Replace LineAfter(const View& view, size_t at, const std::string& line) {
    std::string_view text = Bytes(view, 0);
    if (at > 0 && !IsLineStart(text, at)) return {at, at, view.eol + line};
    // A lone CR before an LF would make one line ending of the two: the
    // line then ends as the one before it does.
    if (view.eol == "\r" && at < text.size() && text[at] == '\n')
        return {at, at, line + (at >= 2 && text[at - 1] == '\n' && text[at - 2] == '\r' ? "\r\n" : "\n")};
    return {at, at, line + view.eol};
}

// The bytes an assignment takes, for a delete: all its lines, but the
// line ending stays where it shares its first line with a header.
Replace Removal(const View& view, const Assignment& a) {
    std::string_view text = Bytes(view, 0);
    if (IsLineStart(text, a.lines.begin)) return {a.lines.begin, a.lines.end, {}};
    size_t begin = a.lines.begin, end = a.lines.end;
    while (begin > 0 && rules::IsBlank(*view.dialect, text[begin - 1])) --begin;
    while (end > begin && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    return {begin, end, {}};
}

// Replaces the value of the assignment `at` by `value` (nothing: no value).
bool ValueEdit(const View& view, uint32_t at, std::optional<std::string_view> value, WholeView whole, Replace* out,
               std::string* rule) {
    const Dialect& d = *view.dialect;
    const Assignment& a = view.assignments[at];
    if (!value) {
        if (!WritesBareNames(d)) {
            *rule = "every entry has a value here";
            return false;
        }
        size_t end = std::max(a.raw.end, a.comment.end);
        *out = {a.name.end, end, {}};
        return true;
    }
    Style style = StyleOf(view, at);
    Encoded e = d.encode(d, *value, style);
    if (!e.ok) {
        *rule = StripDialect(d, e.rule);
        return false;
    }
    if (a.delimited) {
        std::string text = e.text;
        std::string_view bytes = Bytes(view, 0);
        // A value whose first line is empty shows no blank after its
        // delimiter: give it the file's.
        if (FirstLineEmpty(bytes, a) && !text.empty() && text.front() != '\n' && text.front() != '\r' &&
            d.delimiters.find(bytes[a.raw.begin - 1]) != std::string_view::npos)
            text = AfterDelimiter(whole()) + text;
        *out = {a.raw.begin, a.raw.end, text};
    } else {
        Style plain = NewEntryStyle(view, nullptr, whole);
        *out = {a.name.end, a.name.end,
                plain.before_delim + plain.delimiter + (e.text.empty() ? "" : plain.after_delim) + e.text};
    }
    return true;
}

// Every assignment of the entry in the named file's own bytes.
size_t OwnCount(const View& view, std::string_view section, std::string_view entry) {
    size_t n = 0;
    for (uint32_t i : GetAll(view, section, entry)) n += view.assignments[i].source == 0;
    return n;
}

std::optional<std::string> Own(std::optional<std::string_view> v) {
    return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
}

Outcome AddTo(const Reading& r, std::string_view section, std::string_view entry, std::optional<std::string_view> value,
              bool replacing_none) {
    const View& view = r.view;
    const Dialect& d = *view.dialect;
    const Section* s = FindSection(view, section);
    std::optional<std::string> key = SectionKey(d, section);
    if (!key) return Refuse(d, "not a section name: '" + std::string(section) + "'");
    std::vector<uint32_t> headers = s ? OwnHeaders(view, *s) : std::vector<uint32_t>();
    std::string line, rule;
    if (!EntryText(view, NewEntryStyle(view, headers.empty() ? nullptr : s, r.whole), entry, value, &line, &rule))
        return Refuse(d, StripDialect(d, rule));
    Replace add{0, 0, {}};
    if (headers.empty()) {
        std::string header = d.header_text(section);
        if (header.empty()) return Refuse(d, "not a section name: '" + std::string(section) + "'");
        add = NewSectionAt(r.whole(), header, line);
    } else {
        std::string ekey = EntryKey(d, entry);
        std::vector<uint32_t> same = OwnOfKey(view, *s, ekey);
        size_t at;
        if (!same.empty()) {
            at = view.assignments[same.back()].lines.end;
        } else {
            uint32_t last_header = headers.back();
            at = view.headers[last_header].line.end;
            for (uint32_t i : Own(view, *s))
                if (view.assignments[i].header == last_header) at = view.assignments[i].lines.end;
        }
        add = LineAfter(view, at, line);
    }
    std::string want_section(section), want_entry(entry);
    std::optional<std::string> want = Own(value);
    size_t before = OwnCount(view, section, entry);
    return Checked(r, {add}, EntryScope(d, section, {entry}), [&](const View& after) {
        std::vector<uint32_t> all = GetAll(after, want_section, want_entry);
        if (all.size() != before + 1) return false;
        bool found = false;
        for (uint32_t i : all) found = found || ValueOf(after, after.assignments[i]) == want;
        if (!found) return false;
        return !replacing_none ||
               Get(after, want_section, want_entry) == std::optional<std::optional<std::string>>(want);
    });
}

// Edits go to the file named alone.  Where a unit is read with its
// drop-ins, one that assigns the entry too would still give the value read
// after an edit of the unit: the edit is refused, naming the drop-in.
std::optional<Outcome> DropInHolds(const View& view, std::string_view section, std::string_view entry) {
    if (view.dialect->includes != Includes::systemd_drop_ins) return std::nullopt;
    for (uint32_t i : GetAll(view, section, entry)) {
        const Source& in = view.sources[view.assignments[i].source];
        if (view.assignments[i].source != 0)
            return Refuse(*view.dialect, "the drop-in " + in.path + " sets '" + std::string(entry) +
                                             "' after the unit: edit it there, or the unit without its drop-ins");
    }
    return std::nullopt;
}

Outcome SetIn(const Reading& r, std::string_view section, std::string_view entry,
              std::optional<std::string_view> value) {
    const View& view = r.view;
    const Dialect& d = *view.dialect;
    if (std::optional<Outcome> refused = DropInHolds(view, section, entry)) {
        const bool reads_so = Effective(view, section, entry).size() == 1 &&
                              Get(view, section, entry) == std::optional<std::optional<std::string>>(Own(value));
        return reads_so ? Outcome{Outcome::unchanged, {}, {}, {}, {}} : *refused;
    }
    const Section* s = FindSection(view, section);
    std::vector<uint32_t> own = s ? OwnOfKey(view, *s, EntryKey(d, entry)) : std::vector<uint32_t>();
    uint32_t at = Target(view, own);
    if (at == kNone) return AddTo(r, section, entry, value, true);
    // Where every assignment adds to a list (systemd), the value set is the
    // whole list: the entry's other assignments go.
    bool whole_list = d.repeated_entries == RepeatedEntry::list_with_reset;
    if (!whole_list || own.size() == 1) own = {at};
    const Assignment& a = view.assignments[at];
    if (own.size() == 1 && ValueOf(view, a) == value && (value || !a.delimited))
        return {Outcome::unchanged, {}, {}, {}, {}};
    // The entry reads as the value already (an included file may give it):
    // nothing to write.
    if (own.size() == 1 && value && Get(view, section, entry) == std::optional<std::optional<std::string>>(Own(value)))
        return {Outcome::unchanged, {}, {}, {}, {}};
    Replace edit{0, 0, {}};
    std::string rule;
    if (!ValueEdit(view, at, value, r.whole, &edit, &rule)) return Refuse(d, rule);
    std::vector<Replace> edits{edit};
    for (uint32_t i : own)
        if (i != at) edits.push_back(Removal(view, view.assignments[i]));
    std::string want_section(section), want_entry(entry);
    std::optional<std::string> want = Own(value);
    return Checked(r, std::move(edits), EntryScope(d, section, {entry}), [&](const View& after) {
        if (whole_list && Effective(after, want_section, want_entry).size() > 1) return false;
        return Get(after, want_section, want_entry) == std::optional<std::optional<std::string>>(want);
    });
}

Outcome DeleteEntryIn(const Reading& r, std::string_view section, std::string_view entry, bool all) {
    const View& view = r.view;
    const Dialect& d = *view.dialect;
    if (std::optional<Outcome> refused = DropInHolds(view, section, entry)) return *refused;
    const Section* s = FindSection(view, section);
    std::vector<uint32_t> own = s ? OwnOfKey(view, *s, EntryKey(d, entry)) : std::vector<uint32_t>();
    if (own.empty()) return {Outcome::not_found, {}, {}, {}, {}};
    if (!all && !d.one_value_per_name) own = {Target(view, own)};
    std::vector<Replace> edits;
    edits.reserve(own.size());
    for (uint32_t i : own) edits.push_back(Removal(view, view.assignments[i]));
    size_t left = OwnCount(view, section, entry) - own.size();
    std::string want_section(section), want_entry(entry);
    return Checked(r, edits, EntryScope(d, section, {entry}),
                   [&](const View& after) { return GetAll(after, want_section, want_entry).size() == left; });
}

Outcome DeleteSectionIn(const Reading& r, std::string_view section) {
    const View& view = r.view;
    const Section* s = FindSection(view, section);
    std::vector<uint32_t> headers = s ? OwnHeaders(view, *s) : std::vector<uint32_t>();
    if (headers.empty()) return {Outcome::not_found, {}, {}, {}, {}};
    std::string_view text = Bytes(view, 0);
    const std::string& eol = view.eol;
    std::vector<Replace> edits;
    for (uint32_t h : headers) {
        size_t begin = view.headers[h].line.begin, end = view.headers[h].line.end;
        // Every assignment under the header, also those a later occurrence
        // replaced (php) and so the section no longer lists.
        for (const Assignment& a : view.assignments)
            if (a.source == 0 && a.header == h) end = std::max<size_t>(end, a.lines.end);
        // Lines after the last entry (comments, blank lines) belong to what
        // follows; one blank line goes with the section where it stood
        // between blank lines.
        bool blank_before = begin == 0 || (begin >= eol.size() && text.substr(begin - eol.size(), eol.size()) == eol &&
                                           IsLineStart(text, begin - eol.size()));
        if (blank_before && text.substr(end, eol.size()) == eol) end += eol.size();
        // A header after other text on its line (php: `a<TAB>[x]`) leaves
        // that text its line, as Removal does for an entry.
        if (!IsLineStart(text, begin)) {
            while (begin > 0 && rules::IsBlank(*view.dialect, text[begin - 1])) --begin;
            if (end > begin && text[end - 1] == '\n') --end;
            if (end > begin && text[end - 1] == '\r') --end;
        }
        // Include lines among the section's entries stay where they are.
        for (const DirectiveLine& line : view.directives) {
            if (line.source != 0 || line.line.begin < begin || line.line.end > end) continue;
            edits.push_back({begin, line.line.begin, {}});
            begin = line.line.end;
        }
        edits.push_back({begin, end, {}});
    }
    std::string want(section);
    return Checked(r, edits, EntryScope(*view.dialect, section, {}), [&](const View& after) {
        const Section* left = FindSection(after, want);
        return !left || OwnHeaders(after, *left).empty();
    });
}

Outcome ClearSectionIn(const Reading& r, std::string_view section) {
    const View& view = r.view;
    const Dialect& d = *view.dialect;
    const Section* s = FindSection(view, section);
    if (!s || OwnHeaders(view, *s).empty()) return {Outcome::not_found, {}, {}, {}, {}};
    std::vector<Replace> edits;
    std::vector<uint32_t> own = Own(view, *s);
    for (uint32_t i : own) {
        const Assignment& a = view.assignments[i];
        if (a.has_value && ValueOf(view, a)->empty()) continue;
        Replace edit{0, 0, {}};
        std::string rule;
        if (!ValueEdit(view, i, std::string_view(), r.whole, &edit, &rule)) return Refuse(d, rule);
        edits.push_back(std::move(edit));
    }
    std::string want(section);
    return Checked(r, edits, EntryScope(d, section, {}), [&](const View& after) {
        const Section* now = FindSection(after, want);
        if (!now) return false;
        for (uint32_t i : Own(after, *now))
            if (std::optional<std::string_view> v = ValueOf(after, after.assignments[i]); !v || !v->empty())
                return false;
        return true;
    });
}

Outcome RenameSectionIn(const Reading& r, std::string_view section, std::string_view new_name) {
    const View& view = r.view;
    const Dialect& d = *view.dialect;
    const Section* s = FindSection(view, section);
    std::vector<uint32_t> headers = s ? OwnHeaders(view, *s) : std::vector<uint32_t>();
    if (headers.empty()) return {Outcome::not_found, {}, {}, {}, {}};
    std::optional<std::string> key = SectionKey(d, new_name);
    std::string header = d.header_text(new_name);
    if (!key || header.empty()) return Refuse(d, "not a section name: '" + std::string(new_name) + "'");
    // The section of the new name, which a part of the old one's does not
    // hold (the same part where the two names are one).
    const View& named = r.parts ? r.parts->Section(new_name) : view;
    const Section* target = FindSection(named, new_name);
    if (target && target != s && d.repeated_sections != RepeatedSection::merge)
        return Refuse(d, "a section of that name exists, and repeated sections are not merged");
    std::vector<Replace> edits;
    edits.reserve(headers.size());
    for (uint32_t h : headers) edits.push_back({view.headers[h].name.begin - 1, view.headers[h].name.end + 1, header});
    size_t moved = Own(view, *s).size() + (target && target != s ? Own(named, *target).size() : 0);
    std::string want(new_name);
    Scope scope{{*SectionKey(d, section), *key}, {}};
    return Checked(Reading{view, r.whole, r.parts, section, new_name}, edits, scope, [&](const View& after) {
        const Section* now = FindSection(after, want);
        return now && now->assignments.size() >= moved;
    });
}

Outcome RenameEntryIn(const Reading& r, std::string_view section, std::string_view entry, std::string_view new_name) {
    const View& view = r.view;
    const Dialect& d = *view.dialect;
    const Section* s = FindSection(view, section);
    std::string key = EntryKey(d, entry);
    std::vector<uint32_t> own = s ? OwnOfKey(view, *s, key) : std::vector<uint32_t>();
    if (own.empty()) return {Outcome::not_found, {}, {}, {}, {}};
    std::string problem = NameProblem(d, new_name);
    if (!problem.empty()) return Refuse(d, problem);
    std::string new_key = EntryKey(d, new_name);
    if (new_key != key && !GetAll(view, section, new_name).empty())
        return Refuse(d, "the section has an entry of that name");
    std::vector<Replace> edits;
    edits.reserve(own.size());
    for (uint32_t i : own)
        edits.push_back({view.assignments[i].name.begin, view.assignments[i].name.end, std::string(new_name)});
    std::optional<std::optional<std::string>> value = Get(view, section, entry);
    std::string want_section(section), want_entry(new_name);
    return Checked(r, edits, EntryScope(d, section, {entry, new_name}),
                   [&](const View& after) { return Get(after, want_section, want_entry) == value; });
}

// Reading a whole view, or a file's parts.
template <typename Edit>
Outcome OnView(const View& view, std::string_view section, Edit edit) {
    return edit(Reading{view, [&]() -> const View& { return view; }, nullptr, section, section});
}
template <typename Edit>
Outcome OnParts(const Parts& parts, std::string_view section, Edit edit) {
    return edit(
        Reading{parts.Section(section), [&]() -> const View& { return parts.Whole(); }, &parts, section, section});
}

}  // namespace

Outcome Set(const View& view, std::string_view section, std::string_view entry, std::optional<std::string_view> value) {
    return OnView(view, section, [&](const Reading& r) { return SetIn(r, section, entry, value); });
}
Outcome Add(const View& view, std::string_view section, std::string_view entry, std::optional<std::string_view> value) {
    return OnView(view, section, [&](const Reading& r) { return AddTo(r, section, entry, value, false); });
}
Outcome DeleteEntry(const View& view, std::string_view section, std::string_view entry, bool all) {
    return OnView(view, section, [&](const Reading& r) { return DeleteEntryIn(r, section, entry, all); });
}
Outcome DeleteSection(const View& view, std::string_view section) {
    return OnView(view, section, [&](const Reading& r) { return DeleteSectionIn(r, section); });
}
Outcome ClearEntry(const View& view, std::string_view section, std::string_view entry) {
    return Set(view, section, entry, std::string_view());
}
Outcome ClearSection(const View& view, std::string_view section) {
    return OnView(view, section, [&](const Reading& r) { return ClearSectionIn(r, section); });
}
Outcome RenameSection(const View& view, std::string_view section, std::string_view new_name) {
    return OnView(view, section, [&](const Reading& r) { return RenameSectionIn(r, section, new_name); });
}
Outcome RenameEntry(const View& view, std::string_view section, std::string_view entry, std::string_view new_name) {
    return OnView(view, section, [&](const Reading& r) { return RenameEntryIn(r, section, entry, new_name); });
}

Outcome Set(const Parts& parts, std::string_view section, std::string_view entry,
            std::optional<std::string_view> value) {
    return OnParts(parts, section, [&](const Reading& r) { return SetIn(r, section, entry, value); });
}
Outcome Add(const Parts& parts, std::string_view section, std::string_view entry,
            std::optional<std::string_view> value) {
    return OnParts(parts, section, [&](const Reading& r) { return AddTo(r, section, entry, value, false); });
}
Outcome DeleteEntry(const Parts& parts, std::string_view section, std::string_view entry, bool all) {
    return OnParts(parts, section, [&](const Reading& r) { return DeleteEntryIn(r, section, entry, all); });
}
Outcome DeleteSection(const Parts& parts, std::string_view section) {
    return OnParts(parts, section, [&](const Reading& r) { return DeleteSectionIn(r, section); });
}
Outcome ClearEntry(const Parts& parts, std::string_view section, std::string_view entry) {
    return Set(parts, section, entry, std::string_view());
}
Outcome ClearSection(const Parts& parts, std::string_view section) {
    return OnParts(parts, section, [&](const Reading& r) { return ClearSectionIn(r, section); });
}
Outcome RenameSection(const Parts& parts, std::string_view section, std::string_view new_name) {
    return OnParts(parts, section, [&](const Reading& r) { return RenameSectionIn(r, section, new_name); });
}
Outcome RenameEntry(const Parts& parts, std::string_view section, std::string_view entry, std::string_view new_name) {
    return OnParts(parts, section, [&](const Reading& r) { return RenameEntryIn(r, section, entry, new_name); });
}

}  // namespace store::dialect
