// Marks the definition of an export of the module; the version script
// MirexSecure.map keeps every other symbol out of the dynamic symbol table.
#pragma once

#define MIREX_EXPORT __attribute__((visibility("default")))
