// SPDX-License-Identifier: Apache-2.0
#include "platform/Pcsc.h"

namespace platform {
namespace {

class PcscLite final : public PcscApi {
  public:
    LONG EstablishContext(SCARDCONTEXT* context) override {
        return SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, context);
    }
    LONG ReleaseContext(SCARDCONTEXT context) override { return SCardReleaseContext(context); }
    LONG ListReaderGroups(SCARDCONTEXT context, char* groups, DWORD* length) override {
        return SCardListReaderGroups(context, groups, length);
    }
    // A null readers buffer asks for the needed length only, so callers can size the buffer and
    // call again. The list may have changed in between.
    LONG ListReaders(SCARDCONTEXT context, const char* groups, char* readers,
                     DWORD* length) override {
        return SCardListReaders(context, groups, readers, length);
    }
    // pcsc-lite keeps no card database, so locating cards is one status query
    // with no waiting over the given readers.
    LONG LocateCards(SCARDCONTEXT context, SCARD_READERSTATE* states, DWORD count) override {
        // The timeout of 0 returns at once. SCARD_E_TIMEOUT then only means that no reader differs
        // from the state passed in, which is a valid answer here and not a failure.
        LONG rc = SCardGetStatusChange(context, 0, states, count);
        return rc == SCARD_E_TIMEOUT ? SCARD_S_SUCCESS : rc;
    }
    LONG Connect(SCARDCONTEXT context, const char* reader, DWORD shareMode,
                 DWORD preferredProtocols, SCARDHANDLE* card, DWORD* activeProtocol) override {
        return SCardConnect(context, reader, shareMode, preferredProtocols, card, activeProtocol);
    }
    // atrLength holds the buffer's capacity on entry and the ATR's length on return. The reader
    // name is not asked for, and the state is received but dropped.
    LONG Status(SCARDHANDLE card, std::uint8_t* atr, DWORD* atrLength, DWORD* protocol) override {
        DWORD state = 0;
        DWORD nameLength = 0;
        return SCardStatus(card, nullptr, &nameLength, &state, protocol, atr, atrLength);
    }
    LONG Reconnect(SCARDHANDLE card, DWORD shareMode, DWORD preferredProtocols,
                   DWORD initialization, DWORD* activeProtocol) override {
        return SCardReconnect(card, shareMode, preferredProtocols, initialization, activeProtocol);
    }
    LONG Transmit(SCARDHANDLE card, DWORD protocol, const std::uint8_t* send, DWORD sendLength,
                  std::uint8_t* receive, DWORD* receiveLength) override {
        // The header tells the card's protocol and its own size, and is built anew for each call.
        // protocol should be the active one reported by Connect or Reconnect, not a mask of
        // several.
        SCARD_IO_REQUEST pci{protocol, sizeof(SCARD_IO_REQUEST)};
        return SCardTransmit(card, &pci, send, sendLength, nullptr, receive, receiveLength);
    }
    LONG Disconnect(SCARDHANDLE card, DWORD disposition) override {
        return SCardDisconnect(card, disposition);
    }
};

}  // namespace

PcscApi& SystemPcsc() {
    // Built on the first call, once even when threads race for it, and shared by all callers.
    static PcscLite system;
    return system;
}

}  // namespace platform
