// SPDX-License-Identifier: Apache-2.0
#include "Watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace soak {

Watchdog::Watchdog(std::chrono::seconds bound) : bound_(bound), thread_([this] { Watch(); }) {}

Watchdog::~Watchdog() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Watchdog::Arm(const char* what, std::chrono::seconds bound) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        what_ = what;
        armedBound_ = bound;
        deadline_ = std::chrono::steady_clock::now() + bound;
    }
    wake_.notify_one();
}

void Watchdog::Disarm() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // No wake-up is sent: the watcher sleeps on to the old deadline, finds the name gone and waits
    // for the next Arm.
    what_ = nullptr;
}

void Watchdog::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (what_ == nullptr) {
            wake_.wait(lock);
            continue;
        }
        const char* armedFor = what_;
        const auto deadline = deadline_;
        if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && what_ == armedFor &&
            deadline_ == deadline) {
            std::fprintf(stderr, "watchdog: %s did not return within %lld s\n", armedFor,
                         static_cast<long long>(armedBound_.count()));
            std::fflush(stderr);
            std::abort();
        }
    }
}

}  // namespace soak
