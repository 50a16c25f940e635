// SPDX-License-Identifier: Apache-2.0
// A reader driver library whose every answer comes from the fuzz target that
// loads it: the library's driver functions ask the program's answer object.
#pragma once

#include "platform/CallingConvention.h"

namespace fuzz {

class DriverAnswers {
  public:
    virtual int Open(const char* readerName) = 0;
    virtual int Close(int handle) = 0;
    virtual int ResetReader(int handle) = 0;
    virtual int ResetCard(int handle, unsigned char* atrLength, unsigned char* atr) = 0;
    virtual int Transmit(int handle, int apduLength, const unsigned char* apdu,
                         unsigned char* responseLength, unsigned char* response) = 0;
    virtual int ReaderStatus(const char* readerName, int* status) = 0;

  protected:
    ~DriverAnswers() = default;
};

}  // namespace fuzz

// Defined by the program (exported from it), found by the library when it
// is loaded.
extern "C" __attribute__((visibility("default"))) fuzz::DriverAnswers* VeskaFuzzDriverAnswers();
