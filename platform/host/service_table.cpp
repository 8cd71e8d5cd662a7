// The table of service entry points that the library dispatches through.
#include <array>
#include <atomic>

#include "platform/host/default_services.h"

namespace {

HostEntryPoint Entry(auto function) { return reinterpret_cast<HostEntryPoint>(function); }

HostEntryPoint DefaultService(int slot) {
    switch (slot) {
    case HOST_SLOT_ASSIGN_STRING: return Entry(&host::AssignString);
    case HOST_SLOT_SET_ERROR_MESSAGE: return Entry(&host::SetErrorMessage);
    case HOST_SLOT_RESIZE_STRING: return Entry(&host::ResizeString);
    case HOST_SLOT_CREATE_TEMP_STRING: return Entry(&host::CreateTempString);
    case HOST_SLOT_ARRAY_ELEMENT: return Entry(&host::ArrayElement);
    case HOST_SLOT_ARRAY_BOUNDS: return Entry(&host::ArrayBounds);
    case HOST_SLOT_RAISE_ERROR: return Entry(&host::RaiseError);
    default: return nullptr;
    }
}

struct Table {
    std::array<std::atomic<HostEntryPoint>, HOST_SLOT_COUNT> slots;
    Table() {
        for (int slot = 0; slot < HOST_SLOT_COUNT; ++slot) slots[slot].store(DefaultService(slot));
    }
};

// Built on first use, so a call made during another unit's static
// initialisation already finds the defaults.
std::array<std::atomic<HostEntryPoint>, HOST_SLOT_COUNT>& Services() {
    static Table table;
    return table.slots;
}

}  // namespace

extern "C" {

PELKO_HOST_API HostEntryPoint HostService(int slot) {
    if (slot < 0 || slot >= HOST_SLOT_COUNT) return nullptr;
    return Services()[slot].load(std::memory_order_acquire);
}

// Only the seven service slots take an entry point: every other slot stays
// empty, so HostService keeps answering NULL for it.
PELKO_HOST_API HostEntryPoint HostInstallService(int slot, HostEntryPoint entry) {
    HostEntryPoint fallback = slot >= 0 && slot < HOST_SLOT_COUNT ? DefaultService(slot) : nullptr;
    if (fallback == nullptr) return nullptr;
    return Services()[slot].exchange(entry != nullptr ? entry : fallback, std::memory_order_acq_rel);
}

}  // extern "C"
