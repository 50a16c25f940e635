// SPDX-License-Identifier: Apache-2.0
// Card operations the fuzz input picks on a card opened through the reader
// manager: PIN verify and change, built-in PIN, card check, file reads,
// signing, private-key operations, random numbers, reset and close. Every
// success must leave a length within the capacity given.
#pragma once

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "card/CosCard.h"
#include "readers/CardConnectionManager.h"

namespace fuzz {

// A result of success must leave a length within the capacity given.
inline void CheckLength(int rc, std::uint32_t length, std::uint32_t capacity) {
    // The trap is a crash the fuzzer reports. For a capacity of 10, rc 0 with length 11 traps,
    // while a nonzero rc passes with any length.
    if (rc == 0 && length > capacity) __builtin_trap();
}

// The PIN calls below that use this take a bare pointer without a length. The fixed tail
// guarantees at least 8 readable characters even when the input has run dry: with 3 bytes left the
// result has 3 + 8 = 11 characters, with none left it has 8.
inline std::string Pin(FuzzedDataProvider& input) {
    return input.ConsumeBytesAsString(8) + "00000000";
}

inline void ReadCardFile(FuzzedDataProvider& input, vk::CosCard& card) {
    std::uint8_t out[4096];
    const std::uint32_t capacity = input.ConsumeIntegralInRange<std::uint32_t>(1, sizeof out);
    // Passed by address, so it starts out as the room the call is told it has; the array itself
    // stays 4096 bytes whatever capacity is drawn.
    std::uint32_t length = capacity;
    switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0:
            CheckLength(card.ReadSigningCert(out, &length), length, capacity);
            break;
        case 1:
            CheckLength(card.ReadEncryptionCert(out, &length), length, capacity);
            break;
        case 2:
            CheckLength(card.ReadCertId(out, &length), length, capacity);
            break;
        case 3:
            CheckLength(card.GetCardInfo(out, &length), length, capacity);
            break;
        default:
            // The file identifier is any 16-bit value, so files the card does not have are asked
            // for too.
            CheckLength(card.ReadFile(out, &length, input.ConsumeIntegral<std::uint16_t>()), length,
                        capacity);
            break;
    }
}

inline void UseKey(FuzzedDataProvider& input, vk::CosCard& card) {
    std::uint8_t out[512];
    const std::uint32_t capacity = input.ConsumeIntegralInRange<std::uint32_t>(1, sizeof out);
    std::uint32_t length = capacity;
    // Drawn before the operation is chosen, so every branch uses up the input in the same order,
    // although only the two signing calls take the PIN.
    const std::string pin = Pin(input);
    const auto* pinBytes = reinterpret_cast<const std::uint8_t*>(pin.data());
    // Up to 200 bytes and possibly none, so the operations also meet empty values.
    const fuzz::Bytes value = fuzz::TakePart(input, 200);
    const auto valueLength = static_cast<std::uint32_t>(value.size());
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            CheckLength(card.SignData(value.data(), valueLength, out, &length, pinBytes), length,
                        capacity);
            break;
        case 1:
            CheckLength(card.SignHash(value.data(), valueLength, out, &length, pinBytes), length,
                        capacity);
            break;
        case 2:
            CheckLength(card.PrivateKeyDecrypt(value.data(), valueLength, out, &length), length,
                        capacity);
            break;
        default:
            CheckLength(card.PrivateKeyOperation(input.ConsumeIntegralInRange(0, 3), value.data(),
                                                 valueLength, out, &length),
                        length, capacity);
            break;
    }
}

// Results are ignored here: a refused PIN is as valid an outcome as an accepted one, and only a
// crash or a sanitizer report counts.
inline void UsePins(FuzzedDataProvider& input, vk::CosCard& card) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            // This call takes a length, so the PIN needs no padding and may be empty. The range
            // runs past 255, the most a single length byte can hold. The size passed on is that of
            // the string, which is shorter than the drawn length when the input runs out.
            const std::string pin =
                input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 260));
            card.VerifyPin(reinterpret_cast<const std::uint8_t*>(pin.data()),
                           static_cast<int>(pin.size()));
            break;
        }
        case 1: {
            // Two statements rather than two calls inside the argument list, where C++ leaves the
            // order open: the old PIN always takes the earlier input bytes, so a saved input
            // replays the same way.
            const std::string oldPin = Pin(input);
            const std::string newPin = Pin(input);
            card.ChangePin(reinterpret_cast<const std::uint8_t*>(oldPin.data()),
                           reinterpret_cast<const std::uint8_t*>(newPin.data()));
            break;
        }
        case 2:
            card.VerifyBuiltInPin();
            break;
        default:
            card.CheckCard();
            break;
    }
}

// The count is at most the size of out and at least 1. No length comes back, so there is nothing
// to check beyond what the sanitizer sees.
inline void DrawRandom(FuzzedDataProvider& input, vk::CosCard& card) {
    std::uint8_t out[256];
    card.GetRandom(out, input.ConsumeIntegralInRange<std::uint32_t>(1, sizeof out));
}

// One operation on the open card; false when the card is gone.
inline bool RunOperation(FuzzedDataProvider& input, vk::CardConnectionManager& cards,
                         std::int32_t* handle) {
    // Looked up afresh for each operation instead of being kept by the caller, since an earlier
    // step may have closed the card and a kept pointer could dangle.
    vk::CosCard* card = cards.FindCard(*handle);
    if (card == nullptr) return false;
    switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            UsePins(input, *card);
            break;
        case 1:
            ReadCardFile(input, *card);
            break;
        case 2:
            UseKey(input, *card);
            break;
        case 3:
            DrawRandom(input, *card);
            break;
        case 4:
            // The result does not matter: if the card cannot be found afterwards, the lookup at
            // the start of the next operation ends the run.
            cards.Reset(*handle);
            break;
        default:
            // Close returns 0 on success, which becomes false and stops the caller's loop. After a
            // failed close the loop goes on, and the next lookup decides whether a card is still
            // there.
            return cards.Close(handle) != 0;
    }
    return true;
}

}  // namespace fuzz
