// SPDX-License-Identifier: Apache-2.0
#include "Sessions.h"

#include <algorithm>

namespace p11 {

// Keeps the open sessions in a map from handle to session state. Handles come from a counter that
// starts at 1 and is not wound back on close, so a closed handle is not given to the next session.
// A pointer from Find stays good while other sessions open or close, until its own entry is
// erased. The slot's generation is only stored here, not compared.
CK_SESSION_HANDLE SessionTable::Open(CK_SLOT_ID slot, unsigned generation, CK_FLAGS flags) {
    const CK_SESSION_HANDLE handle = next_++;
    Session& session = sessions_[handle];
    session.slot = slot;
    session.generation = generation;
    session.flags = flags;
    return handle;
}

Session* SessionTable::Find(CK_SESSION_HANDLE handle) {
    const auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : &it->second;
}

void SessionTable::Close(CK_SESSION_HANDLE handle) { sessions_.erase(handle); }

void SessionTable::CloseAll(CK_SLOT_ID slot) {
    std::erase_if(sessions_, [&](const auto& entry) { return entry.second.slot == slot; });
}

std::size_t SessionTable::CountFor(CK_SLOT_ID slot) const {
    return static_cast<std::size_t>(
        std::count_if(sessions_.begin(), sessions_.end(),
                      [&](const auto& entry) { return entry.second.slot == slot; }));
}

bool SessionTable::AnyReadWrite(CK_SLOT_ID slot) const {
    return std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& entry) {
        return entry.second.slot == slot && (entry.second.flags & CKF_RW_SESSION) != 0;
    });
}

}  // namespace p11
