// SPDX-License-Identifier: Apache-2.0
// A resource manager played in process from the fuzz input: every answer of
// the card (ATR, data and status word, 61xx chains, transport failures, a
// card that goes away at reset), and on request the reader list and the
// cards located in it.
#pragma once

#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "platform/Pcsc.h"

namespace fuzz {

constexpr char kReaderName[] = "Fuzz Reader 00 00";

// Failures a resource manager reports instead of an answer.
constexpr LONG kTransportFailures[] = {SCARD_W_REMOVED_CARD,   SCARD_E_NO_SMARTCARD,
                                       SCARD_E_COMM_DATA_LOST, SCARD_E_INSUFFICIENT_BUFFER,
                                       SCARD_E_NO_SERVICE,     SCARD_W_RESET_CARD};

// Reader lists: one fixed reader with a card, or the input's multi-string
// and card states.
enum class ReaderLists { kFixed, kFromInput };

class HostilePcsc final : public platform::PcscApi {
  public:
    HostilePcsc(FuzzedDataProvider& input, ReaderLists lists = ReaderLists::kFixed)
        : input_(input), lists_(lists) {}

    LONG EstablishContext(SCARDCONTEXT* context) override {
        *context = 0x5ca4d;
        return SCARD_S_SUCCESS;
    }
    LONG ReleaseContext(SCARDCONTEXT) override { return SCARD_S_SUCCESS; }
    LONG ListReaderGroups(SCARDCONTEXT, char* groups, DWORD* length) override {
        static constexpr char kGroups[] = "SCard$DefaultReaders\0";
        if (*length < sizeof kGroups) return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(groups, kGroups, sizeof kGroups);
        *length = sizeof kGroups;
        return SCARD_S_SUCCESS;
    }
    LONG ListReaders(SCARDCONTEXT, const char*, char* readers, DWORD* length) override {
        if (lists_ == ReaderLists::kFromInput) return ListInputReaders(readers, length);
        if (*length < sizeof kReaderName + 1) return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(readers, kReaderName, sizeof kReaderName);
        readers[sizeof kReaderName] = '\0';
        *length = sizeof kReaderName + 1;
        return SCARD_S_SUCCESS;
    }
    LONG LocateCards(SCARDCONTEXT, SCARD_READERSTATE* states, DWORD count) override {
        for (DWORD i = 0; i < count; ++i) {
            states[i].dwEventState = SCARD_STATE_PRESENT;
            if (lists_ == ReaderLists::kFromInput) LocateInputCard(&states[i]);
        }
        return SCARD_S_SUCCESS;
    }
    LONG Connect(SCARDCONTEXT, const char*, DWORD, DWORD, SCARDHANDLE* card,
                 DWORD* protocol) override {
        *card = 0x77;
        *protocol = input_.ConsumeBool() ? SCARD_PROTOCOL_T1 : SCARD_PROTOCOL_T0;
        return SCARD_S_SUCCESS;
    }
    // The ATR: the input's, new at every call (a reset may bring another).
    LONG Status(SCARDHANDLE, std::uint8_t* atr, DWORD* atrLength, DWORD* protocol) override {
        const fuzz::Bytes answer = fuzz::TakePart(input_, 40);
        if (answer.size() > *atrLength) return SCARD_E_INSUFFICIENT_BUFFER;
        if (!answer.empty()) std::memcpy(atr, answer.data(), answer.size());
        *atrLength = static_cast<DWORD>(answer.size());
        *protocol = SCARD_PROTOCOL_T0;
        return SCARD_S_SUCCESS;
    }
    LONG Reconnect(SCARDHANDLE, DWORD, DWORD, DWORD, DWORD* protocol) override {
        *protocol = SCARD_PROTOCOL_T0;
        return input_.ConsumeBool() ? SCARD_W_REMOVED_CARD : SCARD_S_SUCCESS;
    }
    // An answer of data and status word as the input has it, or a failure.
    // An exhausted input answers nothing, which ends every chain.
    LONG Transmit(SCARDHANDLE, DWORD, const std::uint8_t* send, DWORD sendLength,
                  std::uint8_t* receive, DWORD* receiveLength) override {
        if (send == nullptr || sendLength == 0 || sendLength > 261) __builtin_trap();
        if (input_.ConsumeIntegralInRange(0, 15) == 0) {
            return input_.PickValueInArray(kTransportFailures);
        }
        const fuzz::Bytes answer = fuzz::TakePart(input_, 260);
        if (answer.size() > *receiveLength) return SCARD_E_INSUFFICIENT_BUFFER;
        if (!answer.empty()) std::memcpy(receive, answer.data(), answer.size());
        *receiveLength = static_cast<DWORD>(answer.size());
        return SCARD_S_SUCCESS;
    }
    LONG Disconnect(SCARDHANDLE, DWORD) override { return SCARD_S_SUCCESS; }

  private:
    // The input's bytes as the list, with the length it reports (at most the
    // room given: a resource manager writes no further).
    LONG ListInputReaders(char* readers, DWORD* length) {
        if (input_.ConsumeIntegralInRange(0, 15) == 0) return SCARD_E_NO_READERS_AVAILABLE;
        const fuzz::Bytes list = fuzz::TakePart(input_, *length);
        if (!list.empty()) std::memcpy(readers, list.data(), list.size());
        *length = static_cast<DWORD>(list.size());
        return SCARD_S_SUCCESS;
    }
    // A card or none, with the input's ATR and the length reported for it.
    void LocateInputCard(SCARD_READERSTATE* state) {
        if (!input_.ConsumeBool()) state->dwEventState = SCARD_STATE_EMPTY;
        const fuzz::Bytes atr = fuzz::TakePart(input_, sizeof state->rgbAtr);
        if (!atr.empty()) std::memcpy(state->rgbAtr, atr.data(), atr.size());
        state->cbAtr = input_.ConsumeBool() ? static_cast<DWORD>(atr.size())
                                            : input_.ConsumeIntegral<std::uint8_t>();
    }

    FuzzedDataProvider& input_;
    ReaderLists lists_;
};

}  // namespace fuzz
