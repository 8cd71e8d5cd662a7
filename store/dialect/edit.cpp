// The one editor: edits of a view's named file by its dialect's rules.
#include "store/dialect/edit.h"

namespace store::dialect {
namespace {

Outcome NotYet() { return {Outcome::refused, {}, "this edit is not available yet"}; }

}  // namespace

Outcome Set(const View&, std::string_view, std::string_view, std::optional<std::string_view>) { return NotYet(); }
Outcome Add(const View&, std::string_view, std::string_view, std::optional<std::string_view>) { return NotYet(); }
Outcome DeleteEntry(const View&, std::string_view, std::string_view, bool) { return NotYet(); }
Outcome DeleteSection(const View&, std::string_view) { return NotYet(); }
Outcome ClearEntry(const View&, std::string_view, std::string_view) { return NotYet(); }
Outcome ClearSection(const View&, std::string_view) { return NotYet(); }
Outcome RenameSection(const View&, std::string_view, std::string_view) { return NotYet(); }
Outcome RenameEntry(const View&, std::string_view, std::string_view, std::string_view) { return NotYet(); }

}  // namespace store::dialect
