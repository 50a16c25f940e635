// SPDX-License-Identifier: Apache-2.0
// The cards the library has open, each under a handle of its own, over the
// card access library's reader manager and card classes.
//
// Ports: the direct builds name the reader driver port n (reader type 100,
// "COMn"), the PC/SC builds the n-th PC/SC reader that holds a card (reader
// type 200, index n). Ports run from 1 to 4.
#pragma once

#include <cstdint>
#include <map>

#include "card/CosCard.h"
#include "readers/CardConnectionManager.h"
#include "readers/ReaderManager.h"
#include "readers/ReaderTypes.h"
#include "readers/ScardContextHolder.h"

namespace client {

class CardSessions {
  public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 4;

    explicit CardSessions(int readerType);
    CardSessions(const CardSessions&) = delete;
    CardSessions& operator=(const CardSessions&) = delete;

    // Opens the card on the port and presents the built-in PIN, as the card
    // access library opens a card. 0 with the new handle in *handle, else an
    // open code (CPUCARD_OPEN_...) with *handle -1; see OpenCodeFor.
    int Open(int port, int* handle);
    // Closes the card: 0, kNoSuchHandle, or the reader's failure (the handle
    // then stays open).
    int Close(int handle);
    // 200 when the card on the port is of the 300 family (card type 300, 400
    // or 600 from its ATR), 100 for any other card; an open code when no card
    // could be reached there. Leaves nothing open.
    int Identify(int port);
    // The card object of an open handle, or null.
    vk::CosCard* Find(int handle) const;

    // The open code for a failure of the reader or card layer while opening:
    // no card 1, port failed 2, library (driver or settings) 4, anything
    // else (reset, an ATR or card that cannot be used) 5.
    static int OpenCodeFor(int libraryCode);

  private:
    static bool IsValidPort(int port);
    // Builds over PC/SC readers: 0 when the reader type names a reader for the
    // port, else the open code.
    int FindPcscReader(int port);
    int CheckPort(int port);
    int Register(std::int32_t cardHandle);

    const int readerType_;
    vk::ScardContextHolder readerContext_;
    vk::ReaderList openReaders_;
    vk::ScardContextHolder enumerationContext_;
    vk::ReaderManager readers_;
    vk::CardConnectionManager cards_;
    std::map<int, std::int32_t> sessions_;  // our handle -> card handle
    int nextHandle_ = 1;
};

}  // namespace client
