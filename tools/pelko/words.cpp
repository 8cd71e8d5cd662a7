/*
 * Turns one line into words in a single pass: one index moves over the line, and each quoting form
 * appends its bytes to the word being built. Pieces that touch join into one word, since only a
 * separator outside quotes and not after a backslash ends it. The escape decoder takes the same
 * index by reference, so it leaves it just after the last byte it used. A failure returns at once
 * with the reason, and words finished before it stay in the output.
 */
#include "words.h"

namespace pelko_tool {
namespace {

// What parts the words of a batch line: space, tab, and the CR of a line
// that ends in CR LF.  A rule of the batch language, not of the store,
// whose blanks (trimmed off names and values) are another set.
bool SeparatesWords(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The escape that starts at line[i] (just after the backslash) inside
// $'...'; advances i past it.
bool AnsiEscape(std::string_view line, size_t& i, std::string& word) {
    // The caller reports this as an unclosed quote, since no byte is left that could close it.
    if (i >= line.size()) return false;
    const char c = line[i++];
    switch (c) {
    case 'n': word += '\n'; return true;
    case 't': word += '\t'; return true;
    case 'r': word += '\r'; return true;
    case 'a': word += '\a'; return true;
    case 'b': word += '\b'; return true;
    case 'e':
    case 'E': word += '\x1b'; return true;
    case 'f': word += '\f'; return true;
    case 'v': word += '\v'; return true;
    case '\\':
    case '\'':
    case '"':
    case '?': word += c; return true;
    case 'c':
        if (i >= line.size()) return false;
        // Only the low five bits stay: \cA and \ca both give byte 1, and \c@ gives NUL, which
        // SplitWords then refuses.
        word += static_cast<char>(line[i++] & 0x1f);
        return true;
    case 'x': {
        int value = 0, digits = 0;
        // Stops after two digits, so \x414 gives 'A' and then a plain 4.
        while (digits < 2 && i < line.size() && HexDigit(line[i]) >= 0)
            value = value * 16 + HexDigit(line[i++]), ++digits;
        if (digits == 0) {
            word += "\\x";
            return true;
        }
        word += static_cast<char>(value);
        return true;
    }
    default:
        if (c >= '0' && c <= '7') {
            int value = c - '0', digits = 1;
            while (digits < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7')
                value = value * 8 + (line[i++] - '0'), ++digits;
            // Three octal digits can exceed a byte: \501 is 321, and 321 & 255 is 65, 'A'.
            word += static_cast<char>(value & 0xff);
            return true;
        }
        word += '\\';  // an unknown escape stays as it is, as in bash
        word += c;
        return true;
    }
}

}  // namespace

bool SplitWords(std::string_view line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    size_t i = 0;
    while (i < line.size() && SeparatesWords(line[i])) ++i;
    if (i < line.size() && line[i] == '#') return true;
    while (i < line.size()) {
        std::string word;
        while (i < line.size() && !SeparatesWords(line[i])) {
            const char c = line[i++];
            if (c == '\\') {
                if (i >= line.size()) return *error = "a '\\' ends the line", false;
                word += line[i++];
            } else if (c == '\'') {
                // No escape works in here; 'it'\''s' gives it's by closing, adding a quote and
                // opening again.
                const size_t end = line.find('\'', i);
                if (end == std::string_view::npos) return *error = "a ' is not closed", false;
                word.append(line.substr(i, end - i));
                i = end + 1;
            } else if (c == '"') {
                for (;;) {
                    if (i >= line.size()) return *error = "a \" is not closed", false;
                    const char d = line[i++];
                    if (d == '"') break;
                    if (d == '\\' && i < line.size() &&
                        (line[i] == '"' || line[i] == '\\' || line[i] == '$' || line[i] == '`')) {
                        word += line[i++];
                    } else {
                        word += d;
                    }
                }
            } else if (c == '$' && i < line.size() && line[i] == '\'') {
                // A '$' before anything but ' is an ordinary byte.
                ++i;
                for (;;) {
                    if (i >= line.size()) return *error = "a $' is not closed", false;
                    const char d = line[i++];
                    if (d == '\'') break;
                    if (d != '\\') {
                        word += d;
                    } else if (!AnsiEscape(line, i, word)) {
                        return *error = "a $' is not closed", false;
                    }
                }
            } else {
                word += c;
            }
        }
        // Checked on the finished word, so a raw NUL and one from \0 or \x00 are both caught.
        if (word.find('\0') != std::string::npos) return *error = "a word holds a NUL byte", false;
        // Pushed even when empty, so '' gives an empty word.
        words->push_back(std::move(word));
        while (i < line.size() && SeparatesWords(line[i])) ++i;
    }
    return true;
}

}  // namespace pelko_tool
