// SPDX-License-Identifier: Apache-2.0
// The readers of one simulated driver library and the cards in them. Which
// card sits behind which reader name comes from the ini file named by
// VESKA_SIMDRIVER_CONF, section = the library's own name. Cards live as long
// as the process (the library is never unloaded), so their state carries
// over from one open to the next.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "emulator/CardEmulator.h"

namespace simdriver {

struct ReaderSlot {
    std::string profilePath;  // empty: a reader without a card
    std::unique_ptr<emu::CardEmulator> card;
    bool removed = false;  // taken out with "remove"

    emu::CardEmulator* CardInReader() const { return removed ? nullptr : card.get(); }
};

enum class Listing { NotListed, Listed };

class SimReaders {
  public:
    explicit SimReaders(std::string librarySection);

    std::mutex& Mutex() { return mutex_; }

    // Whether the driver's section names this reader (read afresh each time).
    Listing Lookup(const std::string& readerName);
    // The reader's slot, loading or replacing its card when the reader table
    // now names another profile; null (with a reason) when the reader is not
    // listed or its profile does not load.
    ReaderSlot* Resolve(const std::string& readerName, std::string* error);
    // Puts a card fresh from the reader's profile into the reader.
    bool Reload(ReaderSlot* slot, std::string* error);

    int OpenHandle(const std::string& readerName);
    bool CloseHandle(int handle);
    // Null for a handle that is not open.
    ReaderSlot* SlotOf(int handle);

  private:
    bool ReadEntry(const std::string& readerName, std::string* value, std::string* error);

    std::string section_;
    std::mutex mutex_;
    std::map<std::string, ReaderSlot> slots_;
    std::map<int, std::string> handles_;
    int nextHandle_ = 1;
};

// The readers of the library this code is linked into.
SimReaders& ThisLibraryReaders();

}  // namespace simdriver
