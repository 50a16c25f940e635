// SPDX-License-Identifier: Apache-2.0
// What a long-running process holds: resident memory, heap in use, open file
// descriptors and threads, read from /proc and the C library.
#pragma once

#include <cstddef>
#include <string>

namespace soak {

struct ProcessFigures {
    long residentKib = 0;
    std::size_t heapInUse = 0;
    int openFds = 0;
    int threads = 0;
};

ProcessFigures MeasureProcess();
std::string Describe(const ProcessFigures& figures);

// glibc's per-thread cache holds freed blocks back, and its heap figures
// count them as in use; the cache fills slowly where block sizes vary (the
// big numbers of RSA), which looks like growth over hundreds of cycles.
// Starts the program again with the cache off (GLIBC_TUNABLES) unless it is
// off already; returns when it is, or with a message when the restart failed.
void RestartWithoutThreadCache(char** argv);

}  // namespace soak
