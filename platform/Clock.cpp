// SPDX-License-Identifier: Apache-2.0
#include "platform/Clock.h"

#include <chrono>
#include <cstdio>

namespace platform {

UtcTime UtcNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return UtcTimeAt(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string UtcTimeDigits(const UtcTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

}  // namespace platform
