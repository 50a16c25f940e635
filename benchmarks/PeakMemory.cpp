// SPDX-License-Identifier: Apache-2.0
#include "PeakMemory.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace benchsupport {

namespace {

// Measures how far a call raises this process's resident memory, by reading "VmRSS" before it and
// "VmHWM" after it.
long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

}  // namespace

long PeakDuring(const std::function<void()>& call) {
    // The temporary stream is closed at the end of this statement, so the reset reaches the kernel
    // before the call starts.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKilobytes("VmRSS");
    call();
    return StatusKilobytes("VmHWM") - before;
}

}  // namespace benchsupport
