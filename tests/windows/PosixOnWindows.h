// SPDX-License-Identifier: Apache-2.0
// The few POSIX calls the shared test sources use, on Windows: environment
// settings, the process id, UTC calendar time and private folders. Included before every source of
// the Windows test programs (-include), so the shared tests stay as they are.
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline struct tm* gmtime_r(const time_t* time, struct tm* out) {
    return gmtime_s(out, time) == 0 ? out : nullptr;
}

inline time_t timegm(struct tm* calendar) { return _mkgmtime(calendar); }

// An empty value removes the variable from the C runtime's environment.
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// A new folder from a name ending in XXXXXX; null when none could be made.
inline char* mkdtemp(char* pattern) {
    if (_mktemp_s(pattern, strlen(pattern) + 1) != 0) return nullptr;
    return _mkdir(pattern) == 0 ? pattern : nullptr;
}
#endif
