// SPDX-License-Identifier: Apache-2.0
// The steps of one soak cycle: the same card through each library that
// reaches it, one library after the other, each closing the card before the
// next opens it (the readers are held exclusively).
#pragma once

#include <string>
#include <vector>

namespace soak {

// A step that returned success with an output unlike the one expected (an
// opened envelope unlike the text sealed) counts as this failure code.
constexpr int kWrongOutput = -1000;

// What the steps of a cycle share: what is read from the card once, the
// server's signature the provider checks, and what one step hands the next.
struct CycleData {
    // The card access library.
    unsigned char modulus[128] = {};
    unsigned char data[64] = "soak run: declaration of enterprise 4711";
    unsigned char signature[128] = {};
    // The provider and the adapter: the server's signature of kProviderText.
    std::string serverSignaturePem;
    char envelopePem[1000] = {};
    // The secure module: the card's signing certificate and its signature.
    std::string certificatePem;
    char moduleSignature[1024] = {};
};

enum class StepRole { kOpen, kSign, kOther, kClose };

struct CycleStep {
    const char* what;
    StepRole role;
    int (*call)(CycleData&);
};

// One library's part of a cycle: it begins with an open and ends with a
// close; when the open fails, there is nothing to close and the rest is
// skipped.
struct LibraryPart {
    const char* library;
    std::vector<CycleStep> steps;
};

// The card access library, the provider, the adapter and the secure module,
// in this order.
const std::vector<LibraryPart>& CycleParts();

// Reads the card's key and certificate (through the card access library) and
// the server's signature; false with a message when that fails. The card is
// closed again.
bool PrepareCycleData(CycleData* data);

}  // namespace soak
