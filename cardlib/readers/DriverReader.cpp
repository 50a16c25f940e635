/*
 * Forwards reader operations to entry points looked up in a driver library that is loaded when the
 * object is constructed. Each operation first checks its arguments or that the required entry
 * points are present, then calls the driver and turns its status into an error code. Open runs the
 * sequence of name and lock, driver handle, reader reset and card reset. Close ends the driver
 * handle before it gives the lock back.
 */
#include "readers/DriverReader.h"

#include <cstring>

#include "common/ErrorCodes.h"
#include "platform/DynamicLibrary.h"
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
    ctOpen_ = nullptr;
    ctClose_ = nullptr;
    ctReset_ = nullptr;
    iccReset_ = nullptr;
    iccTsiApi_ = nullptr;
    getReaderStatus_ = nullptr;
}

int DriverReader::CheckLoaded() {
    // getReaderStatus_ is left out because a driver may lack it; GetStatus copes without it.
    const bool complete = ctOpen_ != nullptr && ctClose_ != nullptr && ctReset_ != nullptr &&
                          iccReset_ != nullptr && iccTsiApi_ != nullptr;
    return complete ? err::kOk : err::kDllLoad;
}

// Can be called again: a complete set of entry points returns at once, and a module already loaded
// is only searched again. A type without a driver gives kDllNotLoaded, a missing library or
// required entry point kDllLoad.
int DriverReader::Load(int readerType) {
    if (CheckLoaded() == err::kOk) return err::kOk;
    const char* library = DriverLibraryFor(readerType);
    if (library == nullptr) return err::kDllNotLoaded;
    if (!driverModule_.IsLoaded()) {
        driverModule_ = platform::DynamicLibrary::LoadByName(library);
    }
    if (!driverModule_.IsLoaded()) return err::kDllLoad;
    ctOpen_ = driverModule_.Find<CtOpen>("CT_open");
    ctClose_ = driverModule_.Find<CtClose>("CT_close");
    ctReset_ = driverModule_.Find<CtReset>("CT_reset");
    iccReset_ = driverModule_.Find<IccReset>("ICC_reset");
    iccTsiApi_ = driverModule_.Find<IccTsiApi>("ICC_tsi_api");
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

// Whatever the driver returns becomes *sw and the result is kOk, so callers must examine *sw to
// learn how the command went.
int DriverReader::Transmit(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                           std::uint8_t* responseLen) {
    if (int rc = Reader::Transmit(apdu, apduLen, sw, response, responseLen); rc != err::kOk) {
        return rc;
    }
    *sw = iccTsiApi_(handle_, apduLen, apdu, responseLen, response);
    return err::kOk;
}

int DriverReader::TransmitRaw(const std::uint8_t* apdu, int apduLen, int* sw,
                              std::uint8_t* response, std::uint8_t* responseLen) {
    return Transmit(apdu, apduLen, sw, response, responseLen);
}

int DriverReader::ResetCard(std::uint8_t* atr, std::uint8_t* atrLen) {
    if (int rc = Reader::ResetCard(atr, atrLen); rc != err::kOk) return rc;
    const int status = iccReset_(handle_, atrLen, atr);
    if (status == kDriverNoCard) return err::kNoCard;
    // An answer to reset longer than the ATR field cannot come from a sound card.
    if (status != kDriverOk || !StoreAtr(atr, *atrLen)) return err::kResetFailed;
    // ICC_reset reports no protocol, so a value from earlier is not left standing.
    protocol_ = 0;
    return err::kOk;
}

int DriverReader::ResetReader() {
    if (CheckLoaded() != err::kOk) return err::kDllNotLoaded;
    return ctReset_(handle_) == kDriverOk ? err::kOk : err::kResetFailed;
}

int DriverReader::Close() {
    if (CheckLoaded() != err::kOk) return err::kDllNotLoaded;
    // A failed driver close returns early and keeps the reader lock, since the reader may still be
    // in use.
    if (ctClose_(handle_) != 0) return err::kVeskaClose;
    return ReleaseLock();
}

int DriverReader::Open(const char* name) {
    if (int rc = Reader::Open(name); rc != err::kOk) return rc;
    handle_ = ctOpen_(name);
    if (handle_ == 0) return err::kVeskaOpen;
    int rc = ResetReader();
    if (rc == err::kOk) {
        std::uint8_t atr[kOpenAtrCapacity] = {};
        std::uint8_t atrLength = kOpenAtrCapacity;
        rc = ResetCard(atr, &atrLength);
    }
    // Close ends the driver handle and frees the lock. Its own result is ignored so that the
    // caller sees why the reset failed.
    if (rc != err::kOk) Close();
    return rc;
}

}  // namespace vk
