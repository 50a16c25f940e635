// SPDX-License-Identifier: Apache-2.0
// Sessions: each belongs to a slot and to the card that was in it when the
// session opened (the slot's generation). A session whose card has gone
// answers CKR_DEVICE_REMOVED once, to the call that finds out, and is closed;
// after that its handle is unknown (CKR_SESSION_HANDLE_INVALID).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Cryptoki.h"
#include "platform/SecretBuffer.h"

namespace p11 {

// A sign, decrypt or digest operation in progress: its mechanism and the
// data given so far (multi-part calls collect it; the card signs once).
struct Operation {
    bool active = false;
    CK_MECHANISM_TYPE mechanism = 0;
    platform::SecretChars<std::uint8_t> data;
    void End() {
        active = false;
        data = {};  // the wiping allocator clears the block it gives back
    }
};

struct Session {
    CK_SLOT_ID slot = 0;
    unsigned generation = 0;
    CK_FLAGS flags = 0;
    bool finding = false;
    std::vector<CK_OBJECT_HANDLE> found;
    std::size_t nextFound = 0;
    Operation sign;
    Operation decrypt;
    Operation digest;
};

class SessionTable {
  public:
    CK_SESSION_HANDLE Open(CK_SLOT_ID slot, unsigned generation, CK_FLAGS flags);
    Session* Find(CK_SESSION_HANDLE handle);
    void Close(CK_SESSION_HANDLE handle);
    void CloseAll(CK_SLOT_ID slot);
    std::size_t CountFor(CK_SLOT_ID slot) const;
    bool AnyReadWrite(CK_SLOT_ID slot) const;

  private:
    std::map<CK_SESSION_HANDLE, Session> sessions_;
    CK_SESSION_HANDLE next_ = 1;
};

}  // namespace p11
