// Queries of a document: its sections and entries by name, their names
// and values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/ini_document.h"

namespace store::ini {

// Queries.  Names are trimmed and compared ignoring ASCII case; the first
// section or entry of a name wins.
// FindSection gives a view of the section (ini_document.h: Section).
std::optional<Section> FindSection(const Document& doc, std::string_view name);
// The same, with the lookup's probe for the name in *probe: the slot that
// holds it, or the free slot where a section of that name would go while
// the lookup is unchanged (slot 0 while it is empty: LinkNew grows it).
std::optional<Section> FindSection(const Document& doc, std::string_view name, Probe* probe);
// The same for a trimmed `name` whose HashName is `hash`.
std::optional<Section> FindSectionHashed(const Document& doc, std::string_view name, size_t hash, Probe* probe);
std::optional<Entry> FindEntry(const Section& section, std::string_view name);
std::string_view EntryName(const Section& section, const Entry& entry);
std::string_view EntryValue(const Section& section, const Entry& entry);
// Every entry in file order, from the index or from a walk of the lines.
std::vector<Entry> ListEntries(const Section& section);
std::vector<std::string_view> EntryNames(const Section& section);
// Every section's name in file order, "[]" giving "".  A list of
// NUL-ended names (the profile reads' section list, and the edit
// session's, which answers for it) cannot hold "", which would end it
// there: it asks for the empty name left out.
enum class EmptyName { kept, left_out };
std::vector<std::string_view> SectionNames(const Document& doc, EmptyName empty);

// One pair of matching quotes around the whole text comes off.
std::string_view Unquote(std::string_view text);
// The text to store so that a read (trim, then Unquote) gives back `value`
// byte for byte: `value` itself, or `value` in '"' when it has blanks at
// either end or a pair of matching quotes around it, which the read would
// take off.  The library's exports store their values raw instead.
std::string QuoteForRead(std::string_view value);

}  // namespace store::ini
