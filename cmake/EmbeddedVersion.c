// SPDX-License-Identifier: Apache-2.0
/* The version a built library or program carries, for `strings` and
 * support questions: kept by the compiler and linker though nothing reads
 * it, and local, so no export comes of it. */
#include "veska_version.h"

__attribute__((used)) static const char veska_embedded_version[] = "veska " VESKA_VERSION_FULL;
