// SPDX-License-Identifier: Apache-2.0
#include "Progress.h"

#include "Terminal.h"

namespace veska_cli {

Progress::~Progress() { ClearProgress(); }

void Progress::Step(const char* what) {
    Trace("%s", what);
    ShowProgress(what);
}

}  // namespace veska_cli
