// Marks the definition of an export of the module; the version script
// MirexSecure.map (the .def file on Windows) keeps every other symbol out of
// the dynamic symbol table.
#pragma once

#include "platform/ExportVisibility.h"

#define MIREX_EXPORT VESKA_EXPORT_VISIBILITY
