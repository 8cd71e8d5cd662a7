// What libpelko-store exports to the library; the rest of the store stays
// inside it.
#pragma once

#define PELKO_STORE_SEAM __attribute__((visibility("default")))
