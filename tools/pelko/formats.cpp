#include "formats.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "pelko_store.h"

namespace pelko_tool {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0
// when its first byte starts none (overlong forms, surrogates and code
// points past U+10FFFF are not well formed).
size_t Utf8SequenceLength(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b0 = byte(0);
    if (b0 < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF)
        length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

// A value as the store writes it, so that it reads back as it is.
std::string StoredText(const std::string& value) {
    std::string text(value.size() + 3, '\0');  // room for the quotes and the NUL
    pelko_value_text(value.c_str(), text.data(), text.size());
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string IniLine(const NamedValue& e, bool quote) {
    if (!e.has_value) return e.name + "\n";
    return e.name + "=" + WithContinuationLines(quote ? StoredText(e.value) : e.value) + "\n";
}

// The section's entries with each name once: in profile the first of its
// name, the one the store reads; in the other dialects the store's list is
// so already, and folding case there would drop names the reader tells
// apart (systemd's ExecStart and execstart).
std::vector<const NamedValue*> EachNameOnce(const SectionText& section) {
    std::unordered_set<std::string> seen;
    std::vector<const NamedValue*> kept;
    for (const auto& e : section.entries) {
        if (section.listed_once || seen.insert(NameKey(e.name)).second) kept.push_back(&e);
    }
    return kept;
}

std::string JsonObject(const SectionText& section) {
    std::string text = "{";
    for (const NamedValue* e : EachNameOnce(section)) {
        if (text.size() > 1) text += ",";
        text += JsonString(e->name) + ":" + (e->has_value ? JsonString(e->value) : "null");
    }
    return text + "}";
}

// Assignments for the entries of one section; a variable that an earlier
// entry already set is not set again, so the first of a name wins.
void AppendShell(std::string& text, std::unordered_set<std::string>& assigned, std::string_view prefix,
                 const SectionText& section, bool with_section) {
    for (const NamedValue* e : EachNameOnce(section)) {
        const std::string name = with_section ? section.name + "_" + e->name : e->name;
        const std::string variable = ShellVariable(prefix, name);
        if (!assigned.insert(variable).second) continue;
        text += variable + "=" + ShellQuoted(e->value) + "\n";
    }
}

}  // namespace

std::string WithContinuationLines(std::string_view value) {
    std::string text;
    for (char c : value) {
        text += c;
        if (c == '\n') text += '\t';
    }
    return text;
}

bool ParseFormat(std::string_view text, Format* format) {
    if (text == "lines")
        *format = Format::kLines;
    else if (text == "ini")
        *format = Format::kIni;
    else if (text == "json")
        *format = Format::kJson;
    else if (text == "sh")
        *format = Format::kSh;
    else
        return false;
    return true;
}

std::string FormatSection(const SectionText& section, Format format, std::string_view prefix) {
    std::string text;
    switch (format) {
    case Format::kLines:
    case Format::kIni:
        for (const auto& e : section.entries) text += IniLine(e, format == Format::kIni);
        return text;
    case Format::kJson: return JsonObject(section) + "\n";
    case Format::kSh: {
        std::unordered_set<std::string> assigned;
        AppendShell(text, assigned, prefix, section, false);
        return text;
    }
    }
    return text;
}

std::string FormatFile(const std::vector<SectionText>& sections, Format format, std::string_view prefix) {
    std::string text;
    switch (format) {
    case Format::kLines:
    case Format::kIni:
        for (const auto& s : sections) {
            if (!s.headerless) text += "[" + s.name + "]\n";
            for (const auto& e : s.entries) text += IniLine(e, format == Format::kIni);
        }
        return text;
    case Format::kJson:
        text = "{";
        for (const SectionText& s : sections) {
            if (text.size() > 1) text += ",";
            text += JsonString(s.name) + ":" + JsonObject(s);
        }
        return text + "}\n";
    case Format::kSh: {
        std::unordered_set<std::string> assigned;
        for (const SectionText& s : sections) AppendShell(text, assigned, prefix, s, true);
        return text;
    }
    }
    return text;
}

std::string FormatMatches(const std::vector<NamedValue>& found, Format format, std::string_view prefix) {
    std::string text;
    switch (format) {
    case Format::kLines:
    case Format::kIni:
        for (const auto& e : found)
            text += e.has_value ? e.name + " " + WithContinuationLines(e.value) + "\n" : e.name + "\n";
        return text;
    case Format::kJson:
        text = "[";
        for (const auto& e : found) {
            if (text.size() > 1) text += ",";
            text += "[" + JsonString(e.name) + "," + (e.has_value ? JsonString(e.value) : "null") + "]";
        }
        return text + "]\n";
    case Format::kSh: {
        std::unordered_set<std::string> assigned;
        // Full keys keep their case (git's subsections); a repeated key
        // is assigned once, by its first value.
        AppendShell(text, assigned, prefix, SectionText{"", found, true}, false);
        return text;
    }
    }
    return text;
}

std::string JsonString(std::string_view bytes) {
    std::string text = "\"";
    size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        const size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0) {
            text += "\xEF\xBF\xBD";  // U+FFFD, the replacement character
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<uint8_t>(c)));
            text += escape;
        } else {
            text.append(bytes.substr(i, length));
        }
        i += length;
    }
    return text + "\"";
}

std::string ShellQuoted(std::string_view bytes) {
    std::string text = "'";
    for (char c : bytes) {
        if (c == '\'')
            text += "'\\''";
        else
            text += c;
    }
    return text + "'";
}

std::string ShellVariable(std::string_view prefix, std::string_view name) {
    std::string variable(prefix);
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        variable += keep ? c : '_';
    }
    if (variable.empty() || (variable[0] >= '0' && variable[0] <= '9')) variable.insert(0, "_");
    return variable;
}

bool IsShellPrefix(std::string_view prefix) { return prefix.empty() || ShellVariable("", prefix) == prefix; }

std::string NameKey(const std::string& name) {
    std::string key(name.size() + 1, '\0');  // a key is never longer than its name
    pelko_name_key(name.c_str(), key.data(), key.size());
    key.resize(std::strlen(key.c_str()));
    return key;
}

bool EqualFoldingCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace pelko_tool
