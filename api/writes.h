// The C API's writes of a whole file: one commit through the store's cache
// for the single-step writes, and the lock wait they use.
#pragma once

#include <chrono>

#include "pelko_store.h"
#include "store/document_cache.h"
#include "store/ini_document.h"
#include "store/ini_edits.h"

namespace api {

// How long writes of the C API wait for a file's writer lock.
std::chrono::milliseconds LockWait();
void SetLockWait(std::chrono::milliseconds wait);

// The first checks of every call on a file: PELKO_OK, or the status of a
// NULL or empty file name.  Forgets the thread's failure trail, so that
// what the store notes afterwards is this call's.
pelko_status CheckFile(const char* file);

using Change = store::cache::FunctionRef<store::ini::Outcome(store::ini::Document&)>;
// Commits `change` to the file (a missing file is created only when
// `creates`), turning each way it can fail into its status.
pelko_status Commit(const char* file, bool creates, Change change);

}  // namespace api
