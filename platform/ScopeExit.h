// SPDX-License-Identifier: Apache-2.0
// Runs an action when the scope is left, however it is left (a return or an
// exception), unless it was released first: undoes a step whose follow-up did
// not complete.
#pragma once

#include <utility>

namespace platform {

template <typename Action>
class ScopeExit {
  public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() {
        if (armed_) action_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    void Release() { armed_ = false; }

  private:
    Action action_;
    bool armed_ = true;
};

}  // namespace platform
