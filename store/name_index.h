// A table from names to the records that hold them, such as a document's
// sections or a section's entries: open addressing with linear probing
// over slots that hold a record's index + 1 (0 = a free slot), a power of
// two in number.  It keeps no copy of a name: `name_of(index)` reads the
// name of record `index` wherever the caller keeps it, so that a name
// costs one slot of four bytes.  Names compare as SameName does, and the
// first record added under a name is the one found.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/names.h"

namespace store::ini {

using NameSlots = std::vector<uint32_t>;

// The slots for `names` names: at most about two thirds taken, and always
// one free slot to end a probe.
constexpr size_t SlotCount(size_t names) {
    const size_t needed = names + names / 2 + 1;
    size_t size = 1;
    while (size < needed) size *= 2;
    return size;
}

// Where a probe for a name of hash `hash` stops: the slot of the record
// for which `same(index)` holds, or a free one.  The table must not be
// empty.  Slots are found from the hash's low bits only, so a caller may
// keep 32 bits of it.
template <typename Same>
size_t ProbeHash(const NameSlots& slots, size_t hash, Same same) {
    const size_t mask = slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint32_t held = slots[slot];
        if (held == 0 || same(held - 1)) return slot;
    }
}

// Where a probe for `name` stops: the slot of its record, or a free one.
// The table must not be empty.
template <typename NameOf>
size_t ProbeName(const NameSlots& slots, std::string_view name, NameOf name_of) {
    return ProbeHash(slots, HashName(name), [&](uint32_t i) { return SameName(name_of(i), name); });
}

// The record of `name` as its index + 1; 0 when no record has the name.
template <typename NameOf>
uint32_t FindName(const NameSlots& slots, std::string_view name, NameOf name_of) {
    return slots.empty() ? 0 : slots[ProbeName(slots, name, name_of)];
}

// The table of records 0 to count - 1, built anew.
template <typename NameOf>
void BuildNames(NameSlots& slots, uint32_t count, NameOf name_of) {
    slots.assign(SlotCount(count), 0);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t slot = ProbeName(slots, name_of(i), name_of);
        if (slots[slot] == 0) slots[slot] = i + 1;
    }
}

// The table with `wanted` slots (a power of two, room for every name it
// holds), every name placed again by its hash, `hash_of(index)`.  The
// records are visited in their own order, not the slots': they lie in
// memory in that order (a file's bytes, a run of added sections or
// entries), so that a large table is rebuilt without a cache miss a name.
template <typename HashOf>
void RehashHashes(NameSlots& slots, size_t wanted, HashOf hash_of) {
    NameSlots old(wanted, 0);
    old.swap(slots);
    uint32_t records = 0;
    for (uint32_t held : old) records = std::max(records, held);
    std::vector<uint64_t> present((size_t{records} + 63) / 64, 0);
    for (uint32_t held : old)
        if (held != 0) present[(held - 1) / 64] |= uint64_t{1} << ((held - 1) % 64);
    NameSlots().swap(old);
    const size_t mask = wanted - 1;
    for (size_t word = 0; word < present.size(); ++word) {
        for (uint64_t bits = present[word]; bits != 0; bits &= bits - 1) {
            const auto index = static_cast<uint32_t>(word * 64 + static_cast<size_t>(std::countr_zero(bits)));
            size_t slot = hash_of(index) & mask;
            while (slots[slot] != 0) slot = (slot + 1) & mask;
            slots[slot] = index + 1;
        }
    }
}

template <typename NameOf>
void RehashNames(NameSlots& slots, size_t wanted, NameOf name_of) {
    RehashHashes(slots, wanted, [&](uint32_t i) { return HashName(name_of(i)); });
}

// Room for `names` names, the table doubled (and every name placed again)
// when it would be too full.
template <typename NameOf>
void ReserveNames(NameSlots& slots, size_t names, NameOf name_of) {
    const size_t wanted = SlotCount(names);
    if (wanted > slots.size()) RehashNames(slots, wanted, name_of);
}

// Frees slot `hole`, moving back the names after it that probed past it,
// so that every probe still reaches its name before a free slot.  A run of
// taken slots may wrap past the table's end.
template <typename NameOf>
void EraseName(NameSlots& slots, size_t hole, NameOf name_of) {
    const size_t mask = slots.size() - 1;
    for (size_t next = (hole + 1) & mask; slots[next] != 0; next = (next + 1) & mask) {
        const size_t home = HashName(name_of(slots[next] - 1)) & mask;
        // Whether its home lies in (hole, next], the run read as a circle.
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays) continue;
        slots[hole] = slots[next];
        hole = next;
    }
    slots[hole] = 0;
}

}  // namespace store::ini
