// SPDX-License-Identifier: Apache-2.0
// The module's process-wide texts: the last message that GetErrMsg returns
// and the PIN of the latest successful VerifyPwd.
#pragma once

#include <cstddef>
#include <string_view>

namespace mirex {

// Room of the last message, terminator included.
constexpr std::size_t kMessageSize = 512;

// Replaces the last message with the GBK form of the UTF-8 text.
void WriteMessage(std::string_view utf8);
// The last message, NUL-terminated GBK.
const char* LastMessage();

// The longest PIN a card takes (the card layer refuses longer ones); a PIN
// of up to this length is stored whole.
constexpr std::size_t kMaxPinLength = 250;

// Wipes the stored PIN, then keeps a copy of the given one (at most
// kMaxPinLength characters).
void StorePin(std::string_view pin);
// Wipes the stored PIN.
void ClearPin();
const char* StoredPin();
std::size_t StoredPinLength();

}  // namespace mirex
