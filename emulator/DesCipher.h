// SPDX-License-Identifier: Apache-2.0
// Single DES as the card's secure messaging uses it: ECB encipherment and
// the CBC-MAC. Runs on OpenSSL's default provider as two-key triple DES with
// K1 = K2 (E_K(D_K(E_K(x))) = E_K(x)), because single DES itself is only in
// the legacy provider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

constexpr size_t kDesBlockLength = 8;
constexpr size_t kDesKeyLength = 8;
constexpr uint8_t kPaddingMarker = 0x80;

enum class DesDirection { kDecipher = 0, kEncipher = 1 };

// Whole 8-byte blocks, each on its own (ECB). in and out may be the same
// buffer. False when len is no multiple of 8 or the cipher is unavailable.
bool DesEcb(DesDirection direction, const uint8_t* key, const uint8_t* in, size_t len,
            uint8_t* out);

// data, then 0x80, then zero bytes up to a multiple of 8 (the 0x80 always
// comes, so whole blocks get one more block).
std::vector<uint8_t> PadWithMarker(const uint8_t* data, size_t len);

// CBC over the padded data (PadWithMarker) from an all-zero block; mac gets
// the last enciphered block (8 bytes).
bool DesCbcMac(const uint8_t* key, const uint8_t* data, size_t len, uint8_t* mac);

}  // namespace emu
