// SPDX-License-Identifier: Apache-2.0
#include "emulator/FamilyTraits.h"

namespace emu {
namespace {

// 300, 400 and 600: built-in PIN 8A, user PIN 82; the certificate-ID record
// 1008 can be read without the built-in PIN.
constexpr FamilyTraits kCos300Traits = {0x8A, 0x82, ReadPastEnd::kAnswerCountLeft, 0x1008};
// Generic: built-in PIN 04, user PIN 01; every file needs the built-in PIN.
constexpr FamilyTraits kGenericTraits = {0x04, 0x01, ReadPastEnd::kIsoWarning, std::nullopt};

}  // namespace

const FamilyTraits& TraitsOf(CardFamily family) {
    return family == CardFamily::Generic ? kGenericTraits : kCos300Traits;
}

}  // namespace emu
