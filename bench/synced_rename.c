/* Preloaded into `git config` by bench/run, so that its set is the same job
 * as the tool's: git writes the new file to config.lock and renames it over
 * the file without syncing it (git's core.fsync has no component for config
 * files), where the tool syncs the new file before its rename.  This
 * rename() syncs the file it moves first, as a commit that must survive a
 * power cut does.  The tool renames with renameat(), which this leaves
 * alone, so both commands carry the same preloaded library. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

__attribute__((visibility("default"))) int rename(const char* from, const char* to) {
    int fd = open(from, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        int synced = fsync(fd);
        close(fd);
        if (synced != 0) return -1;
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}
