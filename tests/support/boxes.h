// List boxes and combo boxes for the tests: the window layer's on Linux,
// real LISTBOX and COMBOBOX windows of user32 on Windows, read back with
// LB_GETTEXT and CB_GETLBTEXT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pelko.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "pelko_window.h"
#endif

namespace test_support {

#if defined(_WIN32)

inline HWND Hwnd(HostWindow box) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(box)); }

// An unsorted box of `kind` ("LISTBOX" or "COMBOBOX"); the library's
// 16-bit handle is the low word of the system's.
inline HostWindow NewBox(const char* kind, DWORD style) {
    HWND hwnd = CreateWindowExA(0, kind, "", WS_POPUP | style, 0, 0, 200, 200, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    return static_cast<HostWindow>(reinterpret_cast<uintptr_t>(hwnd));
}
inline HostWindow NewListBox() { return NewBox("LISTBOX", LBS_HASSTRINGS); }
inline HostWindow NewComboBox() { return NewBox("COMBOBOX", CBS_DROPDOWNLIST | CBS_HASSTRINGS); }
inline void DestroyBox(HostWindow box) { DestroyWindow(Hwnd(box)); }

inline bool IsComboBox(HostWindow box) {
    char kind[32] = "";
    GetClassNameA(Hwnd(box), kind, sizeof kind);
    return lstrcmpiA(kind, "COMBOBOX") == 0;
}

inline int32_t BoxCount(HostWindow box) {
    return static_cast<int32_t>(SendMessageA(Hwnd(box), IsComboBox(box) ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
}

// Every item of the box, in order.
inline std::vector<std::string> BoxItems(HostWindow box) {
    const bool combo = IsComboBox(box);
    const UINT count_message = combo ? CB_GETCOUNT : LB_GETCOUNT;
    const UINT length_message = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    const UINT text_message = combo ? CB_GETLBTEXT : LB_GETTEXT;
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(Hwnd(box), count_message, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string text(static_cast<size_t>(SendMessageA(Hwnd(box), length_message, i, 0)) + 1, '\0');
        const LRESULT n = SendMessageA(Hwnd(box), text_message, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(n < 0 ? 0 : static_cast<size_t>(n));
        items.push_back(text);
    }
    return items;
}

// Adds an item to a list box as a program would.
inline void AddToListBox(HostWindow box, const char* text) {
    SendMessageA(Hwnd(box), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

#else

inline HostWindow NewListBox() { return WindowCreateListBox(); }
inline HostWindow NewComboBox() { return WindowCreateComboBox(); }
inline void DestroyBox(HostWindow box) { WindowDestroy(box); }

inline int32_t BoxCount(HostWindow box) { return WindowItemCount(box); }

inline std::vector<std::string> BoxItems(HostWindow box) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < WindowItemCount(box); ++i) {
        char text[1024];
        const int32_t n = WindowItemText(box, i, text, sizeof text);
        items.emplace_back(text, static_cast<size_t>(n));
    }
    return items;
}

inline void AddToListBox(HostWindow box, const char* text) {
    WindowSendMessage(box, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text));
}

#endif

}  // namespace test_support
