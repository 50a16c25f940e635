// SPDX-License-Identifier: Apache-2.0
// Card connections: each open reader connection paired with the card object
// of the right class under one card handle.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "card/CosCard.h"
#include "readers/NamedLock.h"
#include "readers/ReaderManager.h"

namespace vk {

class CardConnectionManager {
  public:
    explicit CardConnectionManager(ReaderManager& readers) : readers_(readers) {}
    CardConnectionManager(const CardConnectionManager&) = delete;
    CardConnectionManager& operator=(const CardConnectionManager&) = delete;

    // With kBuiltInPin the card checks the built-in PIN before the connection
    // is kept; a card that refuses it, or a check that cannot complete, is
    // closed again and the check's code returned.
    enum class Check { kNone, kBuiltInPin };

    int Open(int readerType, int readerIndex, std::int32_t* handle, Check check = Check::kNone);
    int Probe(std::int32_t* handle, Check check = Check::kNone);
    // The reader of that name (ReaderManager::OpenNamed).
    int OpenNamed(int readerType, const char* name, std::int32_t* handle,
                  Check check = Check::kNone);
    // Closes the reader and deletes the card object; *handle becomes 0.
    int Close(std::int32_t* handle);
    int Reset(std::int32_t handle);
    // The card object of the handle, or null.
    CosCard* FindCard(std::int32_t handle) const;
    int ReadAtr(std::int32_t handle, std::uint8_t* atr, unsigned* atrLen);
    int GetReaderType(std::int32_t handle, int* readerType);

    ReaderManager& Readers() const { return readers_; }

  private:
    // One open card. The reader thread lock belongs to the connection, so
    // a short connection opened beside the current card cannot take the
    // current card's lock away.
    struct Connection {
        std::unique_ptr<CosCard> card;
        std::unique_ptr<NamedLock> threadLock;
    };

    int OpenWith(const std::function<int(std::int32_t*)>& openReader, std::int32_t* handle,
                 Check check);
    int CreateCardObject(std::int32_t handle, std::unique_ptr<CosCard>* card);
    std::list<Connection>::iterator FindConnection(std::int32_t handle);

    ReaderManager& readers_;
    std::list<Connection> connections_;  // newest first
};

}  // namespace vk
