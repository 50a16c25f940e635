// SPDX-License-Identifier: Apache-2.0
#include "readers/DriverReader.h"

#include <cstring>

#include "common/ErrorCodes.h"
#include "platform/DynamicLibrary.h"
#include "platform/EntryPoints.h"
#include "readers/ReaderTypes.h"

namespace vk {
namespace {

// The two reset entry points report success as 0x9000, while CT_close and GetReaderStatus report
// it as 0, so the checks below differ on purpose.
constexpr int kDriverOk = 0x9000;
constexpr int kDriverNoCard = 0x6200;
// Larger than the 50-byte ATR field, so an overlong answer arrives whole and StoreAtr can refuse
// it.
constexpr std::uint8_t kOpenAtrCapacity = 100;

}  // namespace

const char* DriverReader::DriverLibraryFor(int readerType) {
    const ReaderTypeDescriptor* type = FindReaderType(readerType);
    return type != nullptr && type->transport == ReaderTransport::kDriver ? type->driverLibrary
                                                                          : nullptr;
}

// The result of Load is dropped here; a failed load shows later, when Open finds the entry points
// incomplete and returns kDllNotLoaded.
DriverReader::DriverReader(int readerType) : Reader(readerType) { Load(readerType); }

DriverReader::~DriverReader() {
    // The pointers lead into the module, so they are cleared before it is unloaded. Close needs
    // them and therefore has to come before destruction.
    ForgetEntryPoints();
    driverModule_.Unload();
}

void DriverReader::ForgetEntryPoints() {
    driver_ = EntryPoints{};
    getReaderStatus_ = nullptr;
}

int DriverReader::CheckLoaded() { return driver_.ctOpen != nullptr ? err::kOk : err::kDllLoad; }

int DriverReader::Load(int readerType) {
    if (CheckLoaded() == err::kOk) return err::kOk;
    const char* library = DriverLibraryFor(readerType);
    if (library == nullptr) return err::kDllNotLoaded;
    if (!driverModule_.IsLoaded()) {
        driverModule_ = platform::DynamicLibrary::LoadByName(library);
    }
    if (!driverModule_.IsLoaded()) return err::kDllLoad;
    using platform::EntryPoint;
    platform::BindEntryPoints(driverModule_, "", &driver_,
                              EntryPoint{"CT_open", &EntryPoints::ctOpen},
                              EntryPoint{"CT_close", &EntryPoints::ctClose},
                              EntryPoint{"CT_reset", &EntryPoints::ctReset},
                              EntryPoint{"ICC_reset", &EntryPoints::iccReset},
                              EntryPoint{"ICC_tsi_api", &EntryPoints::iccTsiApi});
    getReaderStatus_ = driverModule_.Find<GetReaderStatusFn>("GetReaderStatus");
    return CheckLoaded();
}

int DriverReader::GetStatus(const char* name, int* status) {
    if (int rc = Reader::GetStatus(name, status); rc != err::kOk) return rc;
    // Without the optional entry point the answer stays kReaderUnknown, set by the base class, and
    // the call still succeeds.
    if (getReaderStatus_ == nullptr) return err::kOk;
    return getReaderStatus_(name, status) == 0 ? err::kOk : err::kReaderBadArgument;
}

int DriverReader::Transmit(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                           std::uint8_t* responseLen) {
    if (int rc = Reader::Transmit(apdu, apduLen, sw, response, responseLen); rc != err::kOk) {
        return rc;
    }
    *sw = driver_.iccTsiApi(handle_, apduLen, apdu, responseLen, response);
    return err::kOk;
}

int DriverReader::TransmitRaw(const std::uint8_t* apdu, int apduLen, int* sw,
                              std::uint8_t* response, std::uint8_t* responseLen) {
    return Transmit(apdu, apduLen, sw, response, responseLen);
}

int DriverReader::ResetCard(std::uint8_t* atr, std::uint8_t* atrLen) {
    if (int rc = Reader::ResetCard(atr, atrLen); rc != err::kOk) return rc;
    const int status = driver_.iccReset(handle_, atrLen, atr);
    if (status == kDriverNoCard) return err::kNoCard;
    // An answer to reset longer than the ATR field cannot come from a sound card.
    if (status != kDriverOk || !StoreAtr(atr, *atrLen)) return err::kResetFailed;
    protocol_ = 0;
    return err::kOk;
}

int DriverReader::ResetReader() {
    if (CheckLoaded() != err::kOk) return err::kDllNotLoaded;
    return driver_.ctReset(handle_) == kDriverOk ? err::kOk : err::kResetFailed;
}

int DriverReader::Close() {
    if (CheckLoaded() != err::kOk) return err::kDllNotLoaded;
    if (driver_.ctClose(handle_) != 0) return err::kVeskaClose;
    return ReleaseLock();
}

int DriverReader::Open(const char* name) {
    if (int rc = Reader::Open(name); rc != err::kOk) return rc;
    handle_ = driver_.ctOpen(name);
    if (handle_ == 0) return err::kVeskaOpen;
    int rc = ResetReader();
    if (rc == err::kOk) {
        std::uint8_t atr[kOpenAtrCapacity] = {};
        std::uint8_t atrLength = kOpenAtrCapacity;
        rc = ResetCard(atr, &atrLength);
    }
    if (rc != err::kOk) Close();
    return rc;
}

}  // namespace vk
