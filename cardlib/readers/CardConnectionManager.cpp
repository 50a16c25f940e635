// SPDX-License-Identifier: Apache-2.0
#include "readers/CardConnectionManager.h"

#include <algorithm>
#include <new>

#include "card/CardFactory.h"
#include "common/ErrorCodes.h"
#include "platform/ExportGuard.h"
#include "platform/ScopeExit.h"

namespace vk {
namespace {

constexpr char kThreadLockName[] = "RUV_READER_THREAD_MUTEX";
constexpr int kMaxReaderIndex = 4;

// Returns null when the allocation fails or Acquire answers anything but 1, so a non-null result
// is a lock that is held and must go back through GiveBack.
std::unique_ptr<NamedLock> TakeThreadLock() {
    std::unique_ptr<NamedLock> lock(new (std::nothrow) NamedLock(kThreadLockName));
    if (lock == nullptr || lock->Acquire(-1) != 1) return nullptr;
    return lock;
}

// Null is accepted because the lock may already have been moved into a connection when the scope
// guard in OpenWith runs.
void GiveBack(std::unique_ptr<NamedLock> lock) {
    if (lock != nullptr) lock->Release();
}

}  // namespace

int CardConnectionManager::Open(int readerType, int readerIndex, std::int32_t* handle,
                                Check check) {
    // An index outside 1 to 4 is moved to the nearest end and not refused: 0 opens reader 1 and 9
    // opens reader 4.
    const int index = std::clamp(readerIndex, 1, kMaxReaderIndex);
    return OpenWith([&](std::int32_t* opened) { return readers_.Open(readerType, index, opened); },
                    handle, check);
}

int CardConnectionManager::Probe(std::int32_t* handle, Check check) {
    return OpenWith([&](std::int32_t* opened) { return readers_.Probe(opened); }, handle, check);
}

int CardConnectionManager::OpenNamed(int readerType, const char* name, std::int32_t* handle,
                                     Check check) {
    return OpenWith(
        [&](std::int32_t* opened) { return readers_.OpenNamed(readerType, name, opened); }, handle,
        check);
}

int CardConnectionManager::OpenWith(const std::function<int(std::int32_t*)>& openReader,
                                    std::int32_t* handle, Check check) {
    if (handle == nullptr) return err::kCardBadArgument;
    std::unique_ptr<NamedLock> threadLock = TakeThreadLock();
    if (threadLock == nullptr) return err::kThreadLock;
    platform::ScopeExit giveBackLock([&] { GiveBack(std::move(threadLock)); });
    if (int rc = openReader(handle); rc != err::kOk) return rc;
    // Until the connection is kept, any way out closes the reader again.
    platform::ScopeExit closeReader([&] {
        readers_.Close(*handle);
        *handle = 0;
    });
    std::unique_ptr<CosCard> card;
    if (int rc = CreateCardObject(*handle, &card); rc != err::kOk) return rc;
    if (check == Check::kBuiltInPin) {
        if (int rc = card->CheckCard(); rc != err::kOk) return rc;
    }
    if (int rc = platform::AllocationFailureAs(
            err::kNoMemory,
            [&] {
                connections_.push_front(Connection{std::move(card), std::move(threadLock)});
                return err::kOk;
            });
        rc != err::kOk) {
        return rc;
    }
    closeReader.Release();
    giveBackLock.Release();
    return err::kOk;
}

int CardConnectionManager::CreateCardObject(std::int32_t handle, std::unique_ptr<CosCard>* card) {
    std::uint8_t atr[Reader::kAtrCapacity];
    unsigned atrLength = 0;
    std::uint32_t protocol = 0;
    if (int rc = readers_.GetAtr(handle, atr, &atrLength, &protocol); rc != err::kOk) return rc;
    AtrInfo info;
    if (int rc = info.Parse(atr, atrLength); rc != err::kOk) return rc;
    // The card layer's settings are read once here, where the card is opened.
    *card = vk::CreateCardObject(info.GetCardType(), readers_, handle, atr, atrLength,
                                 CardSettings::Read());
    return *card != nullptr ? err::kOk : err::kUnknownCard;
}

std::list<CardConnectionManager::Connection>::iterator CardConnectionManager::FindConnection(
    std::int32_t handle) {
    return std::find_if(connections_.begin(), connections_.end(),
                        [handle](const Connection& c) { return c.card->Handle() == handle; });
}

// A handle without a list entry is still passed to the reader manager. If the reader refuses to
// close, the entry, its lock and *handle stay as they were, so the call can be repeated.
int CardConnectionManager::Close(std::int32_t* handle) {
    if (handle == nullptr || *handle == 0) return err::kCardBadArgument;
    const auto connection = FindConnection(*handle);
    if (connection != connections_.end() && connection->threadLock == nullptr) {
        return err::kThreadLock;
    }
    if (int rc = readers_.Close(*handle); rc != err::kOk) return rc;
    if (connection != connections_.end()) {
        GiveBack(std::move(connection->threadLock));
        connections_.erase(connection);
    }
    *handle = 0;
    return err::kOk;
}

// The pointer belongs to the list and dies when Close erases the entry, so callers must not keep
// it beyond that.
CosCard* CardConnectionManager::FindCard(std::int32_t handle) const {
    for (const Connection& connection : connections_) {
        if (connection.card->Handle() == handle) return connection.card.get();
    }
    return nullptr;
}

// Refreshes the ATR inside the existing card object; the object's class stays the one chosen when
// the card was opened.
int CardConnectionManager::Reset(std::int32_t handle) {
    CosCard* card = FindCard(handle);
    if (card == nullptr) return err::kNoCardObject;
    std::uint8_t atr[100];
    unsigned atrLength = sizeof atr;
    if (int rc = readers_.ResetCard(handle, atr, &atrLength); rc != err::kOk) return rc;
    return card->Atr().Parse(atr, atrLength);
}

int CardConnectionManager::ReadAtr(std::int32_t handle, std::uint8_t* atr, unsigned* atrLen) {
    if (atr == nullptr || atrLen == nullptr || *atrLen == 0) return err::kCardBadArgument;
    CosCard* card = FindCard(handle);
    if (card == nullptr) return err::kNoCardObject;
    if (int rc = Reset(handle); rc != err::kOk) return rc;
    const AtrInfo& info = card->Atr();
    // The card has been reset by now, even when the buffer proves too small. With room for 10
    // bytes and an ATR of 15, the call fails and *atrLen stays 10.
    if (*atrLen < info.AtrLength()) return err::kCardBufferTooSmall;
    std::copy_n(info.RawAtr(), info.AtrLength(), atr);
    *atrLen = info.AtrLength();
    return err::kOk;
}

int CardConnectionManager::GetReaderType(std::int32_t handle, int* readerType) {
    if (FindCard(handle) == nullptr) return err::kNoCardObject;
    return readers_.GetReaderType(handle, readerType);
}

}  // namespace vk
