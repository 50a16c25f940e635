// SPDX-License-Identifier: Apache-2.0
// The readers behind the makers' driver libraries, as slots: every driver
// reader the card layer tries when it probes for a card (its probe list,
// with the reader type tried first on the same port), named the way the
// card layer names it. A reader is attached while its driver library loads
// and the driver does not report it absent.
//
// A driver keeps no count of insertions and removals and cannot tell
// whether a card is in without resetting it: looking at a reader opens it
// (the driver resets the card and answers its ATR) and closes it again. A
// card that came, or another ATR than last time, counts as a new card.
// That reset would disturb a program that has the card open, so the module
// looks only at readers where it saw no card, at most once a second (a
// program that waits for slot events would otherwise open them ten times a
// second). A card it has seen is not looked at again until the module
// connects to it: a connection that fails, or finds another ATR, makes the
// next look happen (Recheck), which then reports the card gone or new. So
// the removal of a driver reader's card shows at the next operation on it,
// not while the module is idle. A reader whose card the module holds is not
// opened again (the reset would end the card's login): the module asks the
// card for a challenge over its connection instead, and a card that does
// not answer has gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ReaderState.h"
#include "readers/ReaderManager.h"

namespace p11 {

struct DriverReaderEntry {
    int readerType = 0;
    std::string name;      // the driver's reader name ("KM4101", "COM1")
    std::string slotName;  // the name and the driver library, unique among the slots
    ReaderState last;
    std::optional<std::chrono::steady_clock::time_point> lookedAt;
    bool recheck = false;  // a connection failed or found another card: look again now
};

class DriverSlots {
  public:
    explicit DriverSlots(vk::ReaderManager& readers);

    // The slot names of the readers attached now, in probe order.
    std::vector<std::string> List() const;
    // Null when the slot name is none of a driver reader.
    const DriverReaderEntry* Find(const std::string& slotName) const;
    // heldHandle: the module's connection to the card, 0 when it has none.
    // False for a name that is none of a driver reader.
    bool State(const std::string& slotName, std::int32_t heldHandle, ReaderState* state);
    // The next State opens the reader and looks at its card.
    void Recheck(const std::string& slotName);

  private:
    ReaderState Look(DriverReaderEntry& entry, std::int32_t heldHandle);

    vk::ReaderManager& readers_;
    std::vector<DriverReaderEntry> entries_;
};

}  // namespace p11
