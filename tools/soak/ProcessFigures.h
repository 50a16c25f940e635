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

}  // namespace soak
