// SPDX-License-Identifier: Apache-2.0
#include "ProcessFigures.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace soak {
namespace {

// A "Key:   value kB" line of /proc/self/status.
long StatusValue(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The key must stand at the start of the line. stol skips the blanks after the colon and
        // stops at the unit, so "VmRSS:   5120 kB" gives 5120.
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

int OpenFdCount() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        // Leaves out the "." and ".." entries. With descriptors 0, 1 and 2 open the loop counts 4,
        // as opendir holds one itself, and 3 is returned.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - 1;  // the directory being read
}

}  // namespace

ProcessFigures MeasureProcess() {
    ProcessFigures figures;
    figures.residentKib = StatusValue("VmRSS");
    figures.threads = static_cast<int>(StatusValue("Threads"));
    figures.openFds = OpenFdCount();
    figures.heapInUse = mallinfo2().uordblks;
    return figures;
}

void RestartWithoutThreadCache(char** argv) {
    constexpr char kCacheOff[] = "glibc.malloc.tcache_count=0";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::strstr(tunables, kCacheOff) != nullptr) return;
    const std::string value = tunables != nullptr && *tunables != '\0'
                                  ? std::string(tunables) + ":" + kCacheOff
                                  : kCacheOff;
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("cannot start again with glibc's thread cache off");
}

std::string Describe(const ProcessFigures& figures) {
    std::ostringstream text;
    text << "resident " << figures.residentKib << " KiB, heap in use " << figures.heapInUse
         << " bytes, open fds " << figures.openFds << ", threads " << figures.threads;
    return text.str();
}

}  // namespace soak
