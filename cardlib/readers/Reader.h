// SPDX-License-Identifier: Apache-2.0
// The reader object: one connection to a card through PC/SC or a reader
// driver. The base class holds the common fields and the argument checks that
// every derived operation runs first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "readers/NamedLock.h"
#include "vkVeskaApp.h"

namespace vk {

// Reader type carried by a reader object after destruction; never valid.
inline constexpr int kDestroyedReaderType = 700;

class Reader {
  public:
    static constexpr std::size_t kAtrCapacity = 50;
    static constexpr std::size_t kNameCapacity = 100;  // 99 characters and the NUL

    explicit Reader(int readerType);
    virtual ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    virtual int GetStatus(const char* name, int* status);
    virtual int Transmit(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                         std::uint8_t* responseLen);
    virtual int TransmitRaw(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                            std::uint8_t* responseLen);
    virtual int ResetCard(std::uint8_t* atr, std::uint8_t* atrLen);
    virtual int ResetReader();
    virtual int Close();
    virtual int Open(const char* name);
    virtual int CheckLoaded();
    virtual int Load(int readerType);
    virtual int ReleaseLock();
    virtual int CreateLock(int readerType, const char* name);

    std::int32_t Handle() const { return handle_; }
    const std::uint8_t* Atr() const { return atr_; }
    std::uint8_t AtrLength() const { return atrLength_; }
    std::uint32_t Protocol() const { return protocol_; }
    int ReaderType() const { return readerType_; }
    const char* Name() const { return name_; }
    bool HoldsLock() const { return lock_ != nullptr; }

  protected:
    // Keeps an ATR; false when it does not fit the ATR field.
    bool StoreAtr(const std::uint8_t* atr, std::size_t length);

    std::int32_t handle_ = 0;
    std::uint8_t atr_[kAtrCapacity] = {};
    std::uint8_t atrLength_ = 0;
    std::uint32_t protocol_ = 0;
    int readerType_;
    char name_[kNameCapacity] = {};
    std::unique_ptr<NamedLock> lock_;
};

}  // namespace vk
