// SPDX-License-Identifier: Apache-2.0
// Texts of several segments: the parts between the separators "||", signed
// one by one. The split is the module's only reading of the text's structure.
#pragma once

#include <string_view>

namespace mirex {

inline constexpr std::string_view kSegmentSeparator = "||";

// Calls visit(segment, last) for each segment in order (an empty text is one
// empty segment); the first result other than 0 ends the walk and is
// returned, else 0.
template <typename Visit>
int ForEachSegment(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(kSegmentSeparator, start);
        const bool last = end == std::string_view::npos;
        const std::string_view segment =
            text.substr(start, last ? text.size() - start : end - start);
        if (const int rc = visit(segment, last); rc != 0) return rc;
        if (last) return 0;
        start = end + kSegmentSeparator.size();
    }
}

}  // namespace mirex
