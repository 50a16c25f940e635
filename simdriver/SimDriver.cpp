// SPDX-License-Identifier: Apache-2.0
// The simulated reader driver: the driver functions the card access library
// binds, serving the cards of SimReaders in process. Built as several
// libraries from this one file; the broken variants used by the tests are
// selected with one of these definitions:
//   SIMDRIVER_WITHOUT_STATUS  GetReaderStatus is not exported
//   SIMDRIVER_WITHOUT_TSI     ICC_tsi_api is not exported
//   SIMDRIVER_OPEN_FAILS      CT_open always returns 0
//   SIMDRIVER_NO_CARD         ICC_reset always answers "no card"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ExportVisibility.h"
#include "simdriver/SimDriverApi.h"
#include "simdriver/SimReaders.h"

#define SIMDRIVER_EXPORT extern "C" VESKA_EXPORT_VISIBILITY

namespace {

using simdriver::ReaderSlot;
using simdriver::SimReaders;

std::string Trimmed(const char* text) {
    std::string line(text);
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!line.empty() && isBlank(line.back())) line.pop_back();
    const auto first = std::find_if_not(line.begin(), line.end(), isBlank);
    line.erase(line.begin(), first);
    return line;
}

void CopyReply(const std::string& text, char* reply, int replyLen) {
    if (reply == nullptr || replyLen <= 0) return;
    const size_t count = std::min(text.size(), static_cast<size_t>(replyLen) - 1);
    std::memcpy(reply, text.data(), count);
    reply[count] = '\0';
}

// The driver's own commands beside the card's control lines.
bool RunReaderCommand(SimReaders& readers, ReaderSlot* slot, const std::string& line,
                      std::string* reply) {
    if (line == "remove" || line == "insert") {
        if (!slot->card) {
            *reply = "no card in this reader";
            return false;
        }
        slot->removed = line == "remove";
        slot->card->Reset();
        return true;
    }
    if (line == "reload") return readers.Reload(slot, reply);
    if (!slot->card) {
        *reply = "no card in this reader";
        return false;
    }
    return slot->card->Control(line, reply);
}

}  // namespace

SIMDRIVER_EXPORT int VESKA_WINAPI CT_open(const char* readerName) {
#ifdef SIMDRIVER_OPEN_FAILS
    (void)readerName;
    return 0;
#else
    if (readerName == nullptr) return 0;
    SimReaders& readers = simdriver::ThisLibraryReaders();
    std::lock_guard lock(readers.Mutex());
    std::string error;
    if (readers.Resolve(readerName, &error) == nullptr) return 0;
    return readers.OpenHandle(readerName);
#endif
}

SIMDRIVER_EXPORT int VESKA_WINAPI CT_close(int handle) {
    SimReaders& readers = simdriver::ThisLibraryReaders();
    std::lock_guard lock(readers.Mutex());
    return readers.CloseHandle(handle) ? 0 : 1;
}

SIMDRIVER_EXPORT int VESKA_WINAPI CT_reset(int handle) {
    SimReaders& readers = simdriver::ThisLibraryReaders();
    std::lock_guard lock(readers.Mutex());
    return readers.SlotOf(handle) != nullptr ? SIMDRIVER_SW_OK : SIMDRIVER_SW_FAILURE;
}

SIMDRIVER_EXPORT int VESKA_WINAPI ICC_reset(int handle, unsigned char* atrLen, unsigned char* atr) {
    SimReaders& readers = simdriver::ThisLibraryReaders();
    std::lock_guard lock(readers.Mutex());
    const ReaderSlot* slot = readers.SlotOf(handle);
    if (slot == nullptr || atrLen == nullptr || atr == nullptr) return SIMDRIVER_SW_FAILURE;
#ifdef SIMDRIVER_NO_CARD
    return SIMDRIVER_SW_NO_CARD;
#else
    emu::CardEmulator* card = slot->CardInReader();
    if (card == nullptr) return SIMDRIVER_SW_NO_CARD;
    card->Reset();
    const std::vector<uint8_t>& cardAtr = card->Atr();
    if (cardAtr.size() > *atrLen) return SIMDRIVER_SW_WRONG_LENGTH;
    std::memcpy(atr, cardAtr.data(), cardAtr.size());
    *atrLen = static_cast<unsigned char>(cardAtr.size());
    return SIMDRIVER_SW_OK;
#endif
}

#ifndef SIMDRIVER_WITHOUT_TSI
namespace {

// Response data without the status word, or the status word alone when the
// data does not fit the caller's capacity. A (scripted) answer shorter than a
// status word counts as a failed exchange.
int DeliverAnswer(const std::vector<uint8_t>& answer, unsigned char* responseLen,
                  unsigned char* response) {
    const size_t capacity = *responseLen;
    *responseLen = 0;
    if (answer.size() < 2) return SIMDRIVER_SW_FAILURE;
    const size_t dataLen = answer.size() - 2;
    if (dataLen > capacity) return SIMDRIVER_SW_WRONG_LENGTH;
    std::memcpy(response, answer.data(), dataLen);
    *responseLen = static_cast<unsigned char>(dataLen);
    return answer[dataLen] << 8 | answer[dataLen + 1];
}

}  // namespace

SIMDRIVER_EXPORT int VESKA_WINAPI ICC_tsi_api(int handle, int apduLen, const unsigned char* apdu,
                                              unsigned char* responseLen, unsigned char* response) {
    SimReaders& readers = simdriver::ThisLibraryReaders();
    std::lock_guard lock(readers.Mutex());
    const ReaderSlot* slot = readers.SlotOf(handle);
    if (slot == nullptr || responseLen == nullptr || response == nullptr) {
        return SIMDRIVER_SW_FAILURE;
    }
    if (apduLen <= 0 || apdu == nullptr) {
        *responseLen = 0;
        return apduLen <= 0 ? SIMDRIVER_SW_WRONG_LENGTH : SIMDRIVER_SW_FAILURE;
    }
    emu::CardEmulator* card = slot->CardInReader();
    if (card == nullptr) {
        *responseLen = 0;
        return SIMDRIVER_SW_NO_CARD;
    }
    return DeliverAnswer(card->Process(apdu, static_cast<size_t>(apduLen)), responseLen, response);
}
#endif

#ifndef SIMDRIVER_WITHOUT_STATUS
SIMDRIVER_EXPORT int VESKA_WINAPI GetReaderStatus(const char* readerName, int* status) {
    if (readerName == nullptr || status == nullptr) return 1;
    SimReaders& readers = simdriver::ThisLibraryReaders();
    std::lock_guard lock(readers.Mutex());
    *status = readers.Lookup(readerName) == simdriver::Listing::Listed
                  ? SIMDRIVER_STATUS_LISTED
                  : SIMDRIVER_STATUS_NOT_LISTED;
    return 0;
}
#endif

// Test hook: "remove", "insert", "reload", or any card control line (see
// docs/card-emulator.md). 0 when done, 1 when refused (reason in reply), -1
// for missing arguments. The reply is cut to replyLen - 1 characters.
SIMDRIVER_EXPORT int VESKA_WINAPI SimDriver_Control(const char* readerName, const char* line,
                                                    char* reply, int replyLen) {
    if (readerName == nullptr || line == nullptr) return -1;
    SimReaders& readers = simdriver::ThisLibraryReaders();
    std::lock_guard lock(readers.Mutex());
    std::string text;
    ReaderSlot* slot = readers.Resolve(readerName, &text);
    const bool ok = slot != nullptr && RunReaderCommand(readers, slot, Trimmed(line), &text);
    CopyReply(text, reply, replyLen);
    return ok ? 0 : 1;
}
