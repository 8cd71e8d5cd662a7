/*
 * sections.exe - the sections of an INI file in a list box; choosing one
 * fills a combo box with that section's entries.  Both boxes are filled by
 * pelko.dll: INIGETSECTIONSLISTBOX and INIGETENTRIESCOMBOBOX.
 *
 *   sections.exe [FILE.INI [SECTION]]
 *
 * Without a file it shows example.ini from its own folder.  A section named
 * on the command line is chosen at the start.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "pelko.h"
#include "pelko_host.h"

/* Shows an INI file's sections in a list box and the chosen section's entries in a combo box.
   WinMain settles the path first, then creates the window, whose WM_CREATE handler makes the
   controls and stores their handles in file-level variables. Filling the boxes relies on both the
   path and those handles, so it comes after. Later selections arrive as WM_COMMAND and refill the
   combo box. */
enum { ID_SECTIONS = 101, ID_ENTRIES = 102 };

static char ini_path[MAX_PATH];
static HWND sections_box, entries_box, status_line;

/* The library takes a box by the low 16 bits of its handle. */
static HostWindow BoxHandle(HWND box) { return (HostWindow)(UINT_PTR)box; }

static void ShowEntriesOfChosenSection(void) {
    char section[1024] = "";
    char status[1200];
    LRESULT chosen = SendMessageA(sections_box, LB_GETCURSEL, 0, 0);
    SendMessageA(entries_box, CB_RESETCONTENT, 0, 0);
    /* With no selection, the combo box stays empty and the status line keeps its text. */
    if (chosen == LB_ERR) return;
    SendMessageA(sections_box, LB_GETTEXT, (WPARAM)chosen, (LPARAM)section);
    int16_t n = INIGETENTRIESCOMBOBOX(ini_path, section, BoxHandle(entries_box));
    SendMessageA(entries_box, CB_SETCURSEL, 0, 0);
    snprintf(status, sizeof status, "[%s]: %d entries", section, n);
    SetWindowTextA(status_line, status);
}

static void FillSections(void) {
    char status[MAX_PATH + 64];
    int16_t n = INIGETSECTIONSLISTBOX(ini_path, BoxHandle(sections_box));
    if (HostErrorNumber() != 0) {
        snprintf(status, sizeof status, "%s: %s", ini_path, HostErrorDescription());
        /* Cleared only after the description has been formatted into status. */
        HostErrorClear();
    } else {
        snprintf(status, sizeof status, "%s: %d sections", ini_path, n);
    }
    SetWindowTextA(status_line, status);
}

static HWND Child(HWND parent, const char* kind, DWORD style, int id, int x, int y, int w, int h) {
    /* For a child window the menu argument carries the control ID, which comes back in the low
       word of wparam with WM_COMMAND. */
    HWND child = CreateWindowExA(0, kind, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                 (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    SendMessageA(child, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), TRUE);
    return child;
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        Child(window, "STATIC", 0, 0, 10, 10, 200, 18);
        /* The label is the only child so far, so GW_CHILD finds it; once more children exist, that
           lookup could return another. */
        SetWindowTextA(GetWindow(window, GW_CHILD), "Sections");
        sections_box = Child(window, "LISTBOX", WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS,
                             ID_SECTIONS, 10, 30, 200, 220);
        HWND label = Child(window, "STATIC", 0, 0, 230, 10, 220, 18);
        SetWindowTextA(label, "Entries of the chosen section");
        /* A simple combo box: its list is always open. */
        entries_box = Child(window, "COMBOBOX", WS_VSCROLL | CBS_SIMPLE | CBS_HASSTRINGS, ID_ENTRIES,
                            230, 30, 220, 220);
        status_line = Child(window, "STATIC", 0, 0, 10, 260, 440, 18);
        return 0;
    case WM_COMMAND:
        /* LBN_SELCHANGE is sent because the list box has LBS_NOTIFY. */
        if (LOWORD(wparam) == ID_SECTIONS && HIWORD(wparam) == LBN_SELCHANGE) ShowEntriesOfChosenSection();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
    (void)previous;
    char section[1024] = "";
    if (__argc > 1) {
        GetFullPathNameA(__argv[1], sizeof ini_path, ini_path, NULL);
    } else {
        GetModuleFileNameA(NULL, ini_path, sizeof ini_path);
        char* slash = strrchr(ini_path, '\\');
        /* Replaces the program's file name: C:\demo\sections.exe becomes C:\demo\example.ini. */
        strcpy(slash ? slash + 1 : ini_path, "example.ini");
    }
    if (__argc > 2) lstrcpynA(section, __argv[2], sizeof section);
    (void)command_line;

    WNDCLASSA type = {0};
    type.lpfnWndProc = WindowProc;
    type.hInstance = instance;
    type.hCursor = LoadCursor(NULL, IDC_ARROW);
    /* A system colour used as a class brush must be passed as its index plus one. */
    type.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    type.lpszClassName = "PelkoSections";
    RegisterClassA(&type);
    HWND window = CreateWindowExA(0, "PelkoSections", "PELKO: sections and entries",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 20, 20, 476, 320,
                                  NULL, NULL, instance, NULL);
    /* WM_CREATE was handled inside CreateWindowExA, so the list box already exists here. */
    FillSections();
    if (section[0]) {
        /* Starting at -1 searches the whole list; the match covers the full name but ignores case. */
        LRESULT found = SendMessageA(sections_box, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)section);
        if (found != LB_ERR) {
            SendMessageA(sections_box, LB_SETCURSEL, (WPARAM)found, 0);
            /* LB_SETCURSEL sends no LBN_SELCHANGE, so the entries must be filled by a direct call. */
            ShowEntriesOfChosenSection();
        }
    }
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message;
    /* GetMessageA returns 0 for WM_QUIT and -1 on an error; both end the loop. */
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
