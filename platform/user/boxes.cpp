// List boxes and combo boxes, named by 16-bit window handles.
//
// Handles are handed out in rising order (1 to 65535, then round again,
// skipping live ones), so a destroyed box's handle is not reused until
// every other handle has been; 0 is never a box.  Items keep the order in
// which they were added: a box never sorts.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "pelko_window.h"
#include "platform/fork_hold.h"

namespace {

enum class BoxKind { kList, kCombo };

struct Box {
    BoxKind kind;
    std::vector<std::string> items;
};

struct Boxes {
    std::mutex mutex;
    std::unordered_map<HostWindow, Box> by_handle;
    HostWindow last = 0;
};

std::mutex& BoxesLock();

Boxes& TheBoxes() {
    static Boxes* boxes = [] {
        platform::HoldAcrossFork<BoxesLock>();
        return new Boxes;  // never destroyed: safe at exit
    }();
    return *boxes;
}

std::mutex& BoxesLock() { return TheBoxes().mutex; }

// Made while the library loads, before any of its threads runs: a fork()
// while another thread is still making the table would leave the child
// waiting for ever on the half-made static.
// NOLINTNEXTLINE(cert-err58-cpp): out of memory while loading ends the program either way.
[[maybe_unused]] const bool kBoxesMadeAtLoad = (TheBoxes(), true);

HostWindow CreateBox(BoxKind kind) {
    Boxes& boxes = TheBoxes();
    std::lock_guard lock(boxes.mutex);
    constexpr unsigned kHandles = 0xFFFF;  // 1 to 65535
    if (boxes.by_handle.size() >= kHandles) return 0;
    HostWindow handle = boxes.last;
    do {
        handle = static_cast<HostWindow>(handle % kHandles + 1);
    } while (boxes.by_handle.contains(handle));
    try {
        boxes.by_handle.emplace(handle, Box{kind, {}});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    boxes.last = handle;
    return handle;
}

Box* FindBox(Boxes& boxes, HostWindow window) {
    auto found = boxes.by_handle.find(window);
    return found == boxes.by_handle.end() ? nullptr : &found->second;
}

bool Takes(const Box& box, uint16_t message) {
    return (box.kind == BoxKind::kList && message == LB_ADDSTRING) ||
           (box.kind == BoxKind::kCombo && message == CB_ADDSTRING);
}

}  // namespace

extern "C" {

PELKO_HOST_API HostWindow WindowCreateListBox(void) { return CreateBox(BoxKind::kList); }

PELKO_HOST_API HostWindow WindowCreateComboBox(void) { return CreateBox(BoxKind::kCombo); }

PELKO_HOST_API void WindowDestroy(HostWindow window) {
    Boxes& boxes = TheBoxes();
    std::lock_guard lock(boxes.mutex);
    boxes.by_handle.erase(window);
}

PELKO_HOST_API intptr_t WindowSendMessage(HostWindow window, uint16_t message, uintptr_t wparam, intptr_t lparam) {
    (void)wparam;
    // The message's text comes as a pointer in an integer, as window messages carry it.
    const auto* text = reinterpret_cast<const char*>(lparam);  // NOLINT(performance-no-int-to-ptr)
    if (text == nullptr) return WINDOW_ERROR;
    Boxes& boxes = TheBoxes();
    std::lock_guard lock(boxes.mutex);
    Box* box = FindBox(boxes, window);
    if (box == nullptr || !Takes(*box, message)) return WINDOW_ERROR;
    try {
        box->items.emplace_back(text);
    } catch (const std::bad_alloc&) {
        return WINDOW_ERROR;
    }
    return static_cast<intptr_t>(box->items.size() - 1);
}

PELKO_HOST_API int32_t WindowItemCount(HostWindow window) {
    Boxes& boxes = TheBoxes();
    std::lock_guard lock(boxes.mutex);
    const Box* box = FindBox(boxes, window);
    return box == nullptr ? -1 : static_cast<int32_t>(box->items.size());
}

PELKO_HOST_API int32_t WindowItemText(HostWindow window, int32_t index, char* buffer, size_t size) {
    Boxes& boxes = TheBoxes();
    std::lock_guard lock(boxes.mutex);
    const Box* box = FindBox(boxes, window);
    if (box == nullptr || index < 0 || static_cast<size_t>(index) >= box->items.size()) return -1;
    const std::string& item = box->items[static_cast<size_t>(index)];
    // Counted bytes without a terminator, as the header promises: the length goes apart.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    if (buffer != nullptr) std::memcpy(buffer, item.data(), std::min(size, item.size()));
    return static_cast<int32_t>(item.size());
}

}  // extern "C"
