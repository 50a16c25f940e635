// SPDX-License-Identifier: Apache-2.0
// The results of the soak's steps: every failure code is counted, and a
// failure while the card is in and the service up is a fault of the run,
// with faults or without.
#pragma once

#include <map>

namespace soak {

class StepTally {
  public:
    // Counts the step's result; true when it is a failure that should not
    // have happened (the card in, the service up).
    bool Record(int result, bool cardIn, bool serviceUp);
    int unexpectedFailures() const { return unexpectedFailures_; }
    const std::map<int, int>& codes() const { return codes_; }

  private:
    int unexpectedFailures_ = 0;
    std::map<int, int> codes_;
};

}  // namespace soak
