// SPDX-License-Identifier: Apache-2.0
// The PC/SC service as the tool asks it itself: which readers there are,
// which hold a card, and whether another program holds one.
#pragma once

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

class PcscContext {
  public:
    PcscContext() { rc_ = platform::SystemPcsc().EstablishContext(&context_); }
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

}  // namespace veska_cli
