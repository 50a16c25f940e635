// SPDX-License-Identifier: Apache-2.0
// What distinguishes the card operating-system variants as data: one
// descriptor per card class with its command templates, key references (in
// the templates), file identifiers, read and write sizes and the byte order
// of RSA values. Behaviour that really differs is in the class overrides.
#pragma once

#include <array>
#include <cstdint>

namespace vk {

// How a card holds RSA values (digests, signatures, blocks): the 300 family
// little-endian, so they are reversed on the way in and out.
enum class RsaByteOrder { kBigEndian, kLittleEndian };

// Positions in the file table that operations read.
inline constexpr std::size_t kSignCertFileSlot = 2;
inline constexpr std::size_t kEncCertFileSlot = 3;
inline constexpr std::size_t kCertIdFileSlot = 4;
inline constexpr std::size_t kFileTableSize = 7;

struct CosDescriptor {
    std::uint8_t writeChunk;       // bytes per UPDATE BINARY (no library operation writes)
    std::uint8_t readChunk;        // bytes per READ BINARY of a whole file
    const char* userPinHeader;     // VERIFY of the user PIN; P3 printed per call
    const char* builtInPinHeader;  // VERIFY of the built-in PIN; the PIN follows as hex text
    const char* unblockHeader;     // PIN unblock; never sent by the library
    std::array<std::uint16_t, kFileTableSize> fileTable;
    std::uint16_t cardInfoFile;  // the enciphered card-information record; 0 = none
    const char* signTemplate;    // sign a SHA-1 digest; null = the class cannot sign
    RsaByteOrder rsaByteOrder;
    // RSA private-key operation by key selector: [0] selector 1, [1] any other.
    std::array<const char*, 2> privateKeyTemplates;
    const char* changePinTemplate;  // null = the class cannot change the PIN
};

// CosCard: no templates, no files; every card operation it cannot do
// answers 51020.
extern const CosDescriptor kBaseDescriptor;
extern const CosDescriptor kCos300Descriptor;
extern const CosDescriptor kCos400Descriptor;
extern const CosDescriptor kCos600Descriptor;
extern const CosDescriptor kGenericDescriptor;

}  // namespace vk
