// SPDX-License-Identifier: Apache-2.0
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace veska_cli {

Progress::Progress() : shown_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    if (written_) std::fputs("\r\033[K", stderr);
}

void Progress::Step(const char* what) {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K[veska] %s ...", what);
    std::fflush(stderr);
    written_ = true;
}

}  // namespace veska_cli
