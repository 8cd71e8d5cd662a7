// The exports: each runs its operation and is the one place where a raise
// ends.  Nothing thrown inside the library leaves through the C boundary.
#include <new>

#include "lib/frame/errors.h"
#include "lib/frame/host_services.h"
#include "lib/ops/operations.h"
#include "lib/profile/profile_services.h"

namespace pelko {
namespace {

// Codes of the host's own for failures that no operation raises itself.
constexpr int16_t kOutOfMemory = 7;
constexpr int16_t kInternalError = 51;

// Runs `op`; after a raise, returns `after_raise`.
template <typename R, typename Op>
R Boundary(R after_raise, Op&& op) noexcept {
    try {
        return op();
    } catch (const Raised&) {
        return after_raise;
    } catch (const std::bad_alloc&) {
        HostRaiseError(kOutOfMemory);
    } catch (...) {
        HostRaiseError(kInternalError);
    }
    return after_raise;
}

// Runs an operation that writes as one commit of its file: its profile
// calls share one edit of the file, written once at its end.  A commit that
// fails raises "INI file write failure."; after a raise inside, what the
// operation wrote before it is still committed.
template <typename R, typename Op>
R WritingBoundary(const char* file, R after_raise, Op&& op) noexcept {
    return Boundary(after_raise, [&] {
        ProfileEditScope scope(file);
        const R result = op();
        if (!scope.Commit()) Raise(kWriteFailure);
        return result;
    });
}

// The result after a raise where no definite value is given.
constexpr int16_t kNoValue = 0;
// Counts of names read from the file's text report a raise as -1.
constexpr int16_t kNoCount = -1;

}  // namespace
}  // namespace pelko

using pelko::Boundary;
using pelko::kNoCount;
using pelko::kNoValue;
using pelko::WritingBoundary;

extern "C" {

PELKO_API int16_t PELKO_CALL WEP(int16_t) { return 1; }

PELKO_API int16_t PELKO_CALL ___EXPORTEDSTUB(void) { return 0; }

PELKO_API HostString PELKO_CALL INIGETSTR(const char* file, const char* section, const char* entry,
                                          const char* default_value) {
    return Boundary<HostString>(0, [&] { return pelko::IniGetStr(file, section, entry, default_value); });
}

PELKO_API int16_t PELKO_CALL INIGETINT(const char* file, const char* section, const char* entry,
                                       int16_t default_value) {
    return Boundary(kNoValue, [&] { return pelko::IniGetInt(file, section, entry, default_value); });
}

PELKO_API int16_t PELKO_CALL INISETSTR(const char* file, const char* section, const char* entry, const char* value) {
    return WritingBoundary(file, kNoValue, [&] { return pelko::IniSetStr(file, section, entry, value); });
}

PELKO_API int16_t PELKO_CALL INISETINT(const char* file, const char* section, const char* entry, int16_t value) {
    return WritingBoundary(file, kNoValue, [&] { return pelko::IniSetInt(file, section, entry, value); });
}

PELKO_API int16_t PELKO_CALL INIDELETESECTION(const char* file, const char* section) {
    return WritingBoundary(file, kNoValue, [&] { return pelko::IniDeleteSection(file, section); });
}

PELKO_API int16_t PELKO_CALL INIDELETEENTRY(const char* file, const char* section, const char* entry) {
    return WritingBoundary(file, kNoValue, [&] { return pelko::IniDeleteEntry(file, section, entry); });
}

PELKO_API int16_t PELKO_CALL INICLEARENTRY(const char* file, const char* section, const char* entry) {
    return WritingBoundary(file, kNoValue, [&] { return pelko::IniClearEntry(file, section, entry); });
}

PELKO_API int16_t PELKO_CALL INICLEARSECTION(const char* file, const char* section) {
    return WritingBoundary(file, kNoValue, [&] { return pelko::IniClearSection(file, section); });
}

PELKO_API int16_t PELKO_CALL INIFLUSHCACHE(const char* file) {
    return Boundary(kNoValue, [&] { return pelko::IniFlushCache(file); });
}

PELKO_API int16_t PELKO_CALL INIRENAMESECTION(const char* file, const char* section, const char* new_section) {
    return WritingBoundary(file, kNoValue, [&] { return pelko::IniRenameSection(file, section, new_section); });
}

PELKO_API int16_t PELKO_CALL INIRENAMEENTRY(const char* file, const char* section, const char* entry,
                                            const char* new_entry) {
    return WritingBoundary(file, kNoValue, [&] { return pelko::IniRenameEntry(file, section, entry, new_entry); });
}

PELKO_API int16_t PELKO_CALL INIGETENTRYCOUNT(const char* file, const char* section) {
    return Boundary(kNoValue, [&] { return pelko::IniGetEntryCount(file, section); });
}

PELKO_API int16_t PELKO_CALL INIGETENTRIES(const char* file, const char* section, HostArray array) {
    return Boundary(kNoValue, [&] { return pelko::IniGetEntries(file, section, array); });
}

PELKO_API int16_t PELKO_CALL INIGETSECTIONCOUNT(const char* file) {
    return Boundary(kNoCount, [&] { return pelko::IniGetSectionCount(file); });
}

PELKO_API int16_t PELKO_CALL INIGETSECTIONS(const char* file, HostArray array) {
    return Boundary(kNoValue, [&] { return pelko::IniGetSections(file, array); });
}

PELKO_API int16_t PELKO_CALL INIGETSECTIONSLISTBOX(const char* file, HostWindow window) {
    return Boundary(kNoCount, [&] { return pelko::FillBoxWithSections(file, window, 1); });
}

PELKO_API int16_t PELKO_CALL INIGETSECTIONSCOMBOBOX(const char* file, HostWindow window) {
    return Boundary(kNoCount, [&] { return pelko::FillBoxWithSections(file, window, 0); });
}

PELKO_API int16_t PELKO_CALL INIGETENTRIESLISTBOX(const char* file, const char* section, HostWindow window) {
    return Boundary(kNoValue, [&] { return pelko::FillBoxWithEntries(file, section, window, 1); });
}

PELKO_API int16_t PELKO_CALL INIGETENTRIESCOMBOBOX(const char* file, const char* section, HostWindow window) {
    return Boundary(kNoValue, [&] { return pelko::FillBoxWithEntries(file, section, window, 0); });
}

}  // extern "C"
