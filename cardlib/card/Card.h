// SPDX-License-Identifier: Apache-2.0
// The root of the card objects: the card handle, the parsed ATR and the APDU
// transport every card class uses. Commands are written as hex-text
// templates; the transport turns them into bytes, appends the call's data and
// sends them through the card transport (the reader manager) under the card
// handle.
//
// Results: the card's status word (0x9000 = success, so callers test for
// 0x9000, not 0) or an error code, never both; see card/StatusWords.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card/AtrInfo.h"

namespace vk {

class CardTransport;

class Card {
  public:
    static constexpr std::size_t kCommandCapacity = 256;
    static constexpr std::size_t kResponseCapacity = 200;

    // A card object attached to the reader connection `handle`. An ATR that
    // does not parse leaves the AtrInfo unparsed (card type 10).
    Card(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
         unsigned atrLength);
    // A temporary object attached to no reader (handle 0, ATR not parsed).
    explicit Card(CardTransport& transport);
    virtual ~Card() = default;
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    // Converts hex text in place; *length gets the byte count (text length / 2).
    // 51050 for a null text or length, an empty text, or more than 510 characters.
    static int HexToBytes(char* text, std::uint32_t* length);

    // The raw exchange: a status word (0x9000 = success) or an error code.
    // 51040 without a card handle; 51050 for a zero command length, a null
    // command, response or responseLength, or a zero capacity in *responseLength.
    int Transmit(std::uint8_t commandLength, const std::uint8_t* command,
                 std::uint8_t* responseLength, std::uint8_t* response);
    // Template + data, sent with a response capacity of 200. 0x9000 with the
    // response copied and its length in *responseLength; 51510 when the response
    // is longer than *responseLength (nothing copied); otherwise the exchange
    // result unchanged. 51050 for a bad template, a null response or
    // responseLength, or a command longer than 255 bytes.
    int SendApdu(const char* commandTemplate, std::uint8_t* response, std::uint8_t* responseLength,
                 const std::uint8_t* data, std::uint32_t dataLength);
    // SendApdu with the response discarded.
    int SendApduNoResponse(const char* commandTemplate, const std::uint8_t* data,
                           std::uint32_t dataLength);

    // length random bytes from the card, 16 per GET CHALLENGE. 51050 without a
    // card handle, for a null out or a length of 0; 51010 when the card answers
    // 6200, 51060 for any other failure or an answer that is not 16 bytes.
    virtual int GetRandom(std::uint8_t* out, std::uint32_t length);

    std::int32_t Handle() const { return handle_; }
    AtrInfo& Atr() { return atr_; }
    const AtrInfo& Atr() const { return atr_; }

  protected:
    CardTransport& transport_;
    std::int32_t handle_ = 0;
    AtrInfo atr_;
};

}  // namespace vk
