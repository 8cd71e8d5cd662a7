/*
 * Reads one INI value with 640 as the default, then fetches the section names into a host array
 * sized by the section count and prints them.
 */
#include <pelko.h>
#include <pelko_host.h>
#include <stdio.h>

int main(void) {
    HostString s = INIGETSTR("app.ini", "Window", "Width", "640");   /* read a value */
    char text[1024];
    size_t n = HostStringCopy(s, text, sizeof text);
    printf("%.*s\n", (int)n, text);
    HostStringFree(s);

    int16_t count = INIGETSECTIONCOUNT("app.ini");                   /* list sections */
    if (HostErrorNumber()) { fprintf(stderr, "%s\n", HostErrorDescription()); return 1; }
    HostArray names = HostArrayCreate(0, count);
    INIGETSECTIONS("app.ini", names);
    /* Elements are read from 1 to count, so index 0 is skipped. */
    for (int16_t i = 1; i <= count; ++i) {
        size_t len;
        HostArrayRead(names, i, text, sizeof text, &len);
        printf("[%.*s]\n", (int)len, text);
    }
    HostArrayDestroy(names);
    return 0;
}
