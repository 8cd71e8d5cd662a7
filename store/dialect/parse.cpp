// The one parser: a file's lines read by a dialect's rules into a View.
#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "store/dialect/document.h"
#include "store/dialect/rules.h"
#include "store/name_index.h"

namespace store::dialect {
namespace {

struct Line {
    size_t begin;
    size_t text_end;  // before the line ending
    size_t end;       // past it
};

Line LineAt(const Dialect& d, std::string_view text, size_t pos) {
    Line line{pos, rules::TextEnd(d, text, pos), 0};
    line.end = line.text_end;
    if (line.end < text.size()) {
        if (text[line.end] == '\r' && line.end + 1 < text.size() && text[line.end + 1] == '\n')
            line.end += 2;
        else
            line.end += 1;
    }
    if (d.nul_ends_text) {
        const void* nul = std::memchr(text.data() + pos, '\0', line.text_end - pos);
        if (nul) line.text_end = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
    }
    return line;
}

// The LF bytes of `text`, counted with memchr, which scans many bytes a
// step where a byte loop takes one.
size_t LineBreaks(std::string_view text) {
    size_t n = 0;
    for (const char *at = text.data(), *end = at + text.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))); ++at)
        ++n;
    return n;
}

std::string Directory(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

std::string Home(const IncludeContext& context) {
    if (!context.home.empty()) return context.home;
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// An include's path: `~/` from the home directory, a relative one from
// the including file's directory.
std::string Resolve(const std::string& path, const std::string& including, const IncludeContext& context) {
    if (path.compare(0, 2, "~/") == 0) return Home(context) + path.substr(1);
    if (!path.empty() && path.front() == '/') return path;
    return Directory(including) + path;
}

// The unit types systemd reads drop-ins for by template, prefix and type.
bool IsUnitType(std::string_view type) {
    static constexpr std::string_view kTypes[] = {"service", "socket", "device", "mount", "automount", "swap",
                                                  "target",  "path",   "timer",  "slice", "scope"};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

}  // namespace

namespace {

// A unit's drop-in folders within one folder `dir` (ending in '/'): its
// own, its template's, each prefix's up to a dash, most specific first.
void NamedDropInFolders(const std::string& dir, const std::string& name, std::vector<std::string>* folders) {
    folders->push_back(dir + name + ".d");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || !IsUnitType(std::string_view(name).substr(dot + 1))) return;
    const std::string type = name.substr(dot);  // ".service"
    std::string prefix = name.substr(0, dot);
    const size_t at = prefix.find('@');
    if (at != std::string::npos) {
        if (at + 1 < prefix.size()) folders->push_back(dir + prefix.substr(0, at) + "@" + type + ".d");
        prefix.resize(at);
    }
    if (!prefix.empty() && prefix.back() == '-') prefix.pop_back();
    for (size_t dash; (dash = prefix.rfind('-')) != std::string::npos && dash > 0; prefix.resize(dash))
        folders->push_back(dir + prefix.substr(0, dash + 1) + type + ".d");
}

// The type's drop-in folder in `dir` ("service.d"), where the name is a
// unit's.
void TypeDropInFolder(const std::string& dir, const std::string& name, std::vector<std::string>* folders) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && IsUnitType(std::string_view(name).substr(dot + 1)))
        folders->push_back(dir + name.substr(dot + 1) + ".d");
}

// `path` made absolute and lexically normal, without a trailing '/'.
std::string Normal(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) full = path;
    std::string normal = full.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

}  // namespace

const std::vector<std::string_view>& UnitSearchPath() {
    static const std::vector<std::string_view> kPath = {
        "/etc/systemd/system.control",   "/run/systemd/system.control",  "/run/systemd/transient",
        "/run/systemd/generator.early",  "/etc/systemd/system",          "/etc/systemd/system.attached",
        "/run/systemd/system",           "/run/systemd/system.attached", "/run/systemd/generator",
        "/usr/local/lib/systemd/system", "/lib/systemd/system",          "/usr/lib/systemd/system",
        "/run/systemd/generator.late"};
    return kPath;
}

std::vector<std::string> DropInFolders(const std::string& path, const std::string& root) {
    const std::string dir = Directory(path), name = path.substr(dir.size());
    if (name.empty()) return {};
    std::vector<std::string> folders;
    // Under the search path: every folder of it, the unit's own folders of
    // each first, then the type's of each.
    const std::string unit_dir = Normal(dir.empty() ? "." : dir);
    const std::string base = root.empty() ? std::string() : Normal(root);
    const std::vector<std::string_view>& search = UnitSearchPath();
    if (std::any_of(search.begin(), search.end(),
                    [&](std::string_view folder) { return base + std::string(folder) == unit_dir; })) {
        for (std::string_view folder : search) NamedDropInFolders(base + std::string(folder) + "/", name, &folders);
        for (std::string_view folder : search) TypeDropInFolder(base + std::string(folder) + "/", name, &folders);
        return folders;
    }
    NamedDropInFolders(dir, name, &folders);
    TypeDropInFolder(dir, name, &folders);
    return folders;
}

namespace {

// git's includeIf condition; only what can be known without a
// repository's state is tested: `gitdir:` and `onbranch:` against the
// context's directory and branch.
bool ConditionHolds(std::string_view condition, const std::string& including, const IncludeContext& context) {
    auto pattern_after = [&](std::string_view prefix, std::string* pattern) {
        if (condition.substr(0, prefix.size()) != prefix) return false;
        *pattern = std::string(condition.substr(prefix.size()));
        return true;
    };
    std::string pattern;
    int flags = 0;
    const std::string* subject = nullptr;
    if (pattern_after("gitdir:", &pattern) || (pattern_after("gitdir/i:", &pattern) && (flags = FNM_CASEFOLD))) {
        subject = &context.git_dir;
        if (pattern.compare(0, 2, "~/") == 0)
            pattern = Home(context) + pattern.substr(1);
        else if (pattern.compare(0, 2, "./") == 0)
            pattern = Directory(including) + pattern.substr(2);
        else if (pattern.empty() || pattern.front() != '/')
            pattern = "**/" + pattern;
    } else if (pattern_after("onbranch:", &pattern)) {
        subject = &context.branch;
    } else {
        return false;
    }
    if (subject->empty() || pattern.empty()) return false;
    if (pattern.back() == '/') pattern += "**";
    // Without FNM_PATHNAME `*` crosses `/`, which makes `**` what git means.
    return fnmatch(pattern.c_str(), subject->c_str(), flags) == 0;
}

// Where the name the owner scans starts, for a line's first statement at
// `at`: there, or at the line's start where spaces alone indent it and the
// dialect counts them in (php).
size_t LabelStart(const Dialect& d, std::string_view text, size_t line_begin, size_t at) {
    if (!d.spaces_begin_names || at == line_begin) return at;
    return text.substr(line_begin, at - line_begin).find_first_not_of(' ') == std::string_view::npos ? line_begin : at;
}

bool Utf16(std::string_view text) { return text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF"; }

// Where the text of the named file starts: past a UTF-8 byte-order mark
// the dialect skips.
size_t TextStart(const Dialect& d, std::string_view text) {
    return d.skips_bom && text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

// What a view keeps of its named file's start: the byte-order mark and
// the first line ending.
void StartView(View& view) {
    const Dialect& d = *view.dialect;
    std::string_view text = Bytes(view, 0);
    size_t pos = TextStart(d, text);
    view.bom = text.substr(0, pos);
    Line first = LineAt(d, text, pos);
    if (first.end > first.text_end) view.eol = std::string(text.substr(first.text_end, first.end - first.text_end));
}

// The classes of bytes the line scan asks about, looked up in a table.
enum ByteClass : uint8_t { kBlank = 1, kComment = 2, kDelimiter = 4 };

class Parser {
public:
    Parser(View& view, Loader load, const IncludeContext& context, Lister list)
        : d_(*view.dialect), view_(view), load_(load), list_(list), context_(context) {
        for (char c : d_.blanks) classes_[static_cast<unsigned char>(c)] |= kBlank;
        for (char c : d_.comment_chars) classes_[static_cast<unsigned char>(c)] |= kComment;
        for (char c : d_.delimiters) classes_[static_cast<unsigned char>(c)] |= kDelimiter;
    }

    void ReadFile(uint32_t source);
    // Records no problems: for the parts of a view, which edits never use.
    void Quiet() { quiet_ = true; }
    // The lines that start in [pos, to) of a file, read as if a file began
    // at `pos` (no section open): pos must start a line.
    void ReadLines(uint32_t source, size_t pos, size_t to);

private:
    uint32_t SectionOf(const Header& header);
    uint32_t GlobalSection();
    // The assignment's value as a string of its own, for a line to extend.
    std::string& Decoded(Assignment& a);
    void Problem(uint32_t source, size_t offset, std::string what);
    void Include(uint32_t source, uint32_t assignment);
    void IncludeFile(uint32_t source, const std::string& named, size_t offset, uint32_t directive);
    void MysqlDirective(uint32_t source, size_t line_begin, size_t at, size_t text_end, size_t line_end);
    void DropIns();

    const Dialect& d_;
    View& view_;
    Loader load_;
    Lister list_;
    const IncludeContext& context_;
    std::vector<std::string> chain_;  // the files being read, outermost first
    uint8_t classes_[256] = {};
    bool quiet_ = false;

    bool Is(ByteClass c, char byte) const { return classes_[static_cast<unsigned char>(byte)] & c; }
};

uint32_t Parser::SectionOf(const Header& header) {
    // Faces name both the entries before any header and the section of an
    // empty header "": where a file has both (php), they are one section,
    // so that a read or a list of "" shows every entry of either.
    const bool joins_global = header.key.empty() && view_.global != kNone;
    const uint32_t next = joins_global ? view_.global : static_cast<uint32_t>(view_.sections.size());
    auto [it, added] = view_.section_index.emplace(header.key, next);
    if (added) {
        if (!joins_global) view_.sections.push_back(Section{header.name, header.key, {}, {}});
        return it->second;
    }
    switch (d_.repeated_sections) {
    case RepeatedSection::merge: return it->second;
    case RepeatedSection::first_wins: return kNone;
    case RepeatedSection::last_replaces:
        // What earlier headers gave goes; the entries before any header stay.
        std::erase_if(view_.sections[it->second].assignments,
                      [&](uint32_t i) { return view_.assignments[i].header != kNone; });
        return it->second;
    }
    return kNone;
}

std::string& Parser::Decoded(Assignment& a) {
    if (a.decoded == kNone) {
        a.decoded = static_cast<uint32_t>(view_.decoded.size());
        view_.decoded.emplace_back(Bytes(view_, a.source).substr(a.raw.begin, a.raw.size()));
    }
    return view_.decoded[a.decoded];
}

uint32_t Parser::GlobalSection() {
    if (view_.global == kNone) {
        view_.global = static_cast<uint32_t>(view_.sections.size());
        view_.sections.push_back(Section{});
    }
    return view_.global;
}

void Parser::Problem(uint32_t source, size_t offset, std::string what) {
    if (quiet_ || !d_.rejects_bad_lines || view_.problems.size() >= 100) return;
    std::string_view text = Bytes(view_, source);
    size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
    view_.problems.push_back({source, line, std::move(what)});
}

void Parser::Include(uint32_t source, uint32_t index) {
    const Assignment& a = view_.assignments[index];
    std::optional<std::string_view> value = ValueOf(view_, a);
    if (!load_ || !value || value->empty() || a.section == kNone || a.key != "path") return;
    const std::string& section = view_.sections[a.section].key;
    const std::string& including = view_.sources[source].path;
    if (section != "include") {
        static constexpr std::string_view kIf = "includeif.";
        if (section.compare(0, kIf.size(), kIf) != 0) return;
        if (!ConditionHolds(std::string_view(section).substr(kIf.size()), including, context_)) return;
    }
    IncludeFile(source, Resolve(std::string(*value), including, context_), a.lines.begin, index);
}

void Parser::IncludeFile(uint32_t source, const std::string& named, size_t offset, uint32_t directive) {
    std::string path = std::filesystem::path(named).lexically_normal().string();
    uint32_t depth = view_.sources[source].depth + 1;
    if (depth > context_.max_depth) {
        Problem(source, offset, "includes nested deeper than " + std::to_string(context_.max_depth));
        return;
    }
    if (std::find(chain_.begin(), chain_.end(), path) != chain_.end()) {
        Problem(source, offset, "a file includes itself: " + path);
        return;
    }
    std::optional<std::shared_ptr<const std::string>> bytes = load_(path);
    if (!bytes || !*bytes) return;
    uint32_t added = static_cast<uint32_t>(view_.sources.size());
    view_.sources.push_back(Source{path, *bytes, source, directive, depth});
    ReadFile(added);
}

// mysql's `!include FILE` and `!includedir DIR`, which reads the files of
// DIR whose names end in `.cnf`, in name order.  Other `!` lines mean
// nothing to the owner.
void Parser::MysqlDirective(uint32_t source, size_t line_begin, size_t at, size_t text_end, size_t line_end) {
    std::string_view rest = Bytes(view_, source).substr(at + 1, text_end - at - 1);
    bool folder = rest.substr(0, 10) == "includedir";
    if (!folder && rest.substr(0, 7) != "include") return;
    rest.remove_prefix(folder ? 10 : 7);
    if (!rest.empty() && !rules::IsBlank(d_, rest.front())) return;
    std::string path(rules::Trim(d_, rest));
    if (path.empty()) {
        Problem(source, at, folder ? "'!includedir' without a folder" : "'!include' without a file");
        return;
    }
    view_.directives.push_back(DirectiveLine{source, {line_begin, line_end}});
    if (!load_) return;
    path = Resolve(path, view_.sources[source].path, context_);
    if (!folder) return IncludeFile(source, path, at, kNone);
    if (!list_) return;
    for (const std::string& name : list_(path))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cnf") == 0)
            IncludeFile(source, path + "/" + name, at, kNone);
}

// A unit's drop-ins, after the unit: the `.conf` files of its folders
// (DropInFolders; the search path under $PELKO_UNIT_ROOT where tests set
// it), each name once, from the first folder that has it (a file there
// masks those of the name further on, also when it is empty or cannot be
// read, as a link to /dev/null), in name order.
void Parser::DropIns() {
    if (!load_ || !list_) return;
    std::vector<std::pair<std::string, std::string>> chosen;  // name, path
    const char* root = std::getenv("PELKO_UNIT_ROOT");
    for (const std::string& folder : DropInFolders(view_.sources[0].path, root ? root : ""))
        for (const std::string& name : list_(folder)) {
            if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".conf") != 0) continue;
            if (std::none_of(chosen.begin(), chosen.end(), [&](const auto& c) { return c.first == name; }))
                chosen.emplace_back(name, folder + "/" + name);
        }
    std::sort(chosen.begin(), chosen.end());
    for (const auto& [name, path] : chosen) IncludeFile(0, path, 0, kNone);
}

void Parser::ReadFile(uint32_t source) {
    chain_.push_back(std::filesystem::path(view_.sources[source].path).lexically_normal().string());
    std::shared_ptr<const std::string> keep = view_.sources[source].bytes;
    std::string_view text = *keep;
    size_t pos = 0;
    if (d_.leaves_utf16_alone && Utf16(text)) {
        chain_.pop_back();
        return;
    }
    if (d_.skips_bom && text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    if (source == 0) StartView(view_);
    ReadLines(source, pos, text.size());
    if (source == 0 && d_.includes == Includes::systemd_drop_ins) DropIns();
    chain_.pop_back();
}

void Parser::ReadLines(uint32_t source, size_t pos, size_t to) {
    std::shared_ptr<const std::string> keep = view_.sources[source].bytes;
    std::string_view text = *keep;
    // At most one assignment a line, nearly always.
    view_.assignments.reserve(view_.assignments.size() + 1 + LineBreaks(text.substr(pos, to - pos)));
    uint32_t header = kNone, section = kNone;
    uint32_t open = kNone;   // the assignment continuation lines would extend
    size_t indent = 0;       // indentation of the last header or entry line
    size_t blank_lines = 0;  // blank lines seen inside the open value
    while (pos < to) {
        Line line = LineAt(d_, text, pos);
        size_t at = line.begin;
        while (at < line.text_end && Is(kBlank, text[at])) ++at;
        pos = line.end;
        if (at == line.text_end) {  // a blank line
            if (d_.continuation == Continuation::indented && !d_.blank_lines_in_values)
                open = kNone;
            else if (open != kNone)
                ++blank_lines;
            continue;
        }
        if (Is(kComment, text[at]) && (d_.indented_comments || at == line.begin)) continue;
        if (d_.includes == Includes::mysql && text[at] == '!') {
            MysqlDirective(source, line.begin, at, line.text_end, line.end);
            continue;
        }
        if (d_.continuation == Continuation::indented && open != kNone && at - line.begin > indent) {
            Assignment& a = view_.assignments[open];
            size_t to = line.text_end;
            while (to > at && Is(kBlank, text[to - 1])) --to;
            if (!a.has_value) {
                Problem(source, line.begin, "a line continues an entry that has no value");
                continue;
            }
            std::string& value = Decoded(a);
            value.append(blank_lines + 1, '\n');
            value.append(text.substr(at, to - at));
            blank_lines = 0;
            a.raw.end = to;
            a.lines.end = line.end;
            continue;
        }
        open = kNone;
        blank_lines = 0;
        // A statement at `at`: a header, or an entry; in some dialects an
        // entry may follow a header on its line.
        for (bool first = true; at < line.text_end; first = false) {
            size_t start = first ? line.begin : at;
            const size_t label = first ? LabelStart(d_, text, line.begin, at) : at;
            Header h = label < at ? Header{} : d_.header(d_, text.substr(at, line.text_end - at));
            if (h.ok) {
                HeaderLine hl;
                hl.source = source;
                hl.key = h.key;
                size_t close = at + h.end;
                size_t rest = close;
                while (rest < line.text_end && Is(kBlank, text[rest])) ++rest;
                // A comment after the header belongs to its line: an edit
                // that adds after the header or deletes it takes it along.
                const bool alone = rest == line.text_end || Is(kComment, text[rest]);
                hl.line = {start, alone ? line.end : close};
                hl.name = {at + 1, close > at + 1 ? close - 1 : at + 1};
                hl.section = SectionOf(h);
                header = static_cast<uint32_t>(view_.headers.size());
                section = hl.section;
                if (section != kNone) view_.sections[section].headers.push_back(header);
                view_.headers.push_back(std::move(hl));
                indent = at - line.begin;
                at = rest;
                if (at < line.text_end && Is(kComment, text[at])) at = line.text_end;
                continue;
            }
            if (!h.problem.empty()) {
                Problem(source, at, h.problem);
                break;
            }
            if (header == kNone && !d_.entries_before_header) {
                if (!d_.skips_stray_entries) Problem(source, at, "an entry before the first section header");
                break;
            }
            uint32_t owner = header == kNone ? GlobalSection() : section;
            size_t stop = line.text_end;
            if (d_.comment_start) stop = at + d_.comment_start(d_, text.substr(at, line.text_end - at));
            // Where the owner reads another statement after this one on
            // the line (php: after a tab), this one is bare text.
            size_t next = line.text_end;
            if (d_.statement_end) {
                size_t end = at + d_.statement_end(d_, text.substr(at, stop - at));
                if (end > at && end < stop) next = stop = end;
            }
            size_t delim = at;
            while (delim < stop && !Is(kDelimiter, text[delim])) ++delim;
            bool delimited = delim < stop;
            if (!delimited && (d_.bare_name == BareName::not_entry || d_.bare_name == BareName::refused)) {
                // Text that is no entry: a problem where the owner refuses
                // it.
                std::string_view bare = rules::Trim(d_, text.substr(at, stop - at));
                std::string_view scanned = text.substr(label, bare.data() + bare.size() - text.data() - label);
                if (d_.bare_name == BareName::refused || (d_.valid_bare && !bare.empty() && !d_.valid_bare(scanned)))
                    Problem(source, at, "a line that is no entry, header or comment: '" + std::string(bare) + "'");
                if (next == line.text_end) break;
                for (at = next; at < line.text_end && Is(kBlank, text[at]);) ++at;
                continue;
            }
            size_t name_end = delimited ? delim : stop;
            while (name_end > at && Is(kBlank, text[name_end - 1])) --name_end;
            std::string_view name = text.substr(at, name_end - at);
            if (d_.valid_name ? !d_.valid_name(text.substr(label, name_end - label)) : name.empty()) {
                if (!d_.skips_stray_entries)
                    Problem(source, at, "not an entry: '" + std::string(text.substr(at, line.text_end - at)) + "'");
                break;
            }
            uint32_t index = static_cast<uint32_t>(view_.assignments.size());
            Assignment& a = view_.assignments.emplace_back();
            a.source = source;
            a.header = header;
            a.section = owner;
            a.name = {at, name_end};
            a.delimited = delimited;
            size_t last_end = line.end;
            if (delimited) {
                Value v = d_.value(d_, text, delim + 1);
                a.raw = {v.raw_begin, v.raw_end};
                a.comment = {v.comment_begin, v.comment_end};
                a.has_value = true;
                if (!v.as_written && v.value != text.substr(v.raw_begin, v.raw_end - v.raw_begin)) {
                    a.decoded = static_cast<uint32_t>(view_.decoded.size());
                    view_.decoded.push_back(std::move(v.value));
                }
                if (v.end > line.text_end) last_end = LineAt(d_, text, v.end).end;
                if (!v.problem.empty()) Problem(source, at, v.problem);
            } else {
                a.raw = a.comment = {name_end, name_end};
            }
            a.lines = {start, last_end};
            if (d_.localized_keys && name.size() > 2 && name.back() == ']') {
                size_t open_bracket = name.find('[');
                if (open_bracket != std::string_view::npos && open_bracket > 0)
                    a.locale = {at + open_bracket + 1, name_end - 1};
            }
            a.key = FoldName(d_.entry_fold, name);
            if (owner != kNone) view_.sections[owner].assignments.push_back(index);
            open = index;
            indent = at - line.begin;
            pos = last_end;
            if (d_.includes == Includes::git) Include(source, index);
            break;
        }
    }
}

}  // namespace

View Parse(const Dialect& dialect, std::string path, std::shared_ptr<const std::string> bytes, Loader load,
           const IncludeContext& context, Lister list) {
    View view;
    view.dialect = &dialect;
    if (!bytes) bytes = std::make_shared<const std::string>();
    view.sources.push_back(Source{std::move(path), std::move(bytes), kNone, kNone, 0});
    Parser(view, load, context, list).ReadFile(0);
    return view;
}

namespace {

bool AtLineStart(std::string_view text, size_t at) { return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r'; }

// A header that takes its whole line (no entry after it on the line).
bool Alone(std::string_view text, const HeaderLine& h) {
    return h.line.end == text.size() || AtLineStart(text, h.line.end);
}

Span Shifted(Span span, ptrdiff_t delta) {
    return {static_cast<size_t>(static_cast<ptrdiff_t>(span.begin) + delta),
            static_cast<size_t>(static_cast<ptrdiff_t>(span.end) + delta)};
}

// The indexes [from, to) in a sorted list of assignment indexes.
std::pair<size_t, size_t> RunOf(const std::vector<uint32_t>& list, uint32_t from, uint32_t to) {
    auto first = std::lower_bound(list.begin(), list.end(), from);
    auto last = std::lower_bound(first, list.end(), to);
    return {static_cast<size_t>(first - list.begin()), static_cast<size_t>(last - list.begin())};
}

}  // namespace

std::optional<View> Reparse(const View& before, const std::shared_ptr<const std::string>& bytes, size_t begin,
                            size_t end, ptrdiff_t delta, Reread* reread) {
    const Dialect& d = *before.dialect;
    std::string_view old_text = Bytes(before, 0), text = *bytes;
    if (before.sources.size() != 1 || !before.problems.empty() || before.global != kNone || before.headers.empty())
        return std::nullopt;
    // The header before the change: the last one whose line starts at or
    // before it, which the change must leave whole.
    auto after_it = std::upper_bound(before.headers.begin(), before.headers.end(), begin,
                                     [](size_t at, const HeaderLine& h) { return at < h.line.begin; });
    if (after_it == before.headers.begin()) return std::nullopt;
    const uint32_t h = static_cast<uint32_t>(after_it - before.headers.begin()) - 1;
    const HeaderLine& own = before.headers[h];
    if (own.line.end > begin || !AtLineStart(old_text, own.line.begin) || !Alone(old_text, own)) return std::nullopt;
    const bool last = h + 1 == before.headers.size();
    const HeaderLine* next = last ? nullptr : &before.headers[h + 1];
    if (next && (end > next->line.begin || !Alone(old_text, *next))) return std::nullopt;
    // Read from the header through the next one's line, which must read as
    // the same header at its shifted place: the lines after it then read
    // as before, since a header leaves no value open.
    const size_t from = own.line.begin;
    const size_t to = next ? next->line.end + delta : text.size();
    if (next && !AtLineStart(text, next->line.begin + delta)) return std::nullopt;
    View region;
    region.dialect = &d;
    region.sources.push_back(Source{before.sources[0].path, bytes, kNone, kNone, 0});
    Parser(region, {}, IncludeContext{}, {}).ReadLines(0, from, to);
    const size_t headers = next ? 2 : 1;
    if (!region.problems.empty() || region.headers.size() != headers || region.headers[0].key != own.key ||
        region.headers[0].line.begin != own.line.begin || region.headers[0].line.end != own.line.end)
        return std::nullopt;
    if (next) {
        const HeaderLine& again = region.headers[1];
        if (again.key != next->key || again.line.begin != next->line.begin + delta ||
            again.line.end != next->line.end + delta)
            return std::nullopt;
        for (const Assignment& a : region.assignments)
            if (a.header != 0) return std::nullopt;
    }

    // The old view's assignments of the stretch, and the values they kept.
    auto first_it = std::lower_bound(before.assignments.begin(), before.assignments.end(), from,
                                     [](const Assignment& a, size_t at) { return a.lines.begin < at; });
    auto end_it = next ? std::lower_bound(first_it, before.assignments.end(), size_t{next->line.begin},
                                          [](const Assignment& a, size_t at) { return a.lines.begin < at; })
                       : before.assignments.end();
    const uint32_t i0 = static_cast<uint32_t>(first_it - before.assignments.begin());
    const uint32_t i1 = static_cast<uint32_t>(end_it - before.assignments.begin());
    const uint32_t m = static_cast<uint32_t>(region.assignments.size());
    uint32_t d0 = 0;  // values kept by assignments before the stretch
    for (uint32_t i = i0; i-- > 0;)
        if (before.assignments[i].decoded != kNone) {
            d0 = before.assignments[i].decoded + 1;
            break;
        }
    uint32_t d1 = d0;  // ... and through it
    for (uint32_t i = i1; i-- > i0;)
        if (before.assignments[i].decoded != kNone) {
            d1 = before.assignments[i].decoded + 1;
            break;
        }

    View out;
    out.dialect = &d;
    out.sources.push_back(Source{before.sources[0].path, bytes, kNone, kNone, 0});
    out.bom = text.substr(0, before.bom.size());
    out.eol = before.eol;
    out.headers = before.headers;
    for (uint32_t i = h + 1; i < out.headers.size(); ++i) {
        out.headers[i].line = Shifted(out.headers[i].line, delta);
        out.headers[i].name = Shifted(out.headers[i].name, delta);
    }
    out.decoded.reserve(before.decoded.size() - (d1 - d0) + region.decoded.size());
    out.decoded.insert(out.decoded.end(), before.decoded.begin(), before.decoded.begin() + d0);
    for (std::string& value : region.decoded) out.decoded.push_back(std::move(value));
    out.decoded.insert(out.decoded.end(), before.decoded.begin() + d1, before.decoded.end());
    const int64_t decoded_shift = static_cast<int64_t>(region.decoded.size()) - (d1 - d0);

    out.assignments.reserve(before.assignments.size() - (i1 - i0) + m);
    out.assignments.insert(out.assignments.end(), before.assignments.begin(), first_it);
    for (Assignment& a : region.assignments) {
        a.header = h;
        a.section = own.section;
        if (a.decoded != kNone) a.decoded += d0;
        out.assignments.push_back(std::move(a));
    }
    out.assignments.insert(out.assignments.end(), end_it, before.assignments.end());
    for (size_t i = i0 + m; i < out.assignments.size(); ++i) {
        Assignment& a = out.assignments[i];
        a.lines = Shifted(a.lines, delta);
        a.name = Shifted(a.name, delta);
        a.raw = Shifted(a.raw, delta);
        a.comment = Shifted(a.comment, delta);
        if (a.locale.end != 0) a.locale = Shifted(a.locale, delta);  // {0, 0}: none
        if (a.decoded != kNone) a.decoded = static_cast<uint32_t>(a.decoded + decoded_shift);
    }

    out.sections = before.sections;
    // The stretch's entries are its section's, but where a later section
    // replaces an earlier one, only while no later header of it follows.
    const bool listed = own.section != kNone && (d.repeated_sections != RepeatedSection::last_replaces ||
                                                 before.sections[own.section].headers.back() == h);
    const int64_t count_shift = static_cast<int64_t>(m) - (i1 - i0);
    for (uint32_t s = 0; s < out.sections.size(); ++s) {
        std::vector<uint32_t>& list = out.sections[s].assignments;
        auto [a, b] = RunOf(list, i0, i1);
        if (listed && s == own.section) {
            std::vector<uint32_t> run(m);
            for (uint32_t k = 0; k < m; ++k) run[k] = i0 + k;
            list.erase(list.begin() + a, list.begin() + b);
            list.insert(list.begin() + a, run.begin(), run.end());
            b = a + m;
        } else if (a != b) {
            return std::nullopt;  // the stretch's entries belong to its header's section only
        }
        if (count_shift != 0)
            for (size_t k = b; k < list.size(); ++k) list[k] = static_cast<uint32_t>(list[k] + count_shift);
    }
    out.section_index = before.section_index;
    for (const DirectiveLine& line : before.directives)
        if (line.line.end <= from) out.directives.push_back(line);
    for (const DirectiveLine& line : region.directives)
        if (!next || line.line.begin < next->line.begin + delta) out.directives.push_back(line);
    for (const DirectiveLine& line : before.directives)
        if (next && line.line.begin >= next->line.begin) out.directives.push_back({0, Shifted(line.line, delta)});
    if (reread) *reread = {i0, i1, i0 + m};
    return out;
}

// --- Parts -------------------------------------------------------------------

// A part read at most once: `ready` points at `view` once it is read.
// Readers after that take one atomic load; the first takes a lock (one of
// a few the parts share: a lock each would cost more than the part), and
// no system call, as a once-flag's waking of waiters would.
struct Parts::Slot {
    std::atomic<const View*> ready{nullptr};
    std::unique_ptr<View> view;
    const dialect::Section* section = nullptr;  // in `view`: the section the part was read for
    // Of `section`, where it has many.  A pointer: a scan makes a slot for
    // every section of the file, which a map in place would make 88 bytes.
    std::unique_ptr<EntryIndex> entries;
};

namespace {

// Sections of more entries than this are looked up by an index: a scan
// of fewer costs less than hashing the key.
constexpr size_t kIndexedEntries = 32;

}  // namespace

namespace {

template <typename Make>
const View& ReadOnce(std::atomic<const View*>& ready, std::unique_ptr<View>& view, std::mutex& lock, Make make) {
    if (const View* done = ready.load(std::memory_order_acquire)) return *done;
    std::lock_guard hold(lock);
    if (const View* done = ready.load(std::memory_order_relaxed)) return *done;
    view = make();
    ready.store(view.get(), std::memory_order_release);
    return *view;
}

}  // namespace

// What the header scan found, in flat arrays: a large file has a section
// for nearly every header, and a node or a list of its own for each would
// cost more to make and to free than the scan.
struct Parts::Scanned {
    const Dialect* dialect = nullptr;
    std::string path;
    std::shared_ptr<const std::string> bytes;
    size_t start = 0;              // past a byte-order mark
    std::vector<uint32_t> begins;  // each header line's start, file order, then the file's end
    std::vector<uint32_t> next;    // per header: the next header of its key (kNone: the last)
    // Per section key, first-appearance order: its first and last header,
    // and where its key lies: in the file's bytes (most keys are the name
    // as written), or, with kOwnKey set in its size, in `keys`.
    std::vector<uint32_t> first, last, key_at, key_size;
    std::vector<uint32_t> key_hash;  // per section key: HashOf, cut to 32 bits
    std::string keys;
    ini::NameSlots index;  // key -> section
    uint32_t default_group = kNone;
    // One per section key, and the last for names of no section in the file.
    std::unique_ptr<Slot[]> slots;
    std::array<std::mutex, 8> locks;  // slot i's is locks[i % 8]; the whole view's locks[0]

    static constexpr uint32_t kOwnKey = 1u << 31;

    std::string_view KeyOf(uint32_t group) const {
        const uint32_t size = key_size[group];
        const std::string_view in = size & kOwnKey ? std::string_view(keys) : std::string_view(*bytes);
        return in.substr(key_at[group], size & ~kOwnKey);
    }
    // FNV-1a, inline: the scan hashes every header's key.  Names that
    // differ in their last bytes alone (section1, section2, ...) go to
    // slots apart, which a hash of whole words, mixed, spreads no better
    // than at random: the probe of such a name is shorter.
    static size_t HashOf(std::string_view key) {
        uint64_t hash = 14695981039346656037ull;
        for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return static_cast<size_t>(hash);
    }
    uint32_t Find(std::string_view key) const {
        if (index.empty()) return kNone;
        const ini::Probe probe =
            ini::ProbeHash(index, HashOf(key), [&](uint32_t group) { return KeyOf(group) == key; });
        const uint32_t held = index[probe.slot].held;
        return held == 0 ? kNone : held - 1;
    }
};

namespace {

// Past the last `eol` byte in [from, end), or `from` when there is none.
size_t LineStart(std::string_view text, size_t from, size_t end, char eol) {
    const void* hit = memrchr(text.data() + from, eol, end - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) + 1 : from;
}

// Might the value of an assignment before the line at `begin` go on into
// it?  Where a line ending in a backslash continues: the nearest line
// before it that is no comment ends in one (an odd run or not: the scan
// only errs toward a whole read).
bool MayContinueInto(const Dialect& d, std::string_view text, size_t start, size_t begin) {
    while (begin > start) {
        size_t end = begin - 1;  // the line ending before `begin`
        if (text[end] == '\n' && end > start && text[end - 1] == '\r') --end;
        size_t from = LineStart(text, start, end, '\n');
        if (d.cr_ends_line) from = LineStart(text, from, end, '\r');
        std::string_view line = text.substr(from, end - from);
        if (rules::Trim(d, line).empty()) return false;  // a blank line ends every value
        if (!rules::IsCommentLine(d, line)) return line.back() == '\\';
        begin = from;
    }
    return false;
}

// The bytes of a plain header's name (see Dialect::plain_header_bytes),
// looked up in a table: the scan asks about every byte of every header.
class PlainBytes {
public:
    explicit PlainBytes(const Dialect& d) : any_(!d.plain_header_bytes.empty()) {
        for (int c = 'a'; c <= 'z'; ++c) table_[c] = kPlain;
        for (int c = '0'; c <= '9'; ++c) table_[c] = kPlain;
        for (int c = 'A'; c <= 'Z'; ++c) table_[c] = kPlain | kUpper;
        for (const char c : d.plain_header_bytes) table_[static_cast<unsigned char>(c)] = kPlain;
    }
    // Is `line` (from its `[` to its text's end) a plain header?  *upper:
    // its name holds a capital letter.
    bool Header(std::string_view line, bool* upper) const {
        if (!any_ || line.size() < 3 || line.back() != ']') return false;
        // Every byte looked at, without a branch a byte: names are short.
        uint8_t all = kPlain, some = 0;
        for (const char c : line.substr(1, line.size() - 2)) {
            const uint8_t kind = table_[static_cast<unsigned char>(c)];
            all &= kind;
            some |= kind;
        }
        *upper = (some & kUpper) != 0;
        return all != 0;
    }

    // The line from `begin` of a plain header whose `[` is at `at`, read in
    // one pass over its name, where the line ends right after the `]`:
    // the scan then needs no search for the line's end.  Nothing for
    // other lines, which Header and the header function read.
    std::optional<Line> HeaderLine(const Dialect& d, std::string_view text, size_t begin, size_t at,
                                   bool* upper) const {
        if (!any_) return std::nullopt;
        uint8_t some = 0;
        size_t close = at + 1;
        for (; close < text.size(); ++close) {
            const uint8_t kind = table_[static_cast<unsigned char>(text[close])];
            if (kind == 0) break;
            some |= kind;
        }
        if (close == at + 1 || close == text.size() || text[close] != ']') return std::nullopt;
        const size_t text_end = close + 1;
        size_t end = text_end;  // at the file's end
        if (end < text.size()) {
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            if (crlf)
                end += 2;
            else if (text[end] == '\n' || (text[end] == '\r' && d.cr_ends_line))
                end += 1;
            else
                return std::nullopt;
        }
        *upper = (some & kUpper) != 0;
        return Line{begin, text_end, end};
    }

private:
    static constexpr uint8_t kPlain = 1, kUpper = 2;
    bool any_;
    uint8_t table_[256] = {};
};

// The first `byte` at or after `from`, or the text's size.
size_t NextByte(std::string_view text, size_t from, char byte) {
    const void* hit = std::memchr(text.data() + from, byte, text.size() - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
}

// Is the key one whose section holds include directives?
bool IncludeSection(std::string_view key) { return key == "include" || key.substr(0, 10) == "includeif."; }

}  // namespace

// Tells the scanned headers' sections apart, found[h] telling where
// header h's key lies.  The key table is sized once for every header,
// asked for a few headers ahead, and cut to the sections found.
void Parts::Group(Scanned& scan, const std::vector<ScannedHeader>& found) {
    constexpr size_t kAhead = 8;
    const size_t count = found.size();
    scan.next.assign(count, kNone);
    if (count == 0) return;
    scan.index.assign(ini::SlotCount(count), ini::NameSlot{});
    const size_t mask = scan.index.size() - 1;
    for (std::vector<uint32_t>* list : {&scan.first, &scan.last, &scan.key_at, &scan.key_size, &scan.key_hash})
        list->reserve(count);
    for (size_t h = 0; h < count; ++h) {
        if (h + kAhead < count) __builtin_prefetch(scan.index.data() + (found[h + kAhead].hash & mask));
        const ScannedHeader& f = found[h];
        const std::string_view key =
            (f.size & Scanned::kOwnKey ? std::string_view(scan.keys) : std::string_view(*scan.bytes))
                .substr(f.at, f.size & ~Scanned::kOwnKey);
        const ini::Probe probe =
            ini::ProbeHash(scan.index, f.hash, [&](uint32_t group) { return scan.KeyOf(group) == key; });
        if (const uint32_t held = scan.index[probe.slot].held) {
            scan.next[scan.last[held - 1]] = static_cast<uint32_t>(h);
            scan.last[held - 1] = static_cast<uint32_t>(h);
            continue;
        }
        ini::Hold(scan.index, probe, static_cast<uint32_t>(scan.first.size()) + 1);
        scan.first.push_back(static_cast<uint32_t>(h));
        scan.last.push_back(static_cast<uint32_t>(h));
        scan.key_at.push_back(f.at);
        scan.key_size.push_back(f.size);
        scan.key_hash.push_back(f.hash);
    }
    const size_t sections = scan.first.size();
    if (ini::SlotCount(sections) < scan.index.size()) ini::Rehash(scan.index, ini::SlotCount(sections));
}

Parts::Parts() = default;
Parts::~Parts() = default;

Parts::Parts(View whole) : whole_(std::make_unique<Slot>()) {
    whole_->view = std::make_unique<View>(std::move(whole));
    whole_->ready = whole_->view.get();
}

std::unique_ptr<Parts> Parts::Scan(const Dialect& d, std::string path, std::shared_ptr<const std::string> bytes,
                                   bool follows_includes) {
    if (!bytes) bytes = std::make_shared<const std::string>();
    std::string_view text = *bytes;
    if (d.leaves_utf16_alone && Utf16(text)) return nullptr;
    if (d.comment_chars.find('[') != std::string_view::npos || d.blanks.find('[') != std::string_view::npos)
        return nullptr;
    if (follows_includes && d.includes == Includes::mysql && text.find("!include") != std::string_view::npos)
        return nullptr;
    if (follows_includes && d.includes == Includes::systemd_drop_ins) return nullptr;  // other files follow
    auto scan = std::make_unique<Scanned>();
    scan->dialect = &d;
    scan->bytes = std::move(bytes);
    scan->start = TextStart(d, text);
    const size_t start = scan->start;
    // Per header, taken while its line is at hand: where its key lies (see
    // Scanned) and its hash, so that the sections are told apart after the
    // pass with the key table sized once.
    std::vector<ScannedHeader> found;
    std::string made;  // a key the header function or a fold made
    const PlainBytes plain(d);
    size_t after_header = start;  // the last header's start
    // The first backslash at or after after_header: one search reaches past
    // many headers, where one between each two would cost a call each.
    size_t backslash = d.continuation == Continuation::backslash ? NextByte(text, start, '\\') : text.size();
    for (size_t pos = start; pos < text.size();) {
        const void* bracket = std::memchr(text.data() + pos, '[', text.size() - pos);
        if (!bracket) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(bracket) - text.data());
        pos = at + 1;
        size_t begin = at;
        while (begin > start && rules::IsBlank(d, text[begin - 1])) --begin;
        if (begin > start && text[begin - 1] != '\n' && !(d.cr_ends_line && text[begin - 1] == '\r')) {
            // A header may follow a statement a tab ends (php: `a<TAB>[x]`).
            if (d.statement_end && text.substr(begin, at - begin).find('\t') != std::string_view::npos) return nullptr;
            continue;
        }
        // Spaces alone before it make the line a name, no header (php).
        if (at > begin && LabelStart(d, text, begin, at) == begin) return nullptr;
        bool upper = false;
        const std::optional<Line> plain_line = plain.HeaderLine(d, text, begin, at, &upper);
        const Line line = plain_line ? *plain_line : LineAt(d, text, begin);
        pos = line.end;
        if (line.text_end <= at) continue;  // behind a NUL that ends the line's text
        // The header's key, and where on its line the header ends.
        std::string_view key;
        size_t rest = line.text_end;
        // The line from its `[` (before the text's end, so never empty).
        const std::string_view from_bracket(text.data() + at, line.text_end - at);
        if (plain_line || plain.Header(from_bracket, &upper)) {
            key = from_bracket.substr(1, from_bracket.size() - 2);
            if (upper && d.plain_header_fold != Fold::exact) key = made = FoldName(Fold::ascii_case, key);
        } else {
            Header h = d.header(d, from_bracket);
            if (!h.ok) continue;
            key = made = std::move(h.key);
            rest = at + h.end;
        }
        if (at > begin && d.continuation == Continuation::indented) return nullptr;
        // The lines MayContinueInto looks at lie after the last header's
        // start: where they hold no backslash, none goes on.
        if (d.continuation == Continuation::backslash) {
            if (backslash < after_header) backslash = NextByte(text, after_header, '\\');
            if (backslash < begin && MayContinueInto(d, text, start, begin)) return nullptr;
        }
        if (follows_includes && d.includes == Includes::git && IncludeSection(key)) return nullptr;
        while (rest < line.text_end && rules::IsBlank(d, text[rest])) ++rest;
        if (rest < line.text_end && d.comment_chars.find(text[rest]) == std::string_view::npos &&
            d.header(d, text.substr(rest, line.text_end - rest)).ok)
            return nullptr;
        // ... or after a statement on its line that a tab ends (php).
        if (d.statement_end && text.substr(rest, line.text_end - rest).find('[') != std::string_view::npos)
            return nullptr;
        if (key.size() >= Scanned::kOwnKey) return nullptr;
        const auto hash = static_cast<uint32_t>(Scanned::HashOf(key));
        if (key.data() == text.data() + at + 1 || text.substr(at + 1, key.size()) == key) {
            found.push_back({static_cast<uint32_t>(at + 1), static_cast<uint32_t>(key.size()), hash});
        } else {
            found.push_back(
                {static_cast<uint32_t>(scan->keys.size()), static_cast<uint32_t>(key.size()) | Scanned::kOwnKey, hash});
            scan->keys += key;
        }
        scan->begins.push_back(static_cast<uint32_t>(begin));
        after_header = begin;
    }
    Group(*scan, found);
    scan->begins.push_back(static_cast<uint32_t>(text.size()));
    if (!d.default_section.empty()) scan->default_group = scan->Find(d.default_section);
    scan->slots = std::make_unique<Slot[]>(scan->first.size() + 1);
    scan->path = std::move(path);
    std::unique_ptr<Parts> parts(new Parts());
    parts->scan_ = std::move(scan);
    parts->whole_ = std::make_unique<Slot>();
    return parts;
}

Found Parts::Read(uint32_t slot, uint32_t group, bool with_prefix) const {
    Scanned& scan = *scan_;
    Slot& part = scan.slots[slot];
    const View& read = ReadOnce(part.ready, part.view, scan.locks[slot % scan.locks.size()], [&] {
        auto view = std::make_unique<View>();
        view->dialect = scan.dialect;
        view->sources.push_back(Source{scan.path, scan.bytes, kNone, kNone, 0});
        StartView(*view);
        // The occurrences of the section and of the default one, in file
        // order: each read from its header to the next header.
        std::vector<uint32_t> occurrences;
        for (uint32_t h = group == kNone ? kNone : scan.first[group]; h != kNone; h = scan.next[h])
            occurrences.push_back(h);
        if (scan.default_group != kNone && scan.default_group != group) {
            for (uint32_t h = scan.first[scan.default_group]; h != kNone; h = scan.next[h]) occurrences.push_back(h);
            std::sort(occurrences.begin(), occurrences.end());
        }
        Parser parser(*view, {}, IncludeContext{}, {});
        parser.Quiet();
        if (with_prefix && scan.start < scan.begins.front()) parser.ReadLines(0, scan.start, scan.begins.front());
        for (uint32_t h : occurrences) parser.ReadLines(0, scan.begins[h], scan.begins[h + 1]);
        // Published with the view: later reads of the part need not look
        // for its section again.
        if (group != kNone) part.section = FindSectionByKey(*view, scan.KeyOf(group));
        if (part.section && part.section->assignments.size() > kIndexedEntries)
            part.entries = std::make_unique<EntryIndex>(IndexEntries(*view, *part.section));
        return view;
    });
    return {&read, part.section, part.entries.get()};
}

const View& Parts::Section(std::string_view face_name) const { return *Find(face_name).view; }

Found Parts::Find(std::string_view face_name) const {
    if (!scan_) return {whole_->view.get(), FindSection(*whole_->view, face_name)};
    const Scanned& scan = *scan_;
    KeyRoom room;
    const std::optional<std::string_view> key = SectionKey(*scan.dialect, face_name, room);
    const uint32_t group = key ? scan.Find(*key) : kNone;
    if (group != kNone) return Read(group, group, key->empty());
    // A name of no section shares the last slot; so does the empty one,
    // which alone needs the entries before any header (and finds them
    // there where no `[]` header names a section).
    Found found = Read(static_cast<uint32_t>(scan.first.size()), kNone, true);
    found.section = key ? FindSectionByKey(*found.view, *key) : nullptr;
    return found;
}

const View& Parts::Whole() const {
    if (!scan_) return *whole_->view;
    return ReadOnce(whole_->ready, whole_->view, scan_->locks[0],
                    [&] { return std::make_unique<View>(Parse(*scan_->dialect, scan_->path, scan_->bytes)); });
}

std::optional<Parts::Spliced> Parts::Splice(std::shared_ptr<const std::string> bytes, size_t begin, size_t end,
                                            ptrdiff_t delta) const {
    if (!scan_ || !bytes) return std::nullopt;
    const Scanned& scan = *scan_;
    const Dialect& d = *scan.dialect;
    const std::string_view old_text = *scan.bytes, text = *bytes;
    const size_t count = scan.begins.size() - 1;  // header lines; begins ends with the file's end
    // The header before the change (a line added before a header goes with
    // the section before it), whose line it must leave whole, and the next,
    // which it must not reach.
    const size_t within = begin == end && begin > 0 ? begin - 1 : begin;
    const auto after = std::upper_bound(scan.begins.begin(), scan.begins.begin() + count, within);
    if (after == scan.begins.begin()) return std::nullopt;
    const uint32_t h = static_cast<uint32_t>(after - scan.begins.begin()) - 1;
    const size_t from = scan.begins[h], old_to = scan.begins[h + 1];
    const bool last = h + 1 == count;
    if (begin < LineAt(d, old_text, from).end || end > old_to) return std::nullopt;
    // Read from the header through the next one's line, which must read as
    // a header alone on its line at its shifted place: the lines after it
    // then read as before, a header leaving no value open.
    const size_t next_at = static_cast<size_t>(static_cast<ptrdiff_t>(old_to) + delta);
    const size_t to = last ? text.size() : LineAt(d, text, next_at).end;
    Spliced out;
    View& region = out.region;
    region.dialect = &d;
    region.sources.push_back(Source{scan.path, bytes, kNone, kNone, 0});
    StartView(region);
    Parser(region, {}, IncludeContext{}, {}).ReadLines(0, from, to);
    if (!region.problems.empty() || region.headers.size() != (last ? 1u : 2u) || region.headers[0].line.begin != from ||
        (!last && region.headers[1].line.begin != next_at))
        return std::nullopt;
    for (const Assignment& a : region.assignments)
        if (a.header != 0) return std::nullopt;
    // A new include line would be read only where the scan refused the file.
    static constexpr std::string_view kInclude = "!include";
    if (d.includes == Includes::mysql && text.substr(from, to - from).find(kInclude) != std::string_view::npos &&
        old_text.substr(from, old_to - from).find(kInclude) == std::string_view::npos)
        return std::nullopt;

    auto carried = std::make_unique<Scanned>();
    Scanned& next = *carried;
    next.dialect = scan.dialect;
    next.path = scan.path;
    next.bytes = std::move(bytes);
    next.start = scan.start;
    next.begins = scan.begins;
    for (size_t i = h + 1; i < next.begins.size(); ++i)
        next.begins[i] = static_cast<uint32_t>(static_cast<ptrdiff_t>(next.begins[i]) + delta);
    next.next = scan.next;
    next.first = scan.first;
    next.last = scan.last;
    next.key_at = scan.key_at;
    next.key_size = scan.key_size;
    next.key_hash = scan.key_hash;
    // Keys read from the file's bytes after the change move with them.
    for (size_t g = 0; g < next.key_at.size(); ++g)
        if (!(next.key_size[g] & Scanned::kOwnKey) && next.key_at[g] >= old_to)
            next.key_at[g] = static_cast<uint32_t>(static_cast<ptrdiff_t>(next.key_at[g]) + delta);
    next.keys = scan.keys;
    next.index = scan.index;
    next.default_group = scan.default_group;
    next.slots = std::make_unique<Slot[]>(next.first.size() + 1);
    out.parts.reset(new Parts());
    out.parts->scan_ = std::move(carried);
    out.parts->whole_ = std::make_unique<Slot>();
    out.old_lines = {from, old_to};
    return out;
}

namespace {

// Each header's section in a scan, from the sections' chains.
std::vector<uint32_t> GroupsOf(const std::vector<uint32_t>& first, const std::vector<uint32_t>& next) {
    std::vector<uint32_t> group(next.size(), kNone);
    for (uint32_t g = 0; g < first.size(); ++g)
        for (uint32_t h = first[g]; h != kNone; h = next[h]) group[h] = g;
    return group;
}

}  // namespace

std::optional<Parts::Rescanned> Parts::Rescan(const std::shared_ptr<const std::string>& bytes,
                                              const std::vector<Change>& changes) const {
    if (!scan_ || !bytes || changes.empty()) return std::nullopt;
    const Scanned& old = *scan_;
    const Dialect& d = *old.dialect;
    const std::string_view old_text = *old.bytes, text = *bytes;
    const size_t n = old.begins.size() - 1;  // header lines
    // Where a byte outside every change now stands: past the changes
    // before it (a line inserted at it goes before it).
    const auto moved = [&](size_t at) {
        ptrdiff_t shift = 0;
        for (const Change& c : changes)
            if (c.begin < at || (c.begin == at && c.end == at))
                shift += static_cast<ptrdiff_t>(c.size) - static_cast<ptrdiff_t>(c.end - c.begin);
        return static_cast<size_t>(static_cast<ptrdiff_t>(at) + shift);
    };
    // The stretches, as old header indexes: from the last header whose line
    // lies before a change (-1: the file's start) to the first at or after
    // its end (n: the file's end), overlapping ones joined.
    std::vector<std::pair<ptrdiff_t, size_t>> stretches;
    for (const Change& c : changes) {
        ptrdiff_t from = std::upper_bound(old.begins.begin(), old.begins.begin() + n, c.begin) - old.begins.begin() - 1;
        while (from >= 0 && LineAt(d, old_text, old.begins[from]).end > c.begin) --from;
        const size_t to = std::lower_bound(old.begins.begin(), old.begins.begin() + n, c.end) - old.begins.begin();
        if (!stretches.empty() && from < static_cast<ptrdiff_t>(stretches.back().second))
            stretches.back().second = std::max(stretches.back().second, to);
        else
            stretches.emplace_back(from, to);
    }
    // The new file's scan: each stretch's lines scanned again, every header
    // outside them carried over, shifted, with its key.  A header's scan
    // looks back no further than the header line before it, so those
    // outside read as they did; what refuses the scan of a whole file with
    // its includes followed is looked for in all of it.
    static constexpr std::string_view kInclude = "!include";
    if (d.includes == Includes::systemd_drop_ins ||
        (d.includes == Includes::mysql && text.find(kInclude) != std::string_view::npos))
        return std::nullopt;
    const std::vector<uint32_t> old_group = GroupsOf(old.first, old.next);
    if (d.includes == Includes::git)
        for (uint32_t g = 0; g < old.first.size(); ++g)
            if (IncludeSection(old.KeyOf(g))) return std::nullopt;
    auto scan = std::make_unique<Scanned>();
    Scanned& now = *scan;
    now.dialect = &d;
    now.path = old.path;
    now.bytes = bytes;
    now.start = TextStart(d, text);
    std::vector<ScannedHeader> keyed;
    keyed.reserve(n + 1);
    now.begins.reserve(n + 2);
    const auto own = [&](std::string_view key, uint32_t hash) {
        keyed.push_back(
            {static_cast<uint32_t>(now.keys.size()), static_cast<uint32_t>(key.size()) | Scanned::kOwnKey, hash});
        now.keys += key;
    };
    // Header k of the old scan, with its section's hash: its key where the
    // file's bytes hold it (on its own line, which no change touched: at
    // its section's first header), else a copy.  The file's bytes are not
    // read, which for a large file would cost a cache miss a header.
    const auto carry = [&](size_t k) {
        const uint32_t g = old_group[k];
        now.begins.push_back(static_cast<uint32_t>(moved(old.begins[k])));
        if (!(old.key_size[g] & Scanned::kOwnKey) && old.first[g] == k)
            keyed.push_back({static_cast<uint32_t>(moved(old.key_at[g])), old.key_size[g], old.key_hash[g]});
        else
            own(old.KeyOf(g), old.key_hash[g]);
    };
    std::vector<std::pair<size_t, size_t>> inside;  // per stretch: the new header indexes [first, end) in it
    size_t k = 0;
    for (const auto& [from, to] : stretches) {
        for (; static_cast<ptrdiff_t>(k) <= from; ++k) carry(k);
        const size_t begin = from >= 0 ? moved(old.begins[from]) : 0;
        const size_t end = to < n ? LineAt(d, text, moved(old.begins[to])).end : text.size();
        std::unique_ptr<Parts> piece =
            Scan(d, old.path, std::make_shared<const std::string>(text.substr(begin, end - begin)), true);
        if (!piece || !piece->scan_) return std::nullopt;
        const Scanned& part = *piece->scan_;
        const std::vector<uint32_t> part_group = GroupsOf(part.first, part.next);
        // It starts at the stretch's first header and ends at its last,
        // which are carried.
        size_t first = 0, last = part.begins.size() - 1;
        if (from >= 0 && (last == first || part.begins[first++] != 0)) return std::nullopt;
        if (to < n && (last == first || begin + part.begins[--last] != moved(old.begins[to]))) return std::nullopt;
        inside.emplace_back(now.begins.size(), now.begins.size() + last - first);
        for (size_t h = first; h < last; ++h) {
            now.begins.push_back(static_cast<uint32_t>(begin + part.begins[h]));
            own(part.KeyOf(part_group[h]), part.key_hash[part_group[h]]);
        }
        k = to;
    }
    for (; k < n; ++k) carry(k);
    Group(now, keyed);
    now.begins.push_back(static_cast<uint32_t>(text.size()));
    if (!d.default_section.empty()) now.default_group = now.Find(d.default_section);
    now.slots = std::make_unique<Slot[]>(now.first.size() + 1);
    std::unique_ptr<Parts> parts(new Parts());
    parts->scan_ = std::move(scan);
    parts->whole_ = std::make_unique<Slot>();

    Rescanned out;
    for (size_t i = 0; i < stretches.size(); ++i) {
        const auto [from, to] = stretches[i];
        const bool ends_at_header = to < n;
        Stretch stretch;
        for (auto [view, source, begin, end, quiet] :
             {std::tuple{&stretch.before, old.bytes, from >= 0 ? size_t{old.begins[from]} : old.start,
                         ends_at_header ? LineAt(d, old_text, old.begins[to]).end : old_text.size(), true},
              std::tuple{&stretch.after, bytes, from >= 0 ? moved(old.begins[from]) : now.start,
                         ends_at_header ? LineAt(d, text, moved(old.begins[to])).end : text.size(), false}}) {
            view->dialect = &d;
            view->sources.push_back(Source{old.path, source, kNone, kNone, 0});
            StartView(*view);
            Parser parser(*view, {}, IncludeContext{}, {});
            if (quiet) parser.Quiet();
            parser.ReadLines(0, begin, end);
            // No entry on the line of the header that ends the stretch.
            if (ends_at_header && !view->headers.empty())
                for (const Assignment& a : view->assignments)
                    if (a.header == view->headers.size() - 1) return std::nullopt;
        }
        if (!stretch.after.problems.empty()) return std::nullopt;
        // The new stretch reads the headers the scan found: the one it
        // starts at, those inside, the one it ends at.
        std::vector<size_t> found;
        for (const HeaderLine& h : stretch.after.headers) found.push_back(h.line.begin);
        std::vector<size_t> scanned;
        if (from >= 0) scanned.push_back(moved(old.begins[from]));
        for (size_t h = inside[i].first; h < inside[i].second; ++h)
            if (from < 0 || now.begins[h] != moved(old.begins[from])) scanned.push_back(now.begins[h]);
        if (ends_at_header) scanned.push_back(moved(old.begins[to]));
        if (found != scanned) return std::nullopt;
        out.stretches.push_back(std::move(stretch));
    }
    out.parts = std::move(parts);
    return out;
}

std::string_view Parts::Text() const {
    if (scan_) return *scan_->bytes;
    const View& whole = *whole_->view;
    return whole.sources.empty() || !whole.sources[0].bytes ? std::string_view() : Bytes(whole, 0);
}

size_t Parts::Footprint() const {
    if (!scan_) return sizeof(Parts) + sizeof(Slot) + dialect::Footprint(*whole_->view);
    const Scanned& scan = *scan_;
    size_t bytes = sizeof(Parts) + sizeof(Slot) + sizeof(Scanned) + scan.path.capacity() + scan.bytes->capacity();
    bytes += (scan.begins.capacity() + scan.next.capacity() + scan.first.capacity() + scan.last.capacity() +
              scan.key_at.capacity() + scan.key_size.capacity() + scan.key_hash.capacity()) *
             sizeof(uint32_t);
    bytes += scan.keys.capacity() + scan.index.capacity() * sizeof(ini::NameSlot);
    return bytes + (scan.first.size() + 1) * sizeof(Slot);
}

}  // namespace store::dialect
