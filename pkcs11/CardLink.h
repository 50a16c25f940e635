// SPDX-License-Identifier: Apache-2.0
// The module's own card layer: a reader manager and card connection manager
// of its own (not the card access library's process-wide objects, whose one
// current card does not fit slots), built at C_Initialize and gone at
// C_Finalize. A card is connected by reader name for as long as a caller
// holds it and released again at once, so other programs can open it.
// Reader names are the PC/SC names and the slot names of the driver readers
// (DriverSlots.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DriverSlots.h"
#include "ReaderState.h"
#include "card/CosCard.h"
#include "readers/CardConnectionManager.h"
#include "readers/ReaderManager.h"
#include "readers/ScardContextHolder.h"

namespace p11 {

class CardLink {
  public:
    CardLink();
    ~CardLink();
    CardLink(const CardLink&) = delete;
    CardLink& operator=(const CardLink&) = delete;

    // The PC/SC readers in the order the resource manager lists them (none
    // when it is not running), then the attached driver readers.
    std::vector<std::string> ListReaders();
    // False when the resource manager cannot tell.
    bool State(const std::string& reader, ReaderState* state);

    // Connects the card in the reader; 0 or the card layer's code.
    int Connect(const std::string& reader, const std::vector<std::uint8_t>& atr,
                std::int32_t* handle);
    void Disconnect(std::int32_t* handle);
    vk::CosCard* Card(std::int32_t handle) const { return cards_.FindCard(handle); }

  private:
    std::vector<std::string> ListPcscReaders();
    bool PcscState(const std::string& reader, ReaderState* state);

    vk::ScardContextHolder readerContext_;
    vk::ReaderList openReaders_;
    vk::ScardContextHolder enumerationContext_;
    vk::ReaderManager readers_;
    vk::CardConnectionManager cards_;
    DriverSlots drivers_;
    // The driver readers whose card is connected, by connection.
    std::map<std::int32_t, std::string> heldDrivers_;
};

}  // namespace p11
