// SPDX-License-Identifier: Apache-2.0
#include "card/AtrInfo.h"

#include <bit>
#include <cstring>

#include "common/ErrorCodes.h"

namespace vk {
namespace {

struct AtrLayout {
    std::size_t interfaceCount = 0;
    std::size_t historicalCount = 0;
    int protocol = 1;
};

// Walks the TDi chain; false when the structure reaches past the ATR.
bool ReadLayout(const std::uint8_t* atr, std::size_t length, AtrLayout* layout) {
    if (length < 2) return false;
    std::uint8_t y = atr[1];
    for (;;) {
        // Bits 0x70 announce up to three interface bytes, and bit 0x80 a TD byte that holds the
        // next mask. With T0 = 0x95 one byte is counted, TD is read at index 3, and T0's low
        // nibble gives 5 historical bytes. If that TD is 0x01 the walk ends with 2 interface
        // bytes, so at least 2 + 2 + 5 = 9 bytes are needed.
        layout->interfaceCount += std::popcount(static_cast<unsigned>(y & 0x70));
        if ((y & 0x80) == 0) break;
        const std::size_t tdIndex = 2 + layout->interfaceCount;
        if (tdIndex >= length) return false;
        y = atr[tdIndex];
        layout->interfaceCount += 1;
        // The last TD read decides; without one the default of 1 stays.
        layout->protocol = (y & 0x0F) != 0 ? 2 : 1;
        if (layout->interfaceCount > AtrInfo::kMaxInterfaceBytes) return false;
    }
    layout->historicalCount = atr[1] & 0x0F;
    // The ATR may be longer than the sum, which leaves room for a trailing check byte.
    return layout->interfaceCount <= AtrInfo::kMaxInterfaceBytes &&
           2 + layout->interfaceCount + layout->historicalCount <= length;
}

bool HistoricalEquals(const std::uint8_t* h, std::size_t from, const char* bytes,
                      std::size_t count) {
    return std::memcmp(h + from, bytes, count) == 0;
}

}  // namespace

int AtrInfo::Parse(const std::uint8_t* atr, unsigned atrLen) {
    if (atr == nullptr || atrLen == 0 || atrLen > kMaxAtrLength) return err::kCardBadArgument;
    AtrLayout layout;
    if (!ReadLayout(atr, atrLen, &layout)) return err::kCardBadArgument;
    *this = AtrInfo{};
    length_ = atrLen;
    std::memcpy(raw_, atr, atrLen);
    ts_ = atr[0];
    t0_ = atr[1];
    protocol_ = layout.protocol;
    std::memcpy(interface_, atr + 2, layout.interfaceCount);
    std::memcpy(historical_, atr + 2 + layout.interfaceCount, layout.historicalCount);
    cardType_ = DecideCardType();
    return err::kOk;
}

int AtrInfo::DecideCardType() const {
    // T0 = 0x7E means 14 historical bytes, so indexes 8 to 13 compared below all come from the
    // ATR.
    if (ts_ != 0x3B || t0_ != 0x7E) return kCardTypeGeneric;
    const std::uint8_t* h = historical_;
    if (HistoricalEquals(h, 8, "COS1.0", 6)) return kCardType300;
    if (HistoricalEquals(h, 8, "\x63\x43\x04", 3) && h[12] == 0x01 && h[13] == 0x04) {
        return kCardType400;
    }
    if (HistoricalEquals(h, 8, "\x47\x50\x04", 3) && h[13] == 0x05 &&
        (h[12] == 0x03 || h[12] == 0x09)) {
        return kCardType600;
    }
    if (HistoricalEquals(h, 8, "\x00OS1.0", 6)) return kCardType700;
    if (HistoricalEquals(h, 8, "\x46\x46\x01\x00\x08\x01", 6)) return kCardType50;
    return kCardTypeGeneric;
}

// Both mask bits are needed: 0x0B gives 1, 0x08 gives 0. With fewer than 13 historical bytes the
// zero fill gives 0.
int AtrInfo::HasQFobMark() const { return (historical_[12] & 0x09) == 0x09 ? 1 : 0; }

int AtrInfo::GetCardIdentifier(std::uint8_t* id, int* idLen) const {
    if (id == nullptr || idLen == nullptr || *idLen <= 0) return err::kCardBadArgument;
    if (cardType_ == kCardTypeUnparsed) return err::kUnknownCard;
    const std::uint8_t* source = historical_;
    int length = 8;
    if (cardType_ == kCardTypeGeneric) {
        // Reads at most raw index 16, inside the 48-byte array; positions past a short ATR are
        // zero.
        source = raw_ + (t0_ == 0x69 ? 4 : 8);
        length = 9;
    } else if (cardType_ == kCardType300) {
        // Type 300 implies T0 = 0x7E, so historical bytes start at raw index 5 and this identifier
        // one byte earlier.
        source = raw_ + 4;
    }
    // The caller's capacity bounds the copy: a short buffer is refused, not overrun.
    if (*idLen < length) return err::kCardBadArgument;
    std::memcpy(id, source, static_cast<std::size_t>(length));
    *idLen = length;
    return err::kOk;
}

}  // namespace vk
