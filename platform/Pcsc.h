// SPDX-License-Identifier: Apache-2.0
// The PC/SC resource manager as the library uses it. Every call of the reader
// transport goes through this interface, so a test can put a scripted manager
// in place where the real daemon adds nothing.
#pragma once

#if defined(_WIN32)
#include <winscard.h>
#else
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>
#endif

#include <cstdint>

namespace platform {

class PcscApi {
  public:
    virtual ~PcscApi() = default;
    virtual LONG EstablishContext(SCARDCONTEXT* context) = 0;
    virtual LONG ReleaseContext(SCARDCONTEXT context) = 0;
    virtual LONG ListReaderGroups(SCARDCONTEXT context, char* groups, DWORD* length) = 0;
    virtual LONG ListReaders(SCARDCONTEXT context, const char* groups, char* readers,
                             DWORD* length) = 0;
    // Fills event state and ATR of the given reader records without waiting.
    virtual LONG LocateCards(SCARDCONTEXT context, SCARD_READERSTATE* states, DWORD count) = 0;
    virtual LONG Connect(SCARDCONTEXT context, const char* reader, DWORD shareMode,
                         DWORD preferredProtocols, SCARDHANDLE* card, DWORD* activeProtocol) = 0;
    virtual LONG Status(SCARDHANDLE card, std::uint8_t* atr, DWORD* atrLength, DWORD* protocol) = 0;
    virtual LONG Reconnect(SCARDHANDLE card, DWORD shareMode, DWORD preferredProtocols,
                           DWORD initialization, DWORD* activeProtocol) = 0;
    virtual LONG Transmit(SCARDHANDLE card, DWORD protocol, const std::uint8_t* send,
                          DWORD sendLength, std::uint8_t* receive, DWORD* receiveLength) = 0;
    virtual LONG Disconnect(SCARDHANDLE card, DWORD disposition) = 0;
};

// The platform's resource manager (pcsc-lite, or WinSCard on Windows).
PcscApi& SystemPcsc();

}  // namespace platform
