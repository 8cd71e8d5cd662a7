#include "store/ini_sections.h"

#include <memory>

namespace store::ini {
namespace {

// Frees the lookup's slot of a name that no live section has any more.
void EraseSectionSlot(Document& doc, size_t slot) {
    EraseName(doc.lookup.slots, slot, SectionNameOf(doc));
    --doc.lookup.used;
}

}  // namespace

void IndexHeader(Section& section) {
    std::string_view text = section.text();
    Line header = LineAt(text, 0);
    std::string_view name;
    HeaderName(text, header, &name);
    section.name_begin = static_cast<uint32_t>(name.data() - text.data());
    section.name_end = static_cast<uint32_t>(section.name_begin + name.size());
}

std::string& EditText(Section& section, size_t room) {
    if (!section.extra) section.extra = std::make_unique<SectionExtra>();
    if (!section.extra->owned) {
        section.extra->own.reserve(size_t{section.size} + room);
        section.extra->own.assign(section.data, section.size);
        section.extra->owned = true;
    }
    return section.extra->own;
}

void IndexSection(Section& section) {
    if (section.owned()) {
        section.data = section.extra->own.data();
        section.size = static_cast<uint32_t>(section.extra->own.size());
    }
    IndexHeader(section);
    if (!section.indexed()) return;
    section.extra->indexed = false;
    IndexEntries(section);
}

void PassOnSlot(Document& doc, size_t slot, const Section& first) {
    if (first.next_same != 0)
        doc.lookup.slots[slot] = first.next_same;
    else
        EraseSectionSlot(doc, slot);
}

void LinkFirst(Document& doc, uint32_t index) {
    NameSlots& slots = doc.lookup.slots;
    ReserveNames(slots, doc.lookup.used + 1, SectionNameOf(doc));
    uint32_t& slot = slots[ProbeName(slots, SectionName(doc.sections[index]), SectionNameOf(doc))];
    if (slot == 0)
        ++doc.lookup.used;
    else
        doc.sections[index].next_same = slot;
    slot = index + 1;
}

Section* FindSectionMutable(Document& doc, std::string_view name) {
    return const_cast<Section*>(FindSection(doc, name));
}

void BuildSlots(Section& section) {
    SectionExtra& extra = *section.extra;
    if (extra.entries.size() <= kWalkedEntries) {
        std::vector<uint32_t>().swap(extra.slots);
        return;
    }
    BuildNames(extra.slots, static_cast<uint32_t>(extra.entries.size()), EntryNameOf(section));
}

}  // namespace store::ini
