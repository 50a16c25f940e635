// SPDX-License-Identifier: Apache-2.0
#include "readers/Reader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/ErrorCodes.h"

namespace vk {

Reader::Reader(int readerType) : readerType_(readerType) {}

Reader::~Reader() {
    handle_ = 0;
    readerType_ = kDestroyedReaderType;
    // Frees a lock that Close did not; when none is held, the error returned is of no interest.
    Reader::ReleaseLock();
}

int Reader::GetStatus(const char* name, int* status) {
    if (name == nullptr || status == nullptr) return err::kReaderBadArgument;
    *status = VK_READER_STATE_UNKNOWN;
    return err::kOk;
}

int Reader::Transmit(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                     std::uint8_t* responseLen) {
    // Only the low byte of the length is looked at, so 256 is refused just like 0.
    if (apdu == nullptr || (apduLen & 0xFF) == 0 || sw == nullptr || response == nullptr ||
        responseLen == nullptr || *responseLen == 0) {
        return err::kReaderBadArgument;
    }
    return CheckLoaded() == err::kOk ? err::kOk : err::kDllNotLoaded;
}

int Reader::TransmitRaw(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                        std::uint8_t* responseLen) {
    // The qualified name matters: a virtual call would reach the derived Transmit and send the
    // command during a check.
    return Reader::Transmit(apdu, apduLen, sw, response, responseLen);
}

int Reader::ResetCard(std::uint8_t* atr, std::uint8_t* atrLen) {
    if (atr == nullptr || atrLen == nullptr || *atrLen == 0) return err::kReaderBadArgument;
    return CheckLoaded() == err::kOk ? err::kOk : err::kDllNotLoaded;
}

int Reader::ResetReader() { return CheckLoaded() == err::kOk ? err::kOk : err::kDllNotLoaded; }

int Reader::Close() { return CheckLoaded() == err::kOk ? err::kOk : err::kDllNotLoaded; }

// Nothing is stored until the arguments and library have passed. The lock comes last, so kOk means
// the caller holds it.
int Reader::Open(const char* name) {
    if (name == nullptr) return err::kReaderBadArgument;
    // A name the field cannot hold would address another reader once cut.
    if (std::strlen(name) >= kNameCapacity) return err::kReaderBadArgument;
    if (CheckLoaded() != err::kOk) return err::kDllNotLoaded;
    std::memcpy(name_, name, std::strlen(name) + 1);
    return CreateLock(readerType_, name);
}

// The base needs no library; a class that does not override this passes the check at all times.
int Reader::CheckLoaded() { return err::kOk; }

int Reader::Load(int /*readerType*/) { return err::kOk; }

int Reader::ReleaseLock() {
    // A second release in a row gives kReaderLock.
    if (lock_ == nullptr) return err::kReaderLock;
    lock_->Release();
    lock_.reset();
    return err::kOk;
}

int Reader::CreateLock(int readerType, const char* name) {
    if (name == nullptr || *name == '\0') return err::kReaderBadArgument;
    char lockName[2 * kNameCapacity];
    // Type 200 and name "COM1" give "RUV_READER_200_COM1". With names limited to 99 characters by
    // Open, the result fits the 200 bytes.
    std::snprintf(lockName, sizeof lockName, "%s_%d_%s", "RUV_READER", readerType, name);
    lock_.reset(new (std::nothrow) NamedLock(lockName));
    if (lock_ == nullptr || lock_->Acquire(-1) != 1) return err::kReaderLock;
    return err::kOk;
}

// A refused ATR leaves the previous one in place. The limit of 50 also keeps the length within its
// one-byte field.
bool Reader::StoreAtr(const std::uint8_t* atr, std::size_t length) {
    if (length > kAtrCapacity) return false;
    std::memcpy(atr_, atr, length);
    atrLength_ = static_cast<std::uint8_t>(length);
    return true;
}

}  // namespace vk
