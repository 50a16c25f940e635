// SPDX-License-Identifier: Apache-2.0
// Calendar conversion with gmtime_r.
#include <ctime>

#include "platform/Clock.h"

namespace platform {

UtcTime UtcTimeAt(std::int64_t secondsSinceEpoch) {
    const std::time_t seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    // A year too large for tm_year makes gmtime_r fail; the all-zero result has month 0, which no
    // real date has.
    if (gmtime_r(&seconds, &utc) == nullptr) return {};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 become 2026 and 1.
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

}  // namespace platform
