// SPDX-License-Identifier: Apache-2.0
// Marks the definition of an export of the module; the export list
// MirexSecure.def (on Linux, the version script written from it) keeps every
// other symbol out of the dynamic symbol table.
#pragma once

#include "platform/ExportVisibility.h"

#define MIREX_EXPORT VESKA_EXPORT_VISIBILITY
