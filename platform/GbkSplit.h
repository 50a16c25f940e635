// SPDX-License-Identifier: Apache-2.0
// Finding an ASCII separator ("||") in GBK text. A GBK character is either
// one byte below 0x81 or a lead byte 0x81 to 0xFE and a second byte, and that
// second byte may be any of 0x40 to 0xFE, '|' (0x7C) and other ASCII
// characters included: "瑋" is AC 7C. A separator therefore only counts where
// a character begins; the byte behind a lead byte never starts one.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The position of the first separator at or after `from` that begins at a
// character boundary; std::string_view::npos when there is none (or the
// separator is empty). `from` must itself be a character boundary (0, or a
// position found by this function plus the separator's size).
std::size_t FindGbkSeparator(std::string_view text, std::string_view separator,
                             std::size_t from = 0);

}  // namespace platform
