/*
 * box_host.exe SCRIPT FOLDER LIST_ITEMS COMBO_ITEMS: makes a list box and a
 * combo box, runs SCRIPT with the system's cscript.exe, passing FOLDER and
 * the two window handles, and answers the script's messages to the boxes
 * while it runs.  Passes when the script does and the boxes then hold
 * exactly the items given, joined by "|".
 */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static int Holds(HWND box, UINT count_message, UINT text_message, const char* expected) {
    char joined[1024] = "";
    const int count = (int)SendMessageA(box, count_message, 0, 0);
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        SendMessageA(box, text_message, (WPARAM)i, (LPARAM)text);
        if (i) strncat(joined, "|", sizeof joined - strlen(joined) - 1);
        strncat(joined, text, sizeof joined - strlen(joined) - 1);
    }
    if (strcmp(joined, expected) == 0) return 1;
    fprintf(stderr, "box holds \"%s\", expected \"%s\"\n", joined, expected);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: box_host SCRIPT FOLDER LIST_ITEMS COMBO_ITEMS\n");
        return 2;
    }
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP | LBS_HASSTRINGS, 0, 0, 99, 99, NULL, NULL, NULL, NULL);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 0, 99, 99, NULL,
                                 NULL, NULL, NULL);
    if (!list || !combo) {
        fprintf(stderr, "no boxes (is there a display?)\n");
        return 1;
    }
    char command[2048];
    snprintf(command, sizeof command, "cscript.exe //nologo \"%s\" \"%s\" %lu %lu", argv[1], argv[2],
             (unsigned long)(ULONG_PTR)list, (unsigned long)(ULONG_PTR)combo);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "cannot run %s\n", command);
        return 1;
    }
    /* The script's messages to the boxes arrive through this thread's queue. */
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    int ok = status == 0;
    if (!ok) fprintf(stderr, "the script failed (%lu)\n", (unsigned long)status);
    ok &= Holds(list, LB_GETCOUNT, LB_GETTEXT, argv[3]);
    ok &= Holds(combo, CB_GETCOUNT, CB_GETLBTEXT, argv[4]);
    if (ok) printf("boxes: ok\n");
    return ok ? 0 : 1;
}
