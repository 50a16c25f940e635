// SPDX-License-Identifier: Apache-2.0
#include "readers/ReaderManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/ErrorCodes.h"
#include "platform/ExportGuard.h"
#include "platform/SecretBuffer.h"
#include "readers/DriverReader.h"
#include "readers/PcscReader.h"
#include "readers/ReaderEnumerator.h"
#include "readers/ReaderTypes.h"

namespace vk {
namespace {

// Readers of a type that wants it get a GET CHALLENGE for 8 bytes after
// connect and reset: it wakes the card of a plain PC/SC reader.
bool WakesUpAfterConnect(int readerType) {
    const ReaderTypeDescriptor* type = FindReaderType(readerType);
    return type != nullptr && type->wakeUpAfterConnect;
}

// An unknown type gives false here, which in Exchange means that Le is appended.
bool SendsShortCommandAsGiven(int readerType) {
    const ReaderTypeDescriptor* type = FindReaderType(readerType);
    return type != nullptr && type->shortCommand == ShortCommand::kAsGiven;
}

constexpr std::uint8_t kWakeUpChallenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};

}  // namespace

// The list keeps ownership: the pointer is good only until Remove erases that reader.
Reader* ReaderList::Find(std::int32_t handle) const {
    for (const auto& reader : readers_) {
        if (reader->Handle() == handle) return reader.get();
    }
    return nullptr;
}

int ReaderList::AddFront(std::unique_ptr<Reader>& reader) {
    // The list takes the reader only once its node exists.
    return platform::AllocationFailureAs(err::kNoMemory, [&] {
        readers_.push_front(std::move(reader));
        return err::kOk;
    });
}

void ReaderList::Remove(std::int32_t handle) {
    for (auto it = readers_.begin(); it != readers_.end(); ++it) {
        if ((*it)->Handle() == handle) {
            // Erasing destroys the Reader and invalidates the iterator, so the loop has to end
            // here.
            readers_.erase(it);
            return;
        }
    }
}

// Two namings are plain formatting: type 400 with index 2 becomes "HBX2". The other two ask PC/SC
// through the enumeration context, so the same index can give another name once cards or tokens
// have changed.
int ReaderManager::BuildName(int readerType, int readerIndex, char* name) {
    if (name == nullptr) return err::kSelectBadArgument;
    const ReaderTypeDescriptor* type = FindReaderType(readerType);
    if (type == nullptr) return err::kUnknownReaderType;
    switch (type->naming) {
        case ReaderNaming::kSerialPort:
            // Indexes 0 and 1 both mean COM1.
            std::snprintf(name, Reader::kNameCapacity, "COM%d", readerIndex == 0 ? 1 : readerIndex);
            return err::kOk;
        case ReaderNaming::kPrefixIndex:
            std::snprintf(name, Reader::kNameCapacity, "%s%d", type->namePrefix, readerIndex);
            return err::kOk;
        case ReaderNaming::kHoldsCard:
            return ReaderEnumerator(enumerationContext_).Pick(readerType, readerIndex, name);
        case ReaderNaming::kMarkedToken:
            return QFobEnumerator(enumerationContext_).Pick(readerType, readerIndex, name);
    }
    return err::kUnknownReaderType;
}

std::unique_ptr<Reader> ReaderManager::Create(int readerType, const char* name) {
    const ReaderTypeDescriptor* type = FindReaderType(readerType);
    // Null also stands for a failed allocation. OpenOnce and GetReaderState can report it as
    // kNoMemory because BuildName has already turned away unknown types and a null name.
    if (name == nullptr || type == nullptr) return nullptr;
    if (type->transport == ReaderTransport::kPcsc) {
        return std::unique_ptr<Reader>(new (std::nothrow) PcscReader(readerType, readerContext_));
    }
    return std::unique_ptr<Reader>(new (std::nothrow) DriverReader(readerType));
}

int ReaderManager::Open(int readerType, int readerIndex, std::int32_t* handle) {
    const ReaderTypeDescriptor* type = FindReaderType(readerType);
    // Type 100 with index 2 is first opened as type 150 on COM2. Success or kNoCard from that
    // attempt is final; after any other error the requested type gets its turn, and its result is
    // the one returned.
    if (type != nullptr && type->triedFirst != 0) {
        const int rc = OpenOnce(type->triedFirst, readerIndex, handle);
        if (rc == err::kOk || rc == err::kNoCard) return rc;
    }
    return OpenOnce(readerType, readerIndex, handle);
}

int ReaderManager::OpenOnce(int readerType, int readerIndex, std::int32_t* handle) {
    char name[Reader::kNameCapacity] = {};
    if (int rc = BuildName(readerType, readerIndex, name); rc != err::kOk) return rc;
    return OpenNamed(readerType, name, handle);
}

int ReaderManager::OpenNamed(int readerType, const char* name, std::int32_t* handle) {
    if (handle == nullptr || name == nullptr) return err::kReaderBadArgument;
    *handle = 0;
    std::unique_ptr<Reader> reader = Create(readerType, name);
    if (reader == nullptr) return err::kNoMemory;
    if (int rc = reader->Open(name); rc != err::kOk) return rc;
    Reader& opened = *reader;
    if (int rc = openReaders_.AddFront(reader); rc != err::kOk) {
        opened.Close();
        return rc;
    }
    *handle = opened.Handle();
    if (WakesUpAfterConnect(opened.ReaderType())) SendChallengeAfterConnect(opened);
    return err::kOk;
}

// The answer and the result of Exchange are both dropped: a card that refuses the challenge does
// not make the open or the reset fail.
void ReaderManager::SendChallengeAfterConnect(Reader& reader) {
    platform::SecretBytes<200> response;
    unsigned responseLength = response.size();
    Exchange(reader.Handle(), kWakeUpChallenge, sizeof kWakeUpChallenge, response.data(),
             &responseLength);
}

int ReaderManager::Probe(std::int32_t* handle) {
    int rc = err::kOk;
    for (const ProbeStep& step : ProbeList()) {
        rc = Open(step.readerType, step.readerIndex, handle);
        if (rc == err::kOk && handle != nullptr && *handle != 0) return err::kOk;
    }
    return rc;
}

int ReaderManager::Exchange(std::int32_t handle, const std::uint8_t* apdu, int apduLen,
                            std::uint8_t* response, unsigned* responseLen) {
    std::uint8_t shortCommand[10] = {};
    // For example, 00 84 00 00 goes out as 00 84 00 00 00, but stays four bytes for types 200 and
    // 900. The command is copied because the caller's buffer need not have a fifth byte; the
    // zeroed array supplies it.
    if (apduLen < 5 && apdu != nullptr && apduLen > 0) {
        // A command without data and Le: most readers want Le = 00 sent along.
        int readerType = 0;
        if (int rc = GetReaderType(handle, &readerType); rc != err::kOk) return rc;
        std::memcpy(shortCommand, apdu, static_cast<std::size_t>(apduLen));
        apdu = shortCommand;
        if (!SendsShortCommandAsGiven(readerType)) apduLen = 5;
    }
    if (apdu == nullptr || apduLen <= 0 || response == nullptr || responseLen == nullptr ||
        *responseLen == 0) {
        return err::kReaderBadArgument;
    }
    Reader* reader = openReaders_.Find(handle);
    if (reader == nullptr) return err::kUnknownReader;
    // The answer may be a deciphered session key: it lives in a wiped buffer.
    platform::SecretBytes<kResponseCapacity + 2> received;
    // 255 is the most a one-byte length can hold, so kResponseCapacity cannot grow unless this
    // type and the Transmit parameter grow too.
    std::uint8_t receivedLength = kResponseCapacity;
    int sw = 0;
    if (int rc = reader->Transmit(apdu, apduLen, &sw, received.data(), &receivedLength);
        rc != err::kOk) {
        return rc;
    }
    // By now the card has carried out the command, so repeating it with a larger buffer runs it a
    // second time.
    if (*responseLen < receivedLength) return err::kBufferTooSmall;
    std::memcpy(response, received.data(), receivedLength);
    *responseLen = receivedLength;
    return sw;
}

int ReaderManager::ResetCard(std::int32_t handle, std::uint8_t* atr, unsigned* atrLen) {
    if (atr == nullptr || atrLen == nullptr || *atrLen == 0) return err::kReaderBadArgument;
    Reader* reader = openReaders_.Find(handle);
    if (reader == nullptr) return err::kUnknownReader;
    platform::SecretBytes<kResponseCapacity> newAtr;
    std::uint8_t newAtrLength = kResponseCapacity;
    if (int rc = reader->ResetCard(newAtr.data(), &newAtrLength); rc != err::kOk) return rc;
    // The reset has already happened at this point; only the copy of the new ATR is refused.
    if (*atrLen < newAtrLength) return err::kBufferTooSmall;
    std::memcpy(atr, newAtr.data(), newAtrLength);
    *atrLen = newAtrLength;
    if (WakesUpAfterConnect(reader->ReaderType())) SendChallengeAfterConnect(*reader);
    return err::kOk;
}

int ReaderManager::GetAtr(std::int32_t handle, std::uint8_t* atr, unsigned* atrLen,
                          std::uint32_t* protocol) {
    if (atr == nullptr || atrLen == nullptr || protocol == nullptr) {
        return err::kReaderBadArgument;
    }
    const Reader* reader = openReaders_.Find(handle);
    if (reader == nullptr) return err::kUnknownReader;
    std::memcpy(atr, reader->Atr(), reader->AtrLength());
    *atrLen = reader->AtrLength();
    *protocol = reader->Protocol();
    return err::kOk;
}

int ReaderManager::GetReaderType(std::int32_t handle, int* readerType) {
    if (readerType == nullptr) return err::kReaderBadArgument;
    const Reader* reader = openReaders_.Find(handle);
    if (reader == nullptr) return err::kUnknownReader;
    *readerType = reader->ReaderType();
    return err::kOk;
}

int ReaderManager::Close(std::int32_t handle) {
    Reader* reader = openReaders_.Find(handle);
    if (reader == nullptr) return err::kUnknownReader;
    const int rc = reader->Close();
    // A reader whose Close failed stays in the list, so its handle remains valid and Close can be
    // called again.
    if (rc == err::kOk) openReaders_.Remove(handle);
    return rc;
}

int ReaderManager::GetReaderState(int readerType, int readerIndex, int* state) {
    char name[Reader::kNameCapacity] = {};
    if (int rc = BuildName(readerType, readerIndex, name); rc != err::kOk) return rc;
    // This reader never enters the list and is destroyed on return, so no handle results. kOk says
    // only that the query was made; the finding is left to *state.
    std::unique_ptr<Reader> reader = Create(readerType, name);
    if (reader == nullptr) return err::kNoMemory;
    reader->GetStatus(name, state);
    return err::kOk;
}

}  // namespace vk
