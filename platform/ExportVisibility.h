// SPDX-License-Identifier: Apache-2.0
// Marks the definition of a library export. On ELF systems the symbol is
// made visible (each library's version script then keeps everything else
// out); on Windows the library's .def file names the exports instead.
#pragma once

#if defined(_WIN32)
#define VESKA_EXPORT_VISIBILITY
#else
#define VESKA_EXPORT_VISIBILITY __attribute__((visibility("default")))
#endif
