/*
 * Runs one change to a file as a single commit through the store's cache and turns the outcome
 * into a status. The callback around the change notes why an edit was refused, and that note picks
 * the status once the cache reports failure. The lock wait is one process-wide setting, read
 * afresh by each commit.
 */
#include "api/writes.h"

#include <atomic>

#include "api/errors.h"
#include "store/failure_trail.h"

namespace api {
namespace {

// Ten seconds until SetLockWait replaces it; relaxed order is enough, as no other data is
// published through it.
std::atomic<int64_t> lock_wait_ms{10000};

}  // namespace

std::chrono::milliseconds LockWait() { return std::chrono::milliseconds(lock_wait_ms.load(std::memory_order_relaxed)); }

void SetLockWait(std::chrono::milliseconds wait) { lock_wait_ms.store(wait.count(), std::memory_order_relaxed); }

pelko_status CheckFile(const char* file) {
    if (file == nullptr) return Invalid("", "no file name");
    if (file[0] == '\0') return Refused(PELKO_CAUSE_REFUSED_FILE, PELKO_RULE_EMPTY_NAME, file, "file name", "use");
    store::trail::Forget();
    return PELKO_OK;
}

pelko_status Commit(const char* file, bool creates, Change change) {
    enum { none, left_alone, too_large, section_list } refusal = none;
    try {
        store::commit::Options options;
        options.lock_wait = LockWait();
        const bool ok = store::cache::Commit(
            file, creates,
            [&](store::ini::Document& doc) {
                const store::ini::Outcome edit = change(doc);
                // Noted here because the document is only at hand inside the callback; left_alone
                // takes precedence, and a refusal that is neither it nor section_list counts as
                // too_large.
                if (edit == store::ini::Outcome::refused)
                    refusal = doc.left_alone                                                   ? left_alone
                              : store::ini::LastRefusal() == store::ini::Refusal::section_list ? section_list
                                                                                               : too_large;
                return edit;
            },
            options);
        if (ok) return PELKO_OK;
    } catch (...) {  // std::bad_alloc
        return NoMemory(file);
    }
    if (refusal == left_alone) return Refused(PELKO_CAUSE_REFUSED_FILE, PELKO_RULE_LEFT_ALONE, file, "");
    if (refusal == too_large) return Refused(PELKO_CAUSE_REFUSED_VALUE, PELKO_RULE_TOO_LARGE, file, "");
    if (refusal == section_list) return RefusedForSectionList(file);
    // Refusal is still none: the commit failed although the change itself was not refused.
    return Unwritten(file);
}

}  // namespace api
