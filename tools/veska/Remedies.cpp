// SPDX-License-Identifier: Apache-2.0
#include "Remedies.h"

#include <algorithm>
#include <iterator>

namespace veska_cli {
namespace {

struct RemedyRow {
    int code;
    const char* english;
    const char* remedy;
};

#include "ErrorRemedyTable.inc"

// The card codes that carry a count of tries in their last digit.
constexpr int kCountingFirst = 51000, kCountingLast = 52999;

const RemedyRow* Find(int code) {
    const auto row = std::lower_bound(std::begin(kRemedyRows), std::end(kRemedyRows), code,
                                      [](const RemedyRow& r, int c) { return r.code < c; });
    return row != std::end(kRemedyRows) && row->code == code ? row : nullptr;
}

}  // namespace

Remedy RemedyOf(int code) {
    const RemedyRow* row = Find(code);
    if (row == nullptr && code >= kCountingFirst && code <= kCountingLast)
        row = Find(code - code % 10);
    if (row == nullptr) row = &kUnknownRemedy;
    return Remedy{row->english, row->remedy};
}

}  // namespace veska_cli
