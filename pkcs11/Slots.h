// SPDX-License-Identifier: Apache-2.0
// Slots and tokens: one slot per PC/SC reader and per driver reader
// (DriverSlots.h), its ID stable while the module is initialised (a reader
// that goes keeps its ID and reads as empty; a new reader gets the next
// one). A slot notes every card that comes or goes (the reader's event
// count), and a new card starts with no login and no token data of the old
// one.
//
// Holding the card: a slot connects the card only for an operation and
// while a user is logged in, and releases it at logout, when the last
// session closes and when the card goes. An idle module holds no card.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CardLink.h"
#include "Cryptoki.h"
#include "Token.h"
#include "platform/SecretBuffer.h"

namespace p11 {

inline constexpr std::size_t kPinLength = 8;

struct Slot {
    CK_SLOT_ID id = 0;
    std::string reader;
    bool attached = true;  // the resource manager still lists the reader
    ReaderState state;
    unsigned generation = 0;  // one more for every card that comes or goes
    bool eventPending = false;
    bool tokenRead = false;
    Token token;
    std::int32_t handle = 0;  // the card connection, 0 when released
    bool loggedIn = false;
    platform::SecretBytes<kPinLength> pin;
};

class SlotTable {
  public:
    explicit SlotTable(CardLink& link) : link_(link) {}
    // Ends every login and releases every card (C_Finalize).
    ~SlotTable();
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;

    // Reads the reader list again; new readers get new slots.
    void Refresh();
    Slot* Find(CK_SLOT_ID id);
    std::vector<CK_SLOT_ID> Ids(bool withTokenOnly);
    // Looks at the reader again. A card that came or went ends the slot's
    // login and connection and forgets the token; true then.
    bool Observe(Slot& slot);
    // The slot keeps its card connected (a user is logged in). The
    // connection is exclusive and ends with the card, so a card call on it
    // fails once the card has gone, even when a card is back.
    static bool Holds(const Slot& slot) { return slot.handle != 0; }
    // The first slot whose card came or went since the last call.
    bool TakeEvent(CK_SLOT_ID* id);

    CK_RV SlotInfo(Slot& slot, CK_SLOT_INFO* info);
    CK_RV TokenInfo(Slot& slot, CK_TOKEN_INFO* info);
    // Reads the token of the card (once per card). CKR_TOKEN_NOT_PRESENT
    // without a card.
    CK_RV LoadToken(Slot& slot);

    using CardWork = std::function<CK_RV(vk::CosCard& card)>;
    // Runs work on the slot's card, connecting it first when needed and
    // releasing it afterwards unless a user is logged in. Work that fails on
    // a held card looks at the reader: CKR_DEVICE_REMOVED when the card has
    // gone (the callers look at the reader before a call only when the card
    // is not held).
    CK_RV WithCard(Slot& slot, const CardWork& work);
    // Ends the login and releases the card.
    void Release(Slot& slot);

  private:
    void Forget(Slot& slot);

    CardLink& link_;
    std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace p11
