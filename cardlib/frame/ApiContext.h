// The process-wide state of the exported interface: the current card, the
// cached user certificate and the message buffer of vkGetErrMsg.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

class ApiContext {
  public:
    static constexpr std::size_t kMessageCapacity = 200;
    static constexpr std::size_t kCertificateCapacity = 2048;

    ApiContext() { Reset(); }
    virtual ~ApiContext();

    // Opens the first card of the probe list as the current card.
    virtual int OpenWithProbe();

    // No current card, nothing cached.
    void Reset();

    bool HasCurrentCard() const { return currentHandle != 0; }

    char message[kMessageCapacity] = {};
    std::int32_t currentHandle = 0;
    std::uint32_t certificateLength = 0;
    std::uint8_t certificate[kCertificateCapacity] = {};
};

}  // namespace vk
