// SPDX-License-Identifier: Apache-2.0
// An answer to reset split into its parts, with the card type code derived
// from the historical bytes and the card identifier some card classes need.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

// Card type codes.
inline constexpr int kCardTypeUnparsed = 10;
inline constexpr int kCardType300 = 300;
inline constexpr int kCardType400 = 400;
inline constexpr int kCardType600 = 600;
inline constexpr int kCardType700 = 700;
inline constexpr int kCardType50 = 50;
inline constexpr int kCardTypeGeneric = 100;

class AtrInfo {
  public:
    static constexpr std::size_t kMaxAtrLength = 48;
    static constexpr std::size_t kMaxInterfaceBytes = 20;
    static constexpr std::size_t kMaxHistoricalBytes = 20;
    static constexpr std::size_t kCardIdentifierCapacity = 9;

    // 0, or 51050 for a null ATR, a length of 0 or an ATR that breaks its own
    // structure (longer than 48 bytes, interface or historical bytes reaching
    // past its end, more than 20 interface bytes). A failed parse keeps the
    // previous contents.
    int Parse(const std::uint8_t* atr, unsigned atrLen);
    int GetCardType() const { return cardType_; }
    // 1 when the token mark (historical byte 12 has bits 0x09 set) is there.
    int HasQFobMark() const;
    int GetCardIdentifier(std::uint8_t* id, int* idLen) const;
    const std::uint8_t* RawAtr() const { return raw_; }
    unsigned AtrLength() const { return length_; }
    int Protocol() const { return protocol_; }
    std::uint8_t HistoricalByte(std::size_t index) const {
        return index < kMaxHistoricalBytes ? historical_[index] : 0;
    }

  private:
    int DecideCardType() const;

    std::uint8_t ts_ = 0;
    std::uint8_t t0_ = 0;
    std::uint8_t interface_[kMaxInterfaceBytes] = {};
    std::uint8_t historical_[kMaxHistoricalBytes] = {};
    int cardType_ = kCardTypeUnparsed;
    int protocol_ = 0;
    std::uint8_t raw_[kMaxAtrLength] = {};
    unsigned length_ = 0;
};

}  // namespace vk
