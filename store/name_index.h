// A table from names to the records that hold them, such as a document's
// sections or a section's entries: open addressing with linear probing
// over slots that hold a record's index + 1 (0 = a free slot) beside the
// low 32 bits of its name's hash, a power of two in number.  It keeps no
// copy of a name: `name_of(index)` reads the name of record `index`
// wherever the caller keeps it.  A probe reads another record's name only
// when the hashes agree, and a rehash or an erase reads none: in a large
// table those names lie anywhere in memory, one cache miss each.  Names
// compare as SameName does, and the first record added under a name is the
// one found.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/names.h"

namespace store::ini {

struct NameSlot {
    uint32_t held = 0;  // record index + 1; 0: free
    uint32_t hash = 0;  // low 32 bits of HashName of its name
};
using NameSlots = std::vector<NameSlot>;

// The slots for `names` names: at most about two thirds taken, and always
// one free slot to end a probe.
constexpr size_t SlotCount(size_t names) { return std::bit_ceil(names + names / 2 + 1); }

// Where a probe stopped: the slot of the name's record, or the free slot
// where a record of that name goes (Hold), with the name's hash.
struct Probe {
    size_t slot;
    uint32_t hash;
};

// The probe for a name of hash `hash`: it stops at the record for which
// `same(index)` holds or at a free slot.  The table must not be empty.
// Slots are found from the hash's low bits only, so a caller may keep 32
// bits of it.
template <typename Same>
Probe ProbeHash(const NameSlots& slots, size_t hash, Same same) {
    const auto tag = static_cast<uint32_t>(hash);
    const size_t mask = slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const NameSlot& at = slots[slot];
        if (at.held == 0 || (at.hash == tag && same(at.held - 1))) return {slot, tag};
    }
}

// The probe for `name`.  The table must not be empty.
template <typename NameOf>
Probe ProbeName(const NameSlots& slots, std::string_view name, NameOf name_of) {
    return ProbeHash(slots, HashName(name), [&](uint32_t i) { return SameName(name_of(i), name); });
}

// Puts record index + 1 `held` in the probe's slot.
inline void Hold(NameSlots& slots, const Probe& probe, uint32_t held) { slots[probe.slot] = {held, probe.hash}; }

// The record of `name` as its index + 1; 0 when no record has the name.
template <typename NameOf>
uint32_t FindName(const NameSlots& slots, std::string_view name, NameOf name_of) {
    return slots.empty() ? 0 : slots[ProbeName(slots, name, name_of).slot].held;
}

// The table with `wanted` slots (a power of two, room for every name it
// holds), every name placed again by its kept hash.
inline void Rehash(NameSlots& slots, size_t wanted) {
    NameSlots old(wanted);
    old.swap(slots);
    const size_t mask = wanted - 1;
    for (const NameSlot& name : old) {
        if (name.held == 0) continue;
        size_t slot = name.hash & mask;
        while (slots[slot].held != 0) slot = (slot + 1) & mask;
        slots[slot] = name;
    }
}

// The table of records 0 to count - 1, built anew.
template <typename NameOf>
void BuildNames(NameSlots& slots, uint32_t count, NameOf name_of) {
    slots.assign(SlotCount(count), NameSlot{});
    for (uint32_t i = 0; i < count; ++i) {
        const Probe probe = ProbeName(slots, name_of(i), name_of);
        if (slots[probe.slot].held == 0) Hold(slots, probe, i + 1);
    }
}

// Room for `names` names, the table doubled (and every name placed again)
// when it would be too full.  True when it moved the names, which voids
// every probe made before.
inline bool ReserveNames(NameSlots& slots, size_t names) {
    const size_t wanted = SlotCount(names);
    if (wanted <= slots.size()) return false;
    Rehash(slots, wanted);
    return true;
}

// Frees slot `hole`, moving back the names after it that probed past it,
// so that every probe still reaches its name before a free slot.  A run of
// taken slots may wrap past the table's end.
inline void EraseName(NameSlots& slots, size_t hole) {
    const size_t mask = slots.size() - 1;
    for (size_t next = (hole + 1) & mask; slots[next].held != 0; next = (next + 1) & mask) {
        const size_t home = slots[next].hash & mask;
        // Whether its home lies in (hole, next], the run read as a circle.
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays) continue;
        slots[hole] = slots[next];
        hole = next;
    }
    slots[hole] = NameSlot{};
}

}  // namespace store::ini
