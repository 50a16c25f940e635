// SPDX-License-Identifier: Apache-2.0
// Signature text encoders: the bit layout of base64 (three bytes to four
// 6-bit symbols, '=' padding) with an alphabet of the encoder's own order.
// The single encoder encodes once; the double encoder encodes with standard
// base64 first and then with its own alphabet. docs/provider.md lists both
// alphabets.
#pragma once

#include <cstddef>
#include <string_view>

namespace tkv {

inline constexpr std::string_view kStandardAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view kAlphabetOne =
    "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm0123456789+/";
inline constexpr std::string_view kAlphabetTwo =
    "9876543210mnbvcxzlkjhgfdsapoiuytrewqMNBVCXZLKJHGFDSAPOIUYTREWQ/+";
inline constexpr char kPadSymbol = '=';

// Symbols that `length` bytes take: 4 x ceil(length / 3).
std::size_t EncodedLength(std::size_t length);

// One pass with `alphabet` into out (capacity *outLength, no terminator):
// 0, -1 for a null data or out, -2 when out is too small (nothing written).
int EncodeWithAlphabet(std::string_view alphabet, char* out, unsigned* outLength,
                       const unsigned char* data, std::size_t dataLength);

class TextEncoder {
  public:
    virtual ~TextEncoder() = default;
    // The encoder's main operation.
    virtual int Encode(char* out, unsigned* outLength, const unsigned char* data,
                       std::size_t dataLength) const = 0;
    // One pass with this encoder's alphabet.
    int EncodeOnce(char* out, unsigned* outLength, const unsigned char* data,
                   std::size_t dataLength) const;
    virtual std::string_view Alphabet() const = 0;
};

class SingleTextEncoder final : public TextEncoder {
  public:
    int Encode(char* out, unsigned* outLength, const unsigned char* data,
               std::size_t dataLength) const override;
    std::string_view Alphabet() const override { return kAlphabetOne; }
};

class DoubleTextEncoder final : public TextEncoder {
  public:
    int Encode(char* out, unsigned* outLength, const unsigned char* data,
               std::size_t dataLength) const override;
    std::string_view Alphabet() const override { return kAlphabetTwo; }
};

}  // namespace tkv
