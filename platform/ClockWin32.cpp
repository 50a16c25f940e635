// SPDX-License-Identifier: Apache-2.0
// Calendar conversion with the C runtime's _gmtime64_s.
#include <ctime>

#include "platform/Clock.h"

namespace platform {

UtcTime UtcTimeAt(std::int64_t secondsSinceEpoch) {
    const __time64_t seconds = static_cast<__time64_t>(secondsSinceEpoch);
    std::tm utc{};
    if (_gmtime64_s(&utc, &seconds) != 0) return {};
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

}  // namespace platform
