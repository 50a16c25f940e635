// SPDX-License-Identifier: Apache-2.0
// Turns a reader type and index into an open reader, keeps the open readers
// and moves APDUs between the card layer and them.
#pragma once

#include <list>
#include <memory>

#include "card/CardTransport.h"
#include "readers/Reader.h"
#include "readers/ScardContextHolder.h"

namespace vk {

// The readers opened successfully and not yet closed, newest first.
class ReaderList {
  public:
    Reader* Find(std::int32_t handle) const;
    // 50310 when no room can be made; the reader then stays with the caller.
    int AddFront(std::unique_ptr<Reader>& reader);
    void Remove(std::int32_t handle);
    std::size_t Size() const { return readers_.size(); }

  private:
    std::list<std::unique_ptr<Reader>> readers_;
};

class ReaderManager final : public CardTransport {
  public:
    static constexpr std::size_t kResponseCapacity = 255;

    ReaderManager(ScardContextHolder& readerContext, ReaderList& openReaders,
                  ScardContextHolder& enumerationContext)
        : readerContext_(readerContext),
          openReaders_(openReaders),
          enumerationContext_(enumerationContext) {}

    // name: 100 bytes.
    int BuildName(int readerType, int readerIndex, char* name);
    std::unique_ptr<Reader> Create(int readerType, const char* name);
    int Open(int readerType, int readerIndex, std::int32_t* handle);
    // Opens the reader of that name as a reader of the type (PC/SC types only
    // name readers this way; the PKCS#11 module's slots are reader names).
    int OpenNamed(int readerType, const char* name, std::int32_t* handle);
    int Probe(std::int32_t* handle);
    // The card's status word (for example 0x9000) when the exchange worked,
    // otherwise an error code.
    int Exchange(std::int32_t handle, const std::uint8_t* apdu, int apduLen, std::uint8_t* response,
                 unsigned* responseLen) override;
    int ResetCard(std::int32_t handle, std::uint8_t* atr, unsigned* atrLen);
    int GetAtr(std::int32_t handle, std::uint8_t* atr, unsigned* atrLen, std::uint32_t* protocol);
    int GetReaderType(std::int32_t handle, int* readerType);
    int Close(std::int32_t handle);
    int GetReaderState(int readerType, int readerIndex, int* state);

  private:
    int OpenOnce(int readerType, int readerIndex, std::int32_t* handle);
    void SendChallengeAfterConnect(Reader& reader);

    ScardContextHolder& readerContext_;
    ReaderList& openReaders_;
    ScardContextHolder& enumerationContext_;
};

}  // namespace vk
