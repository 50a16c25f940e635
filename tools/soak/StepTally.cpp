// SPDX-License-Identifier: Apache-2.0
#include "StepTally.h"

namespace soak {

bool StepTally::Record(int result, bool cardIn, bool serviceUp) {
    if (result == 0) return false;
    ++codes_[result];
    if (!cardIn || !serviceUp) return false;
    ++unexpectedFailures_;
    return true;
}

}  // namespace soak
