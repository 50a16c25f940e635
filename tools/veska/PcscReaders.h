// SPDX-License-Identifier: Apache-2.0
// The PC/SC service as the tool asks it itself: which readers there are,
// which hold a card, and whether another program holds one.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Library.h"
#include "Output.h"
#include "platform/Pcsc.h"

namespace veska_cli {

struct PcscReader {
    std::string name;
    bool present = false;
    std::string atr;  // lower-case hex
    std::vector<ReaderName> names;
};

// The pseudo-reader whose state changes when a reader comes or goes.
inline constexpr char kReaderListChanges[] = "\\\\?PnP?\\Notification";

class PcscContext {
  public:
    PcscContext();
    ~PcscContext() {
        if (rc_ == SCARD_S_SUCCESS) platform::SystemPcsc().ReleaseContext(context_);
    }
    PcscContext(const PcscContext&) = delete;
    PcscContext& operator=(const PcscContext&) = delete;
    LONG Result() const { return rc_; }
    SCARDCONTEXT Get() const { return context_; }

  private:
    SCARDCONTEXT context_ = 0;
    LONG rc_ = SCARD_E_NO_SERVICE;
};

Failure PcscFailure(const char* what, LONG rc);
std::string Hex(const unsigned char* bytes, std::size_t length);
// The reader names of the resource manager; empty when it knows none.
Outcome ReaderNames(const PcscContext& context, std::vector<std::string>* names);
// Every reader with whether it holds a card (and the card's ATR).
Outcome LocateCards(const PcscContext& context, std::vector<PcscReader>* readers);
// The first reader whose card refuses a shared connection (someone holds it
// exclusively); nothing when none does.
std::optional<std::size_t> HeldExclusively(const PcscContext& context,
                                           const std::vector<PcscReader>& readers);
// The states of the named readers now, each taken as its current state for
// a wait on changes, and a last entry that follows the reader list itself.
// The names must outlive the states.
std::vector<SCARD_READERSTATE> CurrentStates(const PcscContext& context,
                                             const std::vector<std::string>& names);
// What is known of a reader: whether it holds a card, and which.
struct ReaderView {
    std::string name;
    bool present = false;
    std::string atr;
};
using ReaderViews = std::vector<ReaderView>;  // in the service's order

// A change the watch reports: the event (present, empty, inserted, removed,
// reader-added, reader-removed), the reader and, for a card, its ATR.
struct ReaderEvent {
    std::string event;
    std::string reader;
    std::string atr;
    bool operator==(const ReaderEvent&) const = default;
};

// The events that lead from the readers before to the readers now; without
// before (at the start) each reader's state, present or empty. A reader that
// comes with a card in it is added, then its card inserted; one pulled out
// with a card loses the card first; a card changed for another between two
// looks is removed and inserted.
std::vector<ReaderEvent> ReaderChanges(const ReaderViews* before, const ReaderViews& now);

// Waits until a reader gains or loses a card, a reader comes or goes, or
// the patience is spent; at once when a reader holds a card already.
void WaitForReaderChange(std::chrono::milliseconds patience);

}  // namespace veska_cli
