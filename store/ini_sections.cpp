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

void LinkFirst(Document& doc, uint32_t index, const std::vector<uint32_t>* hashes) {
    NameSlots& slots = doc.lookup.slots;
    auto hash_of = [&](uint32_t i) { return hashes ? size_t{(*hashes)[i]} : HashName(SectionName(doc.sections[i])); };
    if (SlotCount(doc.lookup.used + 1) > slots.size()) RehashHashes(slots, SlotCount(doc.lookup.used + 1), hash_of);
    const std::string_view name = SectionName(doc.sections[index]);
    const size_t hash = hash_of(index);
    uint32_t& slot = slots[ProbeHash(slots, hash, [&](uint32_t i) {
        return (!hashes || (*hashes)[i] == static_cast<uint32_t>(hash)) && SameName(SectionName(doc.sections[i]), name);
    })];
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
