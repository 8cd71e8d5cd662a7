/*
 * Reads one value and lists the sections through status-returning calls, which hand results back
 * through pointer arguments for the library's own free functions to release.
 */
#include <pelko_store.h>
#include <stdio.h>

int main(void) {
    char* width = NULL;                                                  /* read a value */
    pelko_status status = pelko_get_alloc("app.ini", "Window", "Width", &width, NULL);
    printf("%s\n", status == PELKO_OK ? width : "640");                  /* missing: the default */
    pelko_free(width);

    pelko_list* sections = NULL;                                         /* list sections */
    if (pelko_sections("app.ini", &sections) != PELKO_OK) {
        /* The message is fetched straight after the failing call. */
        fprintf(stderr, "%s\n", pelko_last_error()->message);
        return 1;
    }
    for (size_t i = 0; i < sections->count; ++i) printf("[%s]\n", sections->names[i]);
    pelko_list_free(sections);
    return 0;
}
