// SPDX-License-Identifier: Apache-2.0
// The unit-information record: the holder's and the enterprise's fields as
// one GBK text, separated by "||", in the order the card or the certificate
// gives them. GetUnitInfo's indexes 1 to 13 name fields of it.
#pragma once

#include <string_view>

namespace tkv {

inline constexpr unsigned kLastUnitIndex = 13;
inline constexpr std::string_view kFieldSeparator = "||";

// The field that index (1 to 13) names: the text between its separators, the
// last field running to the end of the record. A "||" counts only where a GBK
// character begins (the second byte of a character may be '|'). False for any
// other index and for a record with too few separators.
bool FindUnitField(std::string_view record, unsigned index, std::string_view* field);

}  // namespace tkv
