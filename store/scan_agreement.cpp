#include "store/scan_agreement.h"

#include "store/ini_lines.h"

namespace store::ini {
namespace {

constexpr size_t kScanLongestName = kScanPiece - 2;  // a header filling a whole piece

}  // namespace

bool ScanAgreesOnText(std::string_view written) { return written.find('\x1a') == std::string_view::npos; }

bool ScanAgreesOnHeader(std::string_view name) {
    return name.size() <= kScanLongestName && name.find(']') == std::string_view::npos && ScanAgreesOnText(name);
}

bool ScanAgreesOnLine(std::initializer_list<std::string_view> parts) {
    size_t offset = 0;  // of the part in the line
    for (std::string_view part : parts) {
        size_t at = (kScanPiece - offset % kScanPiece) % kScanPiece;
        if (offset + at == 0) at = kScanPiece;  // the line's own start is no piece of it
        for (; at < part.size(); at += kScanPiece)
            if (part[at] == '[') return false;
        offset += part.size();
    }
    return true;
}

// The line at line_begin of text with the bytes [from, to) replaced by with.
bool ScanAgreesOnReplaced(std::string_view text, size_t line_begin, size_t from, size_t to, std::string_view with) {
    const Line line = LineAt(text, line_begin);
    return ScanAgreesOnText(with) &&
           ScanAgreesOnLine({text.substr(line.begin, from - line.begin), with, text.substr(to, line.content_end - to)});
}

bool ScanAgreesOnEntry(std::string_view name, std::string_view value) {
    return ScanAgreesOnText(name) && ScanAgreesOnText(value) && ScanAgreesOnLine({name, "=", value});
}

}  // namespace store::ini
