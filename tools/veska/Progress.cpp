// SPDX-License-Identifier: Apache-2.0
#include "Progress.h"

#include <cstdio>

#include "System.h"

namespace veska_cli {

Progress::Progress() : shown_(StandardErrorIsTerminal()) {}

Progress::~Progress() {
    if (written_) std::fputs("\r\033[K", stderr);
}

void Progress::Step(const char* what) {
    if (!shown_) return;
    // The carriage return and ESC[K wipe the line first, so a shorter step leaves no tail of a
    // longer one.
    std::fprintf(stderr, "\r\033[K[veska] %s ...", what);
    std::fflush(stderr);
    written_ = true;
}

}  // namespace veska_cli
