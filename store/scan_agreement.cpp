#include "store/scan_agreement.h"

#include <algorithm>

#include "store/ini_lines.h"

namespace store::ini {
namespace {

constexpr size_t kScanLongestName = kScanPiece - 2;  // a header filling a whole piece

// The first of the rules that is broken.
ScanRule FirstBroken(std::initializer_list<ScanRule> rules) {
    for (ScanRule rule : rules)
        if (rule != ScanRule::none) return rule;
    return ScanRule::none;
}

}  // namespace

ScanRule ScanRuleOfText(std::string_view written) {
    // A plain loop: most texts are names and values of a few bytes.
    return std::find(written.begin(), written.end(), '\x1a') == written.end() ? ScanRule::none : ScanRule::ctrl_z;
}

ScanRule ScanRuleOfHeader(std::string_view name) {
    if (name.find(']') != std::string_view::npos) return ScanRule::name_bracket;
    if (name.size() > kScanLongestName) return ScanRule::name_length;
    return ScanRuleOfText(name);
}

bool PlainHeaderName(std::string_view name) {
    return name.size() <= kScanLongestName && (ByteClasses(name) & (kCloseBracketByte | kCtrlZByte | kNulByte)) == 0;
}

ScanRule ScanRuleOfLine(std::initializer_list<std::string_view> parts) {
    size_t offset = 0;  // of the part in the line
    for (std::string_view part : parts) {
        size_t at = (kScanPiece - offset % kScanPiece) % kScanPiece;
        if (offset + at == 0) at = kScanPiece;  // the line's own start is no piece of it
        for (; at < part.size(); at += kScanPiece)
            if (part[at] == '[') return ScanRule::piece_bracket;
        offset += part.size();
    }
    return ScanRule::none;
}

ScanRule ScanRuleOfReplaced(std::string_view text, size_t line_begin, size_t from, size_t to, std::string_view with) {
    const Line line = LineAt(text, line_begin);
    return FirstBroken({ScanRuleOfText(with), ScanRuleOfLine({text.substr(line.begin, from - line.begin), with,
                                                              text.substr(to, line.content_end - to)})});
}

ScanRule ScanRuleOfEntry(std::string_view name, std::string_view value) {
    const ScanRule text = FirstBroken({ScanRuleOfText(name), ScanRuleOfText(value)});
    // A line within one piece has no piece after its first.
    if (text != ScanRule::none || name.size() + 1 + value.size() <= kScanPiece) return text;
    return ScanRuleOfLine({name, "=", value});
}

}  // namespace store::ini
