// SPDX-License-Identifier: Apache-2.0
// The process-wide state of the exported interface: the current card, the
// cached user certificate and the message buffer of vkGetErrMsg.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

class CardConnectionManager;
class CosCard;

class ApiContext {
  public:
    static constexpr std::size_t kMessageCapacity = 200;
    static constexpr std::size_t kCertificateCapacity = 2048;

    explicit ApiContext(CardConnectionManager& cards) : cards_(cards) { Reset(); }
    virtual ~ApiContext();
    ApiContext(const ApiContext&) = delete;
    ApiContext& operator=(const ApiContext&) = delete;

    // Opens the first card of the probe list as the current card.
    virtual int OpenWithProbe();
    // Opens the card in that reader as the current card.
    int Open(int readerType, int readerIndex);
    // Closes the current card; the context is reset when that works.
    int CloseCurrentCard();

    // No current card, nothing cached.
    void Reset();

    bool HasCurrentCard() const { return currentHandle_ != 0; }
    std::int32_t CurrentHandle() const { return currentHandle_; }
    // The current card's object, or null.
    CosCard* CurrentCard() const;
    // Resets the current card and parses its new ATR.
    int ResetCurrentCard();
    // The user certificate of the current card, read once and then cached.
    int CachedUserCertificate(const std::uint8_t** certificate, std::uint32_t* length);
    // The buffer vkGetErrMsg writes its text into.
    char* MessageBuffer() { return message_; }

  private:
    template <typename OpenReader>
    int OpenAsCurrent(OpenReader openReader);

    CardConnectionManager& cards_;
    char message_[kMessageCapacity] = {};
    std::int32_t currentHandle_ = 0;
    std::uint32_t certificateLength_ = 0;
    std::uint8_t certificate_[kCertificateCapacity] = {};
};

}  // namespace vk
