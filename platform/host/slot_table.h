// A table of values named by (slot, generation) pairs, for the run time's
// handles.  The generation of a slot changes each time the slot is reused,
// so a handle kept after its value was removed names nothing rather than
// the next value in that slot.  Not locked: the owner holds its own mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace host {

struct SlotId {
    uint32_t slot;
    uint32_t generation;  // 1 to max_generation; 0 never names a value
};

template <typename T>
struct SlotTable {
    struct Entry {
        T value{};
        uint32_t generation = 0;
        bool live = false;
    };

    uint32_t capacity;
    uint32_t max_generation;
    // Freed slots wait this long before reuse (unless the table is full),
    // so one slot's generations wrap only after many reuses of every slot.
    uint32_t reuse_after;
    std::vector<Entry> entries;
    std::deque<uint32_t> free_slots;

    // nullopt when every slot is in use.  May throw std::bad_alloc.
    std::optional<SlotId> Add(T value) {
        uint32_t slot;
        bool reuse = !free_slots.empty() && (free_slots.size() >= reuse_after || entries.size() >= capacity);
        if (reuse) {
            slot = free_slots.front();
        } else if (entries.size() < capacity) {
            entries.emplace_back();
            slot = static_cast<uint32_t>(entries.size() - 1);
        } else {
            return std::nullopt;
        }
        Entry& entry = entries[slot];
        entry.value = std::move(value);
        entry.generation = entry.generation % max_generation + 1;
        entry.live = true;
        if (reuse) free_slots.pop_front();
        return SlotId{slot, entry.generation};
    }

    T* Find(SlotId id) {
        if (id.slot >= entries.size()) return nullptr;
        Entry& entry = entries[id.slot];
        if (!entry.live || entry.generation != id.generation) return nullptr;
        return &entry.value;
    }

    // False when `id` names nothing.  May throw std::bad_alloc (free list).
    bool Remove(SlotId id) {
        if (Find(id) == nullptr) return false;
        free_slots.push_back(id.slot);
        Entry& entry = entries[id.slot];
        entry.live = false;
        entry.value = T{};
        return true;
    }
};

}  // namespace host
