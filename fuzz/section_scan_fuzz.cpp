// The library's section scan against a plain statement of its byte rules:
// the text is the file after a UTF-8 byte-order mark at its start, with CR
// LF read as LF (a lone CR stays), up to the first Ctrl-Z; each line, LF included, is cut into pieces of at most 1023
// bytes; a piece is a header when it starts with '[' and its first ']'
// comes before its first NUL, and the header's name is the bytes between.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "lib/profile/section_scan.h"

namespace {

std::string Text(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::string text;
    for (size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
    return text;
}

std::vector<std::string> ExpectedNames(std::string_view bytes) {
    const std::string text = Text(bytes);
    std::vector<std::string> names;
    size_t line = 0;
    while (line < text.size()) {
        size_t lf = text.find('\n', line);
        size_t end = lf == std::string::npos ? text.size() : lf + 1;
        for (size_t piece = line; piece < end; piece += 1023) {
            std::string_view p = std::string_view(text).substr(piece, std::min<size_t>(1023, end - piece));
            size_t close = p.find(']');
            if (p[0] == '[' && close != std::string_view::npos && p.find('\0') > close)
                names.emplace_back(p.substr(1, close - 1));
        }
        line = end;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& file = fuzz::ScratchFile();
    fuzz::PutFile(file, bytes);
    std::vector<std::string> names;
    const pelko::ScanResult result =
        pelko::ScanSectionHeaders(file.c_str(), [&](const char* name) { names.emplace_back(name); });
    const std::vector<std::string> expected = ExpectedNames(bytes);
    if (names != expected || result.count != expected.size() || result.close_status != 0) std::abort();
    // The same bytes in reads of a size the input picks: every split of the
    // text must give the same names.
    const size_t most = size == 0 ? 1 : 1 + data[size - 1] % 64;
    size_t at = 0;
    std::vector<std::string> split;
    const size_t count = pelko::ScanSectionHeaderText(
        [&](char* buffer, size_t room) {
            const size_t n = std::min({room, most, size - at});
            std::memcpy(buffer, data + at, n);
            at += n;
            return static_cast<long>(n);
        },
        [&](const char* name) { split.emplace_back(name); });
    if (split != expected || count != expected.size()) std::abort();
    return 0;
}
