// SPDX-License-Identifier: Apache-2.0
// The driver functions of a reader driver library, each answered by the
// program that loaded the library (fuzz/HostileDriver.h).
#include "HostileDriver.h"

// Passes each driver call, with its arguments and result unchanged, to the loading program's
// answer object and keeps no state here. C linkage leaves the names unmangled and default
// visibility exports them, so a lookup by name finds them.
#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

// The answer object is fetched anew on every call and used without a null check, so the program
// must have one ready before the first driver call.
DRIVER_EXPORT int VESKA_WINAPI CT_open(const char* readerName) {
    return VeskaFuzzDriverAnswers()->Open(readerName);
}

DRIVER_EXPORT int VESKA_WINAPI CT_close(int handle) {
    return VeskaFuzzDriverAnswers()->Close(handle);
}

DRIVER_EXPORT int VESKA_WINAPI CT_reset(int handle) {
    return VeskaFuzzDriverAnswers()->ResetReader(handle);
}

DRIVER_EXPORT int VESKA_WINAPI ICC_reset(int handle, unsigned char* atrLength, unsigned char* atr) {
    return VeskaFuzzDriverAnswers()->ResetCard(handle, atrLength, atr);
}

DRIVER_EXPORT int VESKA_WINAPI ICC_tsi_api(int handle, int apduLength, const unsigned char* apdu,
                                           unsigned char* responseLength, unsigned char* response) {
    return VeskaFuzzDriverAnswers()->Transmit(handle, apduLength, apdu, responseLength, response);
}

DRIVER_EXPORT int VESKA_WINAPI GetReaderStatus(const char* readerName, int* status) {
    return VeskaFuzzDriverAnswers()->ReaderStatus(readerName, status);
}
