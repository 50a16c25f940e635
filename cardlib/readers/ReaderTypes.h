// SPDX-License-Identifier: Apache-2.0
// What distinguishes the reader types as data: one descriptor per reader type
// with its transport, driver library, how its reader name is found, what is
// sent after connecting, how short commands travel and how the card state
// query judges it. Reader type 700, and every number not in the table, is no
// reader type.
#pragma once

#include <span>

#include "vkVeskaApp.h"  // the reader type numbers (VK_READER_...)

namespace vk {

enum class ReaderTransport { kPcsc, kDriver };

// How the reader name follows from the reader index.
enum class ReaderNaming {
    kSerialPort,   // "COM%d", index 0 counts as 1
    kPrefixIndex,  // "%s%d" with the name prefix and the index as given
    kHoldsCard,    // the index-th PC/SC reader that holds a card (ReaderEnumerator)
    kMarkedToken,  // the index-th token whose ATR passes the mark test (QFobEnumerator)
};

// The mark test of the token enumerator: what the reader type asks of the
// token's ATR.
enum class TokenMark { kNone, kWithoutMark, kWithMark };

// A command of four bytes (no data, no Le): sent as it is, or with Le = 00.
enum class ShortCommand { kAsGiven, kAppendLe };

// How the card state query reads the outcome of its open: an open that worked
// means a usable card, or the card must also answer a reset.
enum class CardStateRule { kOpenSuffices, kResetDecides };

struct ReaderTypeDescriptor {
    int readerType;
    ReaderTransport transport;
    const char* driverLibrary;  // driver transport only, else null
    ReaderNaming naming;
    // kPrefixIndex: the driver's reader name before the index; kMarkedToken:
    // how the PC/SC names of the tokens begin; else null.
    const char* namePrefix;
    TokenMark tokenMark;
    int triedFirst;           // a reader type opened first on the same index; 0 = none
    bool wakeUpAfterConnect;  // GET CHALLENGE for 8 bytes after connect and reset
    ShortCommand shortCommand;
    CardStateRule cardState;
};

// The descriptor of a reader type, or null for a number that is none.
const ReaderTypeDescriptor* FindReaderType(int readerType);

// One reader of the probe list: the readers tried in turn, first card wins,
// by the functions that open "whatever card there is".
struct ProbeStep {
    int readerType;
    int readerIndex;
};
std::span<const ProbeStep> ProbeList();

}  // namespace vk
