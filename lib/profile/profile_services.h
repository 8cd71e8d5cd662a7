// The platform services that the library's operations call: the profile
// store and file search of the kernel layer, and the window layer's
// messages and formatting.
#pragma once

#include "pelko_window.h"
#include "store/profile_store.h"

namespace pelko {

using store::ClearProfileSection;
using store::GetPrivateProfileInt;
using store::GetPrivateProfileString;
using store::lstrlen;
using store::RenameProfileEntry;
using store::RenameProfileSection;
using store::WritePrivateProfileString;

// A result the section scan keeps in the store beside the file's copy.
using store::FindKeptResult;
using store::KeepResult;
using store::KeptResult;
using store::MarkRead;
using store::ReadMark;

// Every buffer of a value, name, name list or text line holds 1024 bytes.
inline constexpr int kBufferSize = 1024;

// One export's profile calls on one file as one commit: while the scope
// lives, the profile reads and writes of the calling thread on `file` go
// to one edit of the file under its writer lock (no other writer lands
// inside), reads see the pending writes, and Commit (or, after a raise,
// the destructor) writes them once.  A scope made inside another one of
// the thread joins it: only the outermost commits.  Opening takes no lock
// yet; the first profile call on the file does.
class ProfileEditScope {
public:
    explicit ProfileEditScope(const char* file) : owner_(store::BeginProfileEdit(file)) {}
    ~ProfileEditScope() {
        if (owner_) store::EndProfileEdit();  // after a raise: what was written before it stays
    }
    ProfileEditScope(const ProfileEditScope&) = delete;
    ProfileEditScope& operator=(const ProfileEditScope&) = delete;

    // Commits now; false when the commit failed (the file is then as it
    // was before the scope).  A joined scope commits nothing.
    bool Commit() {
        if (!owner_) return true;
        owner_ = false;
        return store::EndProfileEdit() != 0;
    }

private:
    bool owner_;
};

}  // namespace pelko
