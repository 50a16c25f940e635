// SPDX-License-Identifier: Apache-2.0
// The module's own card layer: a reader manager and card connection manager
// of its own (not the card access library's process-wide objects, whose one
// current card does not fit slots), built at C_Initialize and gone at
// C_Finalize. A card is connected by reader name for as long as a caller
// holds it and released again at once, so other programs can open it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "card/CosCard.h"
#include "readers/CardConnectionManager.h"
#include "readers/ReaderManager.h"
#include "readers/ScardContextHolder.h"

namespace p11 {

// What the resource manager says about one reader.
struct ReaderState {
    bool present = false;
    // Counts insertions and removals (the upper half of the event state):
    // a new value means another card, or the same card put in again.
    unsigned events = 0;
    std::vector<std::uint8_t> atr;
};

class CardLink {
  public:
    CardLink();
    ~CardLink();
    CardLink(const CardLink&) = delete;
    CardLink& operator=(const CardLink&) = delete;

    // The PC/SC readers in the order the resource manager lists them; empty
    // when it lists none or is not running.
    std::vector<std::string> ListReaders();
    // False when the resource manager cannot tell.
    bool State(const std::string& reader, ReaderState* state);

    // Connects the card in the reader; 0 or the card layer's code.
    int Connect(const std::string& reader, const std::vector<std::uint8_t>& atr,
                std::int32_t* handle);
    void Disconnect(std::int32_t* handle);
    vk::CosCard* Card(std::int32_t handle) const { return cards_.FindCard(handle); }

  private:
    vk::ScardContextHolder readerContext_;
    vk::ReaderList openReaders_;
    vk::ScardContextHolder enumerationContext_;
    vk::ReaderManager readers_;
    vk::CardConnectionManager cards_;
};

}  // namespace p11
