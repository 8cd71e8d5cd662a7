// The profile store against a plain model of its rules.  An input is a
// file's bytes and a sequence of calls; each call goes through the store on
// a real file, and the model says what the call must return and, for a
// write, the exact bytes the file must hold afterwards: a set value reads
// back, a deleted entry or section is gone, lists match, and every byte the
// call does not edit stays.  A file that starts empty is written only by
// the store, and then, after every write the store takes, the library's
// section scan finds exactly the store's sections, in order, byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "lib/profile/section_scan.h"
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
                m.chunks.back().entries.push_back({pos, end, Trim(text.substr(0, eq)), value, pos + vb,
                                                   pos + vb + value.size()});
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

// A set that would inject lines, or an entry name that would read back as
// another entry, a header or a comment.
bool Refused(std::string_view s, std::string_view k, std::string_view v) {
    std::string_view name = Trim(k);
    return Breaks(s) || Breaks(k) || Breaks(v) || name.find('=') != std::string_view::npos ||
           (!name.empty() && (name[0] == '[' || name[0] == ';'));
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

const std::vector<std::string> kSections = {"s", "S", " s\t", "t", "", "a]b", "[x]", "x y", ";c", "\x1a", "s\r", "n\n"};
const std::vector<std::string> kEntries = {"k", "K", " k ", "j", "", "=", "[e", ";e", "a b", "\x1a", "k\n", "#k"};
// The last two: a Ctrl-Z that is written, and a value that after "k=" fills
// the first 1023-byte piece of its line, so that "[h]" starts the second.
const std::vector<std::string> kValues = {"v",   "",     " lead", "trail ", "\"q\"",  "'q'", "'",
                                          "x=y", "[h]",  "v\r",   "\x1a",   "\"v\"", "v\x1a", std::string(1021, 'a') + "[h]"};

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t length = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    const std::string& file = fuzz::ScratchFile();
    fuzz::PutFile(file, std::string_view(reinterpret_cast<const char*>(data) + 2, length));
    Input in(data + 2 + length, size - 2 - length);
    std::vector<char> buffer;
    const bool store_only = length == 0;  // every byte of the file comes from the store

    for (int op = 0; op < 24 && in.More(); ++op) {
        const std::string before = fuzz::GetFile(file);
        const Model m = Parse(before);
        const std::string s = in.Name(kSections), k = in.Name(kEntries), v = in.Name(kValues);
        buffer.assign(before.size() * 2 + 64, '\x7f');
        const int room = static_cast<int>(buffer.size());
        switch (in.Byte() % 7) {
            case 0: {  // set
                const int ret = store::WritePrivateProfileString(s.c_str(), k.c_str(), v.c_str(), file.c_str());
                Set set{true, {}};
                if (!m.alone && !Refused(s, k, v)) set = AfterSet(before, m, s, k, v);
                Check(ret == (set.refused ? 0 : 1));
                Check(fuzz::GetFile(file) == (set.after ? *set.after : before));
                if (store_only && ret) CheckOneView(file, buffer);
                break;
            }
            case 1: {  // delete an entry
                const int ret = store::WritePrivateProfileString(s.c_str(), k.c_str(), nullptr, file.c_str());
                const bool refused = m.alone || Breaks(s) || Breaks(k);
                const Chunk* c = refused ? nullptr : m.Find(s);
                const EntryLine* e = c ? Model::Find(*c, k) : nullptr;
                Check(ret == (refused ? 0 : 1));
                Check(fuzz::GetFile(file) == (e ? Replace(before, e->begin, e->end, "") : before));
                if (store_only && ret) CheckOneView(file, buffer);
                break;
            }
            case 2: {  // delete a section
                const int ret = store::WritePrivateProfileString(s.c_str(), nullptr, nullptr, file.c_str());
                const bool refused = m.alone || Breaks(s);
                const Chunk* c = refused ? nullptr : m.Find(s);
                Check(ret == (refused ? 0 : 1));
                Check(fuzz::GetFile(file) == (c ? Replace(before, c->begin, c->end, "") : before));
                if (store_only && ret) CheckOneView(file, buffer);
                break;
            }
            case 3: {  // read a value
                const int n = store::GetPrivateProfileString(s.c_str(), k.c_str(), "<d>", buffer.data(), room, file.c_str());
                const Chunk* c = m.alone ? nullptr : m.Find(s);
                const EntryLine* e = c ? Model::Find(*c, k) : nullptr;
                const std::string_view want = e ? Unquote(e->value) : "<d>";
                Check(std::string_view(buffer.data(), size_t(n)) == want && buffer[size_t(n)] == '\0');
                break;
            }
            case 4:    // list the entries of a section
            case 5: {  // list the sections
                const bool sections = in.Byte() % 2;
                const int n = store::GetPrivateProfileString(sections ? nullptr : s.c_str(), nullptr, "", buffer.data(),
                                                              room, file.c_str());
                std::vector<std::string_view> names;
                if (sections && !m.alone) {
                    for (const Chunk& c : m.chunks)
                        if (c.header && !c.name.empty()) names.push_back(c.name);
                } else if (const Chunk* c = m.alone ? nullptr : m.Find(s)) {
                    for (const EntryLine& e : c->entries) names.push_back(e.name);
                }
                const std::string want = Listed(names);
                Check(std::string_view(buffer.data(), size_t(n)) == want && buffer[size_t(n)] == '\0');
                Check(names.empty() || buffer[size_t(n) + 1] == '\0');
                break;
            }
            case 6:  // flush
                Check(store::WritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str()) == 1);
                Check(fuzz::GetFile(file) == before);
                break;
        }
    }
    return 0;
}
