// SPDX-License-Identifier: Apache-2.0
// A bound on every call: a thread that aborts the process with a message
// when a guarded call has not returned within the bound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace soak {

class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds bound);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Runs the call under the bound and returns its result.
    template <class Call>
    int Guard(const char* what, Call&& call) {
        return Guard(what, bound_, call);
    }
    // The same under another bound (a bench step that waits for pcscd).
    template <class Call>
    int Guard(const char* what, std::chrono::seconds bound, Call&& call) {
        Arm(what, bound);
        const int result = call();
        Disarm();
        return result;
    }

  private:
    void Arm(const char* what, std::chrono::seconds bound);
    void Disarm();
    void Watch();

    const std::chrono::seconds bound_;
    std::mutex mutex_;
    std::condition_variable wake_;
    const char* what_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::seconds armedBound_{0};
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace soak
