// SPDX-License-Identifier: Apache-2.0
// The 300 family of card operating systems (card type codes 300, 400, 600):
// RSA values little-endian, the PIN change under secure messaging, record
// files with a length byte, an enciphered card-information record, and whole
// files read until the card reports their end.
#pragma once

#include <cstdint>

#include "card/CosCard.h"

namespace vk {

class CosCard300 : public CosCard {
  public:
    CosCard300(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
               unsigned atrLength, const CardSettings& settings);

    // The length is not read from the card: *length keeps the caller's
    // capacity and ReadWholeFile reads to the end of the file.
    int GetFileLength(std::uint32_t* length) override;
    // Reads pieces of readChunk bytes until the card answers 6Cxx (xx bytes
    // left, read last) or 6C00. 51300 for any other failure, 51510 when the
    // file is longer than *length.
    int ReadWholeFile(std::uint8_t* out, std::uint32_t* length) override;
    // Secure messaging: the data enciphered and a 4-byte MAC, both under a
    // session key from an 8-byte card challenge enciphered with key.
    int SendSecure(const char* headerTemplate, const std::uint8_t* key, const std::uint8_t* data,
                   std::uint32_t dataLength) override;
    // Under secure messaging with the card key; 50110 (nothing sent) when the
    // pinChangeMasterKey setting is missing or malformed.
    int ChangePin(const std::uint8_t* oldPin, const std::uint8_t* newPin) override;
    int ReadCertId(std::uint8_t* out, std::uint32_t* length) override;
    // The card-information record deciphered: 50500 when it is not a multiple of
    // 8 bytes, 50600 when out is smaller, 50610 without its 0x80 padding byte.
    int GetCardInfo(std::uint8_t* out, std::uint32_t* length) override;
    int PrivateKeyOperation(int keySelector, const std::uint8_t* input, std::uint32_t inputLength,
                            std::uint8_t* output, std::uint32_t* outputLength) override;
    int PrivateKeyDecrypt(const std::uint8_t* input, std::uint32_t inputLength,
                          std::uint8_t* output, std::uint32_t* outputLength) override;

    using CosCard::SendReversed;

    // A record file: byte 0 = length L, then L bytes, which go to out.
    int ReadRecordFile(std::uint8_t* out, std::uint32_t* length, std::uint16_t fileId);

  protected:
    CosCard300(const CosDescriptor& descriptor, CardTransport& transport, std::int32_t handle,
               const std::uint8_t* atr, unsigned atrLength, const CardSettings& settings);

  private:
    int DeriveCardKey(std::uint8_t* cardKey);
    int OpenSession(const std::uint8_t* key, std::uint8_t* sessionKey);
};

// Differs from the 300 only in its (unused) PIN-unblock header.
class CosCard400 : public CosCard300 {
  public:
    CosCard400(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
               unsigned atrLength, const CardSettings& settings);
};

// Writes in pieces of 64, reads certificates by their DER length, and keeps
// the card identifier.
class CosCard600 : public CosCard300 {
  public:
    static constexpr std::size_t kCardIdCapacity = 12;

    CosCard600(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
               unsigned atrLength, const CardSettings& settings);

    int GetFileLength(std::uint32_t* length) override;
    int ReadWholeFile(std::uint8_t* out, std::uint32_t* length) override;

    const std::uint8_t* CardId() const { return cardId_; }
    // 8 or 9 once known; 10 (the capacity asked with) when the ATR gave none.
    int CardIdLength() const { return cardIdLength_; }

  private:
    std::uint8_t cardId_[kCardIdCapacity] = {};
    int cardIdLength_ = 10;
};

}  // namespace vk
