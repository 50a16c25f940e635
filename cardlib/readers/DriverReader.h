// SPDX-License-Identifier: Apache-2.0
// A reader reached through a reader driver library loaded at run time
// (serial-port readers, USB readers and tokens).
#pragma once

#include "platform/CallingConvention.h"
#include "platform/DynamicLibrary.h"
#include "readers/Reader.h"

namespace vk {

class DriverReader final : public Reader {
  public:
    using CtOpen = int(VESKA_WINAPI*)(const char* readerName);
    using CtClose = int(VESKA_WINAPI*)(int handle);
    using CtReset = int(VESKA_WINAPI*)(int handle);
    using IccReset = int(VESKA_WINAPI*)(int handle, unsigned char* atrLen, unsigned char* atr);
    using IccTsiApi = int(VESKA_WINAPI*)(int handle, int apduLen, const unsigned char* apdu,
                                         unsigned char* responseLen, unsigned char* response);
    using GetReaderStatusFn = int(VESKA_WINAPI*)(const char* readerName, int* status);

    // Driver library file for a reader type, or null for a type without one.
    static const char* DriverLibraryFor(int readerType);

    explicit DriverReader(int readerType);
    ~DriverReader() override;

    int GetStatus(const char* name, int* status) override;
    int Transmit(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                 std::uint8_t* responseLen) override;
    int TransmitRaw(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                    std::uint8_t* responseLen) override;
    int ResetCard(std::uint8_t* atr, std::uint8_t* atrLen) override;
    int ResetReader() override;
    int Close() override;
    int Open(const char* name) override;
    int CheckLoaded() override;
    int Load(int readerType) override;

  private:
    // The five entry points every driver has; all null until all are bound.
    struct EntryPoints {
        CtOpen ctOpen = nullptr;
        CtClose ctClose = nullptr;
        CtReset ctReset = nullptr;
        IccReset iccReset = nullptr;
        IccTsiApi iccTsiApi = nullptr;
    };

    // Sets the entry points to null, after which CheckLoaded fails and the operations that depend
    // on it refuse to call the driver.
    void ForgetEntryPoints();

    platform::DynamicLibrary driverModule_;
    EntryPoints driver_;
    // Optional: a driver without it reports no reader state of its own.
    GetReaderStatusFn getReaderStatus_ = nullptr;
};

}  // namespace vk
