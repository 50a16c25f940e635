// SPDX-License-Identifier: Apache-2.0
// A scripted resource manager for the unit tests of the context holder and
// the reader objects, where the real daemon adds nothing.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pcsc.h"

namespace test {

class FakePcsc : public platform::PcscApi {
  public:
    int establishCalls = 0;
    int releaseCalls = 0;
    LONG establishResult = SCARD_S_SUCCESS;
    LONG releaseResult = SCARD_S_SUCCESS;
    LONG listResult = SCARD_S_SUCCESS;
    std::vector<std::string> readers;
    // When set: the list's bytes as they are (cut to the room given), in
    // place of the readers' multi-string.
    std::optional<std::string> rawList;
    // Answers handed out by Transmit, one per call, each data + status word.
    std::vector<std::vector<std::uint8_t>> answers;
    std::vector<std::vector<std::uint8_t>> sent;
    LONG transmitResult = SCARD_S_SUCCESS;
    LONG statusResult = SCARD_S_SUCCESS;
    // The ATR that Status reports.
    std::vector<std::uint8_t> atr = {0x3B, 0x02, 0x14, 0x50};
    LONG disconnectResult = SCARD_S_SUCCESS;
    int disconnectCalls = 0;

    LONG EstablishContext(SCARDCONTEXT* context) override {
        ++establishCalls;
        if (establishResult == SCARD_S_SUCCESS) *context = 0x1234;
        return establishResult;
    }
    LONG ReleaseContext(SCARDCONTEXT) override {
        ++releaseCalls;
        return releaseResult;
    }
    LONG ListReaderGroups(SCARDCONTEXT, char* groups, DWORD* length) override {
        std::memcpy(groups, "SCard$DefaultReaders\0", 22);
        *length = 22;
        return SCARD_S_SUCCESS;
    }
    LONG ListReaders(SCARDCONTEXT, const char*, char* out, DWORD* length) override {
        if (listResult != SCARD_S_SUCCESS) return listResult;
        if (rawList) {
            *length = static_cast<DWORD>(std::min<std::size_t>(rawList->size(), *length));
            std::memcpy(out, rawList->data(), *length);
            return SCARD_S_SUCCESS;
        }
        std::string multi;
        for (const auto& r : readers) multi += r + '\0';
        multi += '\0';
        if (multi.size() > *length) return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(out, multi.data(), multi.size());
        *length = static_cast<DWORD>(multi.size());
        return SCARD_S_SUCCESS;
    }
    LONG LocateCards(SCARDCONTEXT, SCARD_READERSTATE* states, DWORD count) override {
        for (DWORD i = 0; i < count; ++i) states[i].dwEventState = SCARD_STATE_EMPTY;
        return SCARD_S_SUCCESS;
    }
    LONG Connect(SCARDCONTEXT, const char*, DWORD, DWORD, SCARDHANDLE* card,
                 DWORD* protocol) override {
        *card = 77;
        *protocol = SCARD_PROTOCOL_T0;
        return SCARD_S_SUCCESS;
    }
    LONG Status(SCARDHANDLE, std::uint8_t* out, DWORD* atrLength, DWORD* protocol) override {
        if (statusResult != SCARD_S_SUCCESS) return statusResult;
        if (atr.size() > *atrLength) return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(out, atr.data(), atr.size());
        *atrLength = static_cast<DWORD>(atr.size());
        *protocol = SCARD_PROTOCOL_T0;
        return SCARD_S_SUCCESS;
    }
    LONG Reconnect(SCARDHANDLE, DWORD, DWORD, DWORD, DWORD* protocol) override {
        *protocol = SCARD_PROTOCOL_T0;
        return SCARD_S_SUCCESS;
    }
    LONG Transmit(SCARDHANDLE, DWORD, const std::uint8_t* send, DWORD sendLength,
                  std::uint8_t* receive, DWORD* receiveLength) override {
        sent.emplace_back(send, send + sendLength);
        if (transmitResult != SCARD_S_SUCCESS) return transmitResult;
        if (answers.empty()) return SCARD_E_COMM_DATA_LOST;
        std::vector<std::uint8_t> answer = answers.front();
        if (answers.size() > 1) answers.erase(answers.begin());
        if (answer.size() > *receiveLength) return SCARD_E_INSUFFICIENT_BUFFER;
        if (!answer.empty()) std::memcpy(receive, answer.data(), answer.size());
        *receiveLength = static_cast<DWORD>(answer.size());
        return SCARD_S_SUCCESS;
    }
    LONG Disconnect(SCARDHANDLE, DWORD) override {
        ++disconnectCalls;
        return disconnectResult;
    }
};

}  // namespace test
