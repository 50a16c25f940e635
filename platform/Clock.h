// SPDX-License-Identifier: Apache-2.0
// The calendar time in UTC.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct UtcTime {
    int year = 0;    // e.g. 2026
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60
};

// The given count of seconds since 1970-01-01 00:00:00 UTC as a calendar time.
UtcTime UtcTimeAt(std::int64_t secondsSinceEpoch);
UtcTime UtcNow();

// "YYYYMMDDhhmmss", fourteen digits.
std::string UtcTimeDigits(const UtcTime& time);

}  // namespace platform
