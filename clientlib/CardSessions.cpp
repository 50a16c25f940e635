// SPDX-License-Identifier: Apache-2.0
#include "CardSessions.h"

#include <climits>

#include "ResultCodes.h"
#include "card/AtrInfo.h"
#include "common/ErrorCodes.h"
#include "cpucard_client.h"
#include "platform/Pcsc.h"
#include "platform/ScopeExit.h"

namespace client {
namespace {

namespace err = vk::err;

struct OpenCodeRule {
    int libraryCode;
    int openCode;
};

// Everything not listed is "other" (5).
constexpr OpenCodeRule kOpenCodes[] = {
    {err::kNoCard, CPUCARD_OPEN_NO_CARD},          // the reader reports no card
    {err::kCardAbsent, CPUCARD_OPEN_NO_CARD},      // the card answers "no card" (6200)
    {err::kVeskaOpen, CPUCARD_OPEN_PORT_FAILED},   // the driver does not open the port
    {err::kPcscInit, CPUCARD_OPEN_PORT_FAILED},    // PC/SC refuses the connection
    {err::kReaderLock, CPUCARD_OPEN_PORT_FAILED},  // the reader's lock is taken
    {err::kThreadLock, CPUCARD_OPEN_PORT_FAILED},  // the connection's lock is taken
    {err::kDllLoad, CPUCARD_OPEN_LIBRARY},         // the driver library lacks an entry point
    {err::kDllNotLoaded, CPUCARD_OPEN_LIBRARY},    // the driver library is missing
    {err::kSelectDllLoad, CPUCARD_OPEN_LIBRARY},   // the driver library does not load
    {err::kNoMemory, CPUCARD_OPEN_LIBRARY},        // no reader object can be made
    {err::kIniFile, CPUCARD_OPEN_LIBRARY},         // the card layer's settings are unusable
};

constexpr int kNoHandle = -1;

// Handles count up from 1 and start again at 1 after the largest int.
int HandleAfter(int handle) { return handle == INT_MAX ? 1 : handle + 1; }

bool Is300Family(int cardType) {
    return cardType == vk::kCardType300 || cardType == vk::kCardType400 ||
           cardType == vk::kCardType600;
}

}  // namespace

CardSessions::CardSessions(int readerType)
    : readerType_(readerType),
      readerContext_(platform::SystemPcsc()),
      enumerationContext_(platform::SystemPcsc()),
      readers_(readerContext_, openReaders_, enumerationContext_),
      cards_(readers_) {}

int CardSessions::OpenCodeFor(int libraryCode) {
    for (const OpenCodeRule& rule : kOpenCodes) {
        if (rule.libraryCode == libraryCode) return rule.openCode;
    }
    return CPUCARD_OPEN_RESET;
}

bool CardSessions::IsValidPort(int port) { return port >= kFirstPort && port <= kLastPort; }

int CardSessions::FindPcscReader(int port) {
    // Without the resource manager no reader can be looked at at all.
    if (enumerationContext_.Acquire() != err::kOk) return CPUCARD_OPEN_LIBRARY;
    char name[vk::Reader::kNameCapacity] = {};
    const int rc = readers_.BuildName(readerType_, port, name);
    enumerationContext_.Release();
    return rc == err::kOk && name[0] != '\0' ? 0 : CPUCARD_OPEN_NO_CARD;
}

int CardSessions::CheckPort(int port) {
    if (!IsValidPort(port)) return CPUCARD_OPEN_PORT_INVALID;
    const vk::ReaderTypeDescriptor* type = vk::FindReaderType(readerType_);
    const bool pcsc = type != nullptr && type->transport == vk::ReaderTransport::kPcsc;
    return pcsc ? FindPcscReader(port) : 0;
}

int CardSessions::Open(int port, int* handle) {
    if (handle == nullptr) return CPUCARD_OPEN_PORT_INVALID;
    *handle = kNoHandle;
    if (int code = CheckPort(port); code != 0) return code;
    std::int32_t cardHandle = 0;
    if (int rc = cards_.Open(readerType_, port, &cardHandle,
                             vk::CardConnectionManager::Check::kBuiltInPin);
        rc != err::kOk) {
        return OpenCodeFor(rc);
    }
    platform::ScopeExit closeCard([&] { cards_.Close(&cardHandle); });
    *handle = Register(cardHandle);
    closeCard.Release();
    return 0;
}

int CardSessions::Register(std::int32_t cardHandle) {
    while (sessions_.contains(nextHandle_)) nextHandle_ = HandleAfter(nextHandle_);
    const int handle = nextHandle_;
    nextHandle_ = HandleAfter(handle);
    sessions_[handle] = cardHandle;
    return handle;
}

int CardSessions::Close(int handle) {
    const auto session = sessions_.find(handle);
    if (session == sessions_.end()) return kNoSuchHandle;
    std::int32_t cardHandle = session->second;
    if (int rc = cards_.Close(&cardHandle); rc != err::kOk) return rc;
    sessions_.erase(session);
    return 0;
}

vk::CosCard* CardSessions::Find(int handle) const {
    const auto session = sessions_.find(handle);
    return session != sessions_.end() ? cards_.FindCard(session->second) : nullptr;
}

int CardSessions::Identify(int port) {
    if (int code = CheckPort(port); code != 0) return code;
    std::int32_t readerHandle = 0;
    if (int rc = readers_.Open(readerType_, port, &readerHandle); rc != err::kOk) {
        return OpenCodeFor(rc);
    }
    std::uint8_t atr[vk::Reader::kAtrCapacity] = {};
    unsigned atrLength = 0;
    std::uint32_t protocol = 0;
    vk::AtrInfo info;
    const bool parsed = readers_.GetAtr(readerHandle, atr, &atrLength, &protocol) == err::kOk &&
                        info.Parse(atr, atrLength) == err::kOk;
    readers_.Close(readerHandle);
    return parsed && Is300Family(info.GetCardType()) ? CPUCARD_IDENTIFY_BUILD1
                                                     : CPUCARD_IDENTIFY_BASE;
}

}  // namespace client
