// SPDX-License-Identifier: Apache-2.0
#include "provider/UnitRecord.h"

#include "platform/GbkSplit.h"

namespace tkv {
namespace {

// Record position of each index 1 to 13.
constexpr unsigned kPositionOfIndex[kLastUnitIndex + 1] = {0, 0, 1, 6, 7,  8,  5,
                                                           2, 3, 4, 9, 10, 11, 12};

// The text between the position-th separator and the next one; the last
// field runs to the end. The record is GBK: separators count only where a
// character begins.
bool FindField(std::string_view record, unsigned position, std::string_view* field) {
    for (unsigned skipped = 0; skipped < position; ++skipped) {
        const std::size_t next = platform::FindGbkSeparator(record, kFieldSeparator);
        if (next == std::string_view::npos) return false;
        record.remove_prefix(next + kFieldSeparator.size());
    }
    *field = position == kLastUnitIndex - 1
                 ? record
                 : record.substr(0, platform::FindGbkSeparator(record, kFieldSeparator));
    return true;
}

}  // namespace

bool FindUnitField(std::string_view record, unsigned index, std::string_view* field) {
    if (index == 0 || index > kLastUnitIndex) return false;
    return FindField(record, kPositionOfIndex[index], field);
}

}  // namespace tkv
