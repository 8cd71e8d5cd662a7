// The profile store against a plain model of its rules.  An input is a
// file's bytes and a sequence of calls; each call goes through the store on
// a real file, and the model says what the call must return and, for a
// write, the exact bytes the file must hold afterwards: a set value reads
// back, a deleted entry or section is gone, a rename respells in place or
// merges, a clear empties every value, lists match, and every byte the call
// does not edit stays.  Calls also run in groups: in the thread's edit scope
// (committed once at its end) or in an edit session (committed or
// discarded); inside, reads see the group's pending writes while the file
// on disk stays as it was, and afterwards it holds the model's bytes, or
// after a discard its old bytes.  A file that starts empty is written only
// by the store, and then, after every write the store takes, the library's
// section scan finds exactly the store's sections, in order, byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "lib/profile/section_scan.h"
#include "store/edit_session.h"
#include "store/profile_store.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\x1a'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return s;
}

bool Same(std::string_view a, std::string_view b) {
    a = Trim(a), b = Trim(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) return s.substr(1, s.size() - 2);
    return s;
}

bool EndsLine(std::string_view s) { return !s.empty() && (s.back() == '\n' || s.back() == '\r'); }

// Offsets are into the whole file.
struct EntryLine {
    size_t begin, end;              // the line with its ending
    std::string_view name, value;   // trimmed
    size_t value_begin, value_end;  // the trimmed value's place
};
struct Chunk {  // the preamble, or a header line and the lines up to the next
    size_t begin, end;
    bool header = false;
    std::string_view name;
    size_t header_end = 0;
    std::vector<EntryLine> entries;
};
struct Model {
    bool alone = false;
    size_t body = 0;  // past the byte-order mark
    std::string eol = "\n";
    std::vector<Chunk> chunks;  // [0] is the preamble

    const Chunk* Find(std::string_view section) const {
        for (const Chunk& c : chunks)
            if (c.header && Same(c.name, section)) return &c;
        return nullptr;
    }
    static const EntryLine* Find(const Chunk& c, std::string_view entry) {
        for (const EntryLine& e : c.entries)
            if (Same(e.name, entry)) return &e;
        return nullptr;
    }
};

Model Parse(std::string_view f) {
    Model m;
    if (f.size() >= 2 && ((f[0] == '\xFF' && f[1] == '\xFE') || (f[0] == '\xFE' && f[1] == '\xFF'))) {
        m.alone = true;
        return m;
    }
    if (f.substr(0, 3) == "\xEF\xBB\xBF") m.body = 3;
    size_t first = f.find_first_of("\r\n", m.body);
    if (first != std::string_view::npos && f[first] == '\r') m.eol = f.substr(first, 2) == "\r\n" ? "\r\n" : "\r";
    m.chunks.push_back({m.body, m.body, false, {}, 0, {}});
    for (size_t pos = m.body; pos < f.size();) {
        size_t stop = f.find_first_of("\r\n", pos);
        size_t end = stop == std::string_view::npos ? f.size() : stop + (f.substr(stop, 2) == "\r\n" ? 2 : 1);
        std::string_view text = f.substr(pos, (stop == std::string_view::npos ? f.size() : stop) - pos);
        text = text.substr(0, text.find('\0'));
        size_t lead = 0;
        while (lead < text.size() && Blank(text[lead])) ++lead;
        size_t close = text.rfind(']');
        if (lead < text.size() && text[lead] == '[' && close != std::string_view::npos && close > lead) {
            m.chunks.back().end = pos;
            m.chunks.push_back({pos, end, true, Trim(text.substr(lead + 1, close - lead - 1)), end, {}});
        } else {
            size_t eq = text.find('=');
            if (m.chunks.size() > 1 && lead < text.size() && text[lead] != ';' && eq != std::string_view::npos) {
                std::string_view value = text.substr(eq + 1);
                size_t vb = eq + 1;
                while (vb < text.size() && Blank(text[vb])) ++vb;
                value = Trim(value);
                m.chunks.back().entries.push_back(
                    {pos, end, Trim(text.substr(0, eq)), value, pos + vb, pos + vb + value.size()});
            }
        }
        m.chunks.back().end = end;
        pos = end;
    }
    return m;
}

std::string Replace(std::string_view f, size_t begin, size_t end, std::string_view with) {
    return std::string(f.substr(0, begin)).append(with).append(f.substr(end));
}

bool Breaks(std::string_view x) { return x.find_first_of("\r\n") != std::string_view::npos; }

// An entry name that would inject lines, or read back as another entry, a
// header or a comment.
bool BadEntryName(std::string_view k) {
    std::string_view name = Trim(k);
    return Breaks(k) || name.find('=') != std::string_view::npos ||
           (!name.empty() && (name[0] == '[' || name[0] == ';'));
}

// A set that would inject lines, or whose name is bad.
bool Refused(std::string_view s, std::string_view k, std::string_view v) {
    return Breaks(s) || Breaks(v) || BadEntryName(k);
}

// The library's section scan ends the text at a Ctrl-Z, takes a header's
// name to its first ']' and at most 1021 bytes, and judges a line in
// 1023-byte pieces: the store refuses to write what it would read so.
bool HasCtrlZ(std::string_view x) { return x.find('\x1a') != std::string_view::npos; }
bool SplitsIntoHeader(std::string_view line) {
    for (size_t at = 1023; at < line.size(); at += 1023)
        if (line[at] == '[') return true;
    return false;
}

// A set's outcome: refused, or the file after it (nothing when nothing
// changes).
struct Set {
    bool refused = false;
    std::optional<std::string> after;
};

Set AfterSet(std::string_view f, const Model& m, std::string_view s, std::string_view k, std::string_view v) {
    while (!v.empty() && Blank(v.front())) v.remove_prefix(1);
    const std::string content = std::string(Trim(k)) + "=" + std::string(v);
    const bool new_line_refused = HasCtrlZ(Trim(k)) || HasCtrlZ(v) || SplitsIntoHeader(content);
    std::string line = content + m.eol;
    const Chunk* c = m.Find(s);
    if (c == nullptr) {
        const std::string_view name = Trim(s);
        if (name.find(']') != std::string_view::npos || name.size() > 1021 || HasCtrlZ(name) || new_line_refused)
            return {true, {}};
        std::string out(f);
        if (f.size() > m.body && !EndsLine(f)) out += m.eol;
        return {false, out + "[" + std::string(name) + "]" + m.eol + line};
    }
    if (const EntryLine* e = Model::Find(*c, k)) {
        if (Unquote(Trim(v)) == Unquote(e->value)) return {};
        const size_t content_end = std::min(f.find_first_of("\r\n", e->value_end), e->end);
        const std::string edited = std::string(f.substr(e->begin, e->value_begin - e->begin)) + std::string(v) +
                                   std::string(f.substr(e->value_end, content_end - e->value_end));
        if (HasCtrlZ(v) || SplitsIntoHeader(edited)) return {true, {}};
        return {false, Replace(f, e->value_begin, e->value_end, v)};
    }
    if (new_line_refused) return {true, {}};
    size_t at = c->entries.empty() ? c->header_end : c->entries.back().end;
    if (at == c->end && !EndsLine(f.substr(c->begin, c->end - c->begin))) line.insert(0, m.eol);
    return {false, Replace(f, at, at, line)};
}

// A call's outcome: refused or not, and the file after it (the same bytes
// when nothing changes; a clear that stops keeps what it cleared).
struct Outcome {
    bool refused = false;
    std::string after;
};

size_t At(std::string_view f, std::string_view part) { return size_t(part.data() - f.data()); }

// The line from `begin` with [from, to) replaced by `with`, without its ending.
std::string LineWith(std::string_view f, size_t begin, size_t from, size_t to, std::string_view with) {
    const size_t content_end = std::min(f.find_first_of("\r\n", to), f.size());
    return std::string(f.substr(begin, from - begin)).append(with).append(f.substr(to, content_end - to));
}

struct Cut {
    size_t begin, end;
    std::string with;
};

// The file with the cuts applied; they must not overlap.
std::string Edited(std::string_view f, std::vector<Cut> cuts) {
    std::sort(cuts.begin(), cuts.end(),
              [](const Cut& a, const Cut& b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
    std::string out;
    size_t from = 0;
    for (const Cut& c : cuts) {
        out.append(f.substr(from, c.begin - from)).append(c.with);
        from = c.end;
    }
    return out.append(f.substr(from));
}

Outcome SetOutcome(std::string_view f, const Model& m, std::string_view s, std::string_view k, std::string_view v) {
    if (m.alone || Refused(s, k, v)) return {true, std::string(f)};
    Set set = AfterSet(f, m, s, k, v);
    return {set.refused, set.after ? *set.after : std::string(f)};
}

// A value moved into another entry's line is written there: as a set's
// value, it must hold no Ctrl-Z and not split the line into a header.
bool MovableInto(std::string_view f, const EntryLine& into, std::string_view value) {
    return !HasCtrlZ(value) && !SplitsIntoHeader(LineWith(f, into.begin, into.value_begin, into.value_end, value));
}

// A merge of `from` into `into`: the target's entries of the names that
// `from` holds first take those values; every other line after the old
// header moves, in order, to right after the target's last entry; the old
// header goes.  Refused when a value cannot move.
Outcome Merge(std::string_view f, const Model& m, const Chunk& from, const Chunk& into) {
    std::vector<Cut> cuts;
    std::vector<const EntryLine*> taken;
    for (const EntryLine& e : from.entries) {
        const EntryLine* t = Model::Find(from, e.name) == &e ? Model::Find(into, e.name) : nullptr;
        if (t == nullptr) continue;
        const std::string_view value = f.substr(e.value_begin, e.value_end - e.value_begin);
        if (!MovableInto(f, *t, value)) return {true, std::string(f)};
        cuts.push_back({t->value_begin, t->value_end, std::string(value)});
        taken.push_back(&e);
    }
    std::string block;
    size_t pos = from.header_end;
    for (const EntryLine* e : taken) {
        block.append(f.substr(pos, e->begin - pos));
        pos = e->end;
    }
    block.append(f.substr(pos, from.end - pos));
    const size_t at = into.entries.empty() ? into.header_end : into.entries.back().end;
    if (!block.empty()) {
        if (at == into.end && !EndsLine(f.substr(into.begin, into.end - into.begin))) block.insert(0, m.eol);
        if (!EndsLine(block)) block += m.eol;
    }
    cuts.push_back({at, at, block});
    cuts.push_back({from.begin, from.end, ""});
    return {false, Edited(f, cuts)};
}

Outcome RenameSectionOutcome(std::string_view f, const Model& m, std::string_view s, std::string_view n) {
    if (m.alone || Breaks(s) || Breaks(n)) return {true, std::string(f)};
    const Chunk* from = m.Find(s);
    if (from == nullptr) return {false, std::string(f)};
    const std::string_view name = Trim(n);
    const size_t begin = At(f, from->name), end = begin + from->name.size();
    if (Same(from->name, name)) return {false, Replace(f, begin, end, name)};
    if (const Chunk* into = m.Find(name)) return Merge(f, m, *from, *into);
    // A new name is written into the header, so it must read alike to the
    // section scan, as the name of a section a set adds must.
    if (name.find(']') != std::string_view::npos || name.size() > 1021 || HasCtrlZ(name) ||
        SplitsIntoHeader(LineWith(f, from->begin, begin, end, name)))
        return {true, std::string(f)};
    return {false, Replace(f, begin, end, name)};
}

Outcome RenameEntryOutcome(std::string_view f, const Model& m, std::string_view s, std::string_view k,
                           std::string_view n) {
    if (m.alone || Breaks(s) || Breaks(k) || BadEntryName(n)) return {true, std::string(f)};
    const Chunk* c = m.Find(s);
    const EntryLine* e = c ? Model::Find(*c, k) : nullptr;
    if (e == nullptr) return SetOutcome(f, m, s, n, "");
    const std::string_view name = Trim(n);
    const size_t begin = At(f, e->name), end = begin + e->name.size();
    if (Same(e->name, name)) return {false, Replace(f, begin, end, name)};
    const EntryLine* t = Model::Find(*c, name);
    if (t == nullptr) {
        if (HasCtrlZ(name) || SplitsIntoHeader(LineWith(f, e->begin, begin, end, name))) return {true, std::string(f)};
        return {false, Replace(f, begin, end, name)};
    }
    const std::string_view value = f.substr(e->value_begin, e->value_end - e->value_begin);
    if (!MovableInto(f, *t, value)) return {true, std::string(f)};
    return {false, Edited(f, {{t->value_begin, t->value_end, std::string(value)}, {e->begin, e->end, ""}})};
}

// Every value emptied, in file order, up to an entry whose name a set
// refuses (one starting with '['), which stops the clear.
Outcome ClearOutcome(std::string_view f, const Model& m, std::string_view s) {
    if (m.alone || Breaks(s)) return {true, std::string(f)};
    const Chunk* c = m.Find(s);
    std::vector<Cut> cuts;
    bool stopped = false;
    for (const EntryLine& e : c ? c->entries : std::vector<EntryLine>{}) {
        if (!e.name.empty() && e.name[0] == '[') {
            stopped = true;
            break;
        }
        if (!Unquote(e.value).empty()) cuts.push_back({e.value_begin, e.value_end, ""});
    }
    return {stopped, Edited(f, cuts)};
}

std::vector<std::string> ScannedNames(const std::string& file) {
    std::vector<std::string> names;
    pelko::ScanSectionHeaders(file.c_str(), [&](const char* name) { names.emplace_back(name); });
    return names;
}

std::string Listed(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::string_view n : names) out.append(n).push_back('\0');
    return out;
}

// Takes bytes off the input: an index into a table of tricky names, or
// (past the table) a short name spelled by the input itself.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string Name(const std::vector<std::string>& table) {
        uint8_t pick = Byte();
        if (pick < table.size() * 8) return table[pick % table.size()];
        std::string raw;
        for (int n = Byte() % 8; n > 0; --n) raw += char(Byte() ? data_[pos_ - 1] : 'z');
        // The top picks repeat the bytes, up to 2047 times, so that names
        // and values reach the lengths where the section scan cuts lines.
        if (pick >= 0xF0) {
            const std::string once = raw;
            for (int n = (Byte() | Byte() << 8) % 2048; n > 0; --n) raw += once;
        }
        return raw;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// "a\x1a" "b": a Ctrl-Z inside a name, which trimming keeps; "kk": a
// rename that makes a line one byte longer.
const std::vector<std::string> kSections = {"s",
                                            "S",
                                            " s\t",
                                            "t",
                                            "",
                                            "a]b",
                                            "[x]",
                                            "x y",
                                            ";c",
                                            "\x1a",
                                            "s\r",
                                            "n\n",
                                            "a\x1a"
                                            "b"};
const std::vector<std::string> kEntries = {"k",
                                           "K",
                                           " k ",
                                           "j",
                                           "",
                                           "=",
                                           "[e",
                                           ";e",
                                           "a b",
                                           "\x1a",
                                           "k\n",
                                           "#k",
                                           "a\x1a"
                                           "b",
                                           "kk"};
// The last three: a Ctrl-Z that is written, and values that after "k=" fill
// the first 1023-byte piece of their line, so that "[h]" starts the second
// (or does once the line's name grows by a byte).
const std::vector<std::string> kValues = {"v",
                                          "",
                                          " lead",
                                          "trail ",
                                          "\"q\"",
                                          "'q'",
                                          "'",
                                          "x=y",
                                          "[h]",
                                          "v\r",
                                          "\x1a",
                                          "\"v\"",
                                          "v\x1a",
                                          std::string(1021, 'a') + "[h]",
                                          std::string(1020, 'a') + "[h]"};

void Check(bool ok) {
    if (!ok) std::abort();
}

// The section list of the library (the scan) and the store read the file
// alike: the scan finds every header the store finds, with its name byte
// for byte, and no other, in file order; the store's own list is those
// names less the empty ones, which it leaves out.
void CheckOneView(const std::string& file, std::vector<char>& buffer) {
    const std::string bytes = fuzz::GetFile(file);
    const Model m = Parse(bytes);
    std::vector<std::string> headers, listed;
    for (const Chunk& c : m.chunks)
        if (c.header) headers.emplace_back(c.name);
    Check(ScannedNames(file) == headers);
    for (const std::string& name : headers)
        if (!name.empty()) listed.push_back(name);
    buffer.assign(bytes.size() + 64, '\x7f');
    const int n = store::GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), static_cast<int>(buffer.size()),
                                                 file.c_str());
    std::vector<std::string> names;
    for (size_t at = 0; at < size_t(n); at += names.back().size() + 1) names.emplace_back(buffer.data() + at);
    Check(names == listed);
}

// Where the calls of a step go: the store's services (on their own, or in
// the thread's edit scope), or an edit session.
struct Run {
    const std::string& file;
    std::string& content;        // what the model says the file holds, pending writes included
    const std::string& on_disk;  // what the file must hold meanwhile
    store::EditSession* session = nullptr;
    bool grouped = false;  // in a scope or a session: no nested group
};

store::EditResult Expected(const Outcome& want, const std::string& before) {
    return want.refused           ? store::EditResult::refused
           : want.after != before ? store::EditResult::changed
                                  : store::EditResult::unchanged;
}

// One write: through the session when there is one, else through the
// services, whose result is 0 when refused.
template <typename Services, typename Session>
void Write(Run& run, const Outcome& want, Services services, Session session) {
    if (run.session)
        Check(session(*run.session) == Expected(want, run.content));
    else
        Check(services() == (want.refused ? 0 : 1));
    run.content = want.after;
}

std::vector<std::string_view> SectionList(const Model& m) {
    std::vector<std::string_view> names;
    for (const Chunk& c : m.alone ? std::vector<Chunk>{} : m.chunks)
        if (c.header && !c.name.empty()) names.push_back(c.name);
    return names;
}

std::optional<std::vector<std::string_view>> EntryList(const Model& m, std::string_view s) {
    const Chunk* c = m.alone ? nullptr : m.Find(s);
    if (c == nullptr) return std::nullopt;
    std::vector<std::string_view> names;
    for (const EntryLine& e : c->entries) names.push_back(e.name);
    return names;
}

bool SameNames(const std::vector<std::string>& got, const std::vector<std::string_view>& want) {
    return std::equal(got.begin(), got.end(), want.begin(), want.end());
}

// After a group, reads outside it find what it committed (after a
// discard, what the file held before).
void CheckSectionList(const std::string& file, const std::string& content, std::vector<char>& buffer) {
    const Model m = Parse(content);
    buffer.assign(content.size() + 64, '\x7f');
    const int n = store::GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), int(buffer.size()), file.c_str());
    Check(std::string_view(buffer.data(), size_t(n)) == Listed(SectionList(m)));
}

void Step(Input& in, Run& run);

// Several calls in one group, the group's writes committed once at its end
// (or, for a session, discarded): until then the file keeps its bytes.
void Group(Input& in, Run& run, bool scope) {
    const bool commit = !scope && in.Byte() % 2;
    const int calls = 1 + in.Byte() % 4;
    std::unique_ptr<store::EditSession> session;
    if (scope) {
        Check(store::BeginProfileEdit(run.file.c_str()));
    } else {
        session = store::EditSession::Open(run.file.c_str());
        Check(session != nullptr);
    }
    const std::string before = run.content;
    Run inner{run.file, run.content, before, session.get(), true};
    for (int n = 0; n < calls && in.More(); ++n) Step(in, inner);
    if (scope)
        Check(store::EndProfileEdit() == 1);
    else if (commit)
        Check(session->Commit());
    else
        session->Discard();
    if (!scope && !commit) run.content = before;
}

void Step(Input& in, Run& run) {
    const std::string before = run.content;
    const Model m = Parse(before);
    const std::string s = in.Name(kSections), k = in.Name(kEntries), v = in.Name(kValues);
    std::vector<char> buffer(before.size() * 2 + 64, '\x7f');
    const int room = static_cast<int>(buffer.size());
    const char* file = run.file.c_str();
    const uint8_t op = in.Byte() % (run.grouped ? 10 : 12);
    switch (op) {
    case 0:  // set
        Write(
            run, SetOutcome(before, m, s, k, v),
            [&] { return store::WritePrivateProfileString(s.c_str(), k.c_str(), v.c_str(), file); },
            [&](store::EditSession& e) { return e.Set(s, k, v); });
        break;
    case 1: {  // delete an entry
        const bool refused = m.alone || Breaks(s) || Breaks(k);
        const Chunk* c = refused ? nullptr : m.Find(s);
        const EntryLine* e = c ? Model::Find(*c, k) : nullptr;
        Write(
            run, {refused, e ? Replace(before, e->begin, e->end, "") : before},
            [&] { return store::WritePrivateProfileString(s.c_str(), k.c_str(), nullptr, file); },
            [&](store::EditSession& session) { return session.DeleteEntry(s, k); });
        break;
    }
    case 2: {  // delete a section
        const bool refused = m.alone || Breaks(s);
        const Chunk* c = refused ? nullptr : m.Find(s);
        Write(
            run, {refused, c ? Replace(before, c->begin, c->end, "") : before},
            [&] { return store::WritePrivateProfileString(s.c_str(), nullptr, nullptr, file); },
            [&](store::EditSession& session) { return session.DeleteSection(s); });
        break;
    }
    case 3: {  // read a value
        const Chunk* c = m.alone ? nullptr : m.Find(s);
        const EntryLine* e = c ? Model::Find(*c, k) : nullptr;
        if (run.session) {
            Check(run.session->Get(s, k) == (e ? std::optional<std::string>(Unquote(e->value)) : std::nullopt));
            break;
        }
        const int n = store::GetPrivateProfileString(s.c_str(), k.c_str(), "<d>", buffer.data(), room, file);
        const std::string_view want = e ? Unquote(e->value) : "<d>";
        Check(std::string_view(buffer.data(), size_t(n)) == want && buffer[size_t(n)] == '\0');
        break;
    }
    case 4:    // list the entries of a section
    case 5: {  // list the sections
        const bool sections = in.Byte() % 2;
        const std::optional<std::vector<std::string_view>> entries = EntryList(m, s);
        if (run.session) {
            if (sections) {
                Check(SameNames(run.session->SectionNames(), SectionList(m)));
            } else {
                const std::optional<std::vector<std::string>> got = run.session->EntryNames(s);
                Check(got.has_value() == entries.has_value() && (!got || SameNames(*got, *entries)));
            }
            break;
        }
        const int n =
            store::GetPrivateProfileString(sections ? nullptr : s.c_str(), nullptr, "", buffer.data(), room, file);
        const std::vector<std::string_view> names =
            sections ? SectionList(m) : entries.value_or(std::vector<std::string_view>{});
        Check(std::string_view(buffer.data(), size_t(n)) == Listed(names) && buffer[size_t(n)] == '\0');
        Check(names.empty() || buffer[size_t(n) + 1] == '\0');
        break;
    }
    case 6:  // flush: nothing is pending, so nothing changes
        if (!run.session) Check(store::WritePrivateProfileString(nullptr, nullptr, nullptr, file) == 1);
        break;
    case 7: {  // rename a section
        const std::string to = in.Name(kSections);
        Write(
            run, RenameSectionOutcome(before, m, s, to),
            [&] { return store::RenameProfileSection(s.c_str(), to.c_str(), file); },
            [&](store::EditSession& session) { return session.RenameSection(s, to); });
        break;
    }
    case 8: {  // rename an entry
        const std::string to = in.Name(kEntries);
        Write(
            run, RenameEntryOutcome(before, m, s, k, to),
            [&] { return store::RenameProfileEntry(s.c_str(), k.c_str(), to.c_str(), file); },
            [&](store::EditSession& session) { return session.RenameEntry(s, k, to); });
        break;
    }
    case 9:  // clear a section
        Write(
            run, ClearOutcome(before, m, s), [&] { return store::ClearProfileSection(s.c_str(), file); },
            [&](store::EditSession& session) { return session.ClearSection(s); });
        break;
    case 10:  // calls in the thread's edit scope
    case 11:  // calls in an edit session
        Group(in, run, op == 10);
        CheckSectionList(run.file, run.content, buffer);
        break;
    }
    Check(fuzz::GetFile(run.file) == run.on_disk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t length = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    const std::string& file = fuzz::ScratchFile();
    std::string content(reinterpret_cast<const char*>(data) + 2, length);
    fuzz::PutFile(file, content);
    Input in(data + 2 + length, size - 2 - length);
    std::vector<char> buffer;
    const bool store_only = length == 0;  // every byte of the file comes from the store

    Run run{file, content, content};
    for (int op = 0; op < 24 && in.More(); ++op) {
        const std::string before = content;
        Step(in, run);
        if (store_only && content != before) CheckOneView(file, buffer);
    }
    return 0;
}
