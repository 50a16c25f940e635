// SPDX-License-Identifier: Apache-2.0
// Allocation failures inside the provider or below it: whatever allocation
// fails, the call reports a code for no memory, writes none of its outputs,
// and the provider keeps working afterwards.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ProviderTestSupport.h"
#include "TKV.h"
#include "support/FailingAllocator.h"

namespace {

using test_support::ExpectEveryAllocationFailureReported;
using test_support::FailingCall;

class ProviderAllocationFailure : public provider_test::ProviderBench {
  protected:
    void TearDown() override {
        CloseAll();
        CardExports::TearDown();
    }
    static void CloseAll() {
        char ignored[TKV_ERR_TEXT_MAX];
        while (TKVCloseCard(ignored) == 0) {
        }
    }
    static void OpenAndVerify() {
        char errText[TKV_ERR_TEXT_MAX];
        ASSERT_EQ(TKVInitCard(errText), 0);
        ASSERT_EQ(TKVVerifyPassword("12345678", errText), 0);
    }
    static void Nothing() {}
};

// The provider's code for no memory, and the card access library's below it.
const std::vector<int> kNoMemoryCodes = {54010, 50310, 51670, 53080};
// An open also fails as the card access library's open does when an
// allocation of the reader or card layers fails: the reader does not open,
// its lock is not taken, the card is not recognised.
const std::vector<int> kOpenFailureCodes = {54010, 50310, 51670, 53080, 50320, 51750, 51520};
constexpr char kMark = 'U';

bool AllMarked(const char* buffer, std::size_t size) {
    return std::all_of(buffer, buffer + size, [](char c) { return c == kMark; });
}

TEST_F(ProviderAllocationFailure, EveryExportReportsACodeInsteadOfThrowing) {
    char errText[TKV_ERR_TEXT_MAX];
    char out[1000];
    unsigned outLength = 0;
    char random[32];
    std::string pem(1000, '\0');
    {
        OpenAndVerify();
        unsigned pemLength = static_cast<unsigned>(pem.size());
        ASSERT_EQ(TKVSealEnvelope("sealed text", pem.data(), &pemLength, errText), 0);
        pem.resize(pemLength);
    }
    // Each call marks what it may write; a failed call leaves the marks.
    const auto markOutputs = [&] {
        std::memset(out, kMark, sizeof out);
        std::memset(random, kMark, sizeof random);
        outLength = sizeof out;
    };
    const auto outputsUntouched = [&] {
        return AllMarked(out, sizeof out) && AllMarked(random, sizeof random) &&
               outLength == sizeof out;
    };
    const FailingCall calls[] = {
        {"TKVSignData",
         [&] {
             markOutputs();
             return TKVSignData("declaration", out, &outLength, errText);
         },
         kNoMemoryCodes, outputsUntouched},
        {"TKVCLientSignData",
         [&] {
             markOutputs();
             return TKVCLientSignData("AAAAAAAA", out, &outLength, random, errText);
         },
         kNoMemoryCodes, outputsUntouched},
        {"TKVSealEnvelope",
         [&] {
             markOutputs();
             return TKVSealEnvelope("envelope text", out, &outLength, errText);
         },
         kNoMemoryCodes, outputsUntouched},
        {"TKVOpenEnvelope",
         [&] {
             markOutputs();
             return TKVOpenEnvelope(pem.c_str(), out, &outLength, errText);
         },
         kNoMemoryCodes, outputsUntouched},
        {"TKVGetUnitInfo",
         [&] {
             markOutputs();
             return TKVGetUnitInfo(out, sizeof out, 3, errText);
         },
         kNoMemoryCodes, outputsUntouched},
        {"TKVVerifyPassword", [&] { return TKVVerifyPassword("12345678", errText); },
         kNoMemoryCodes},
    };
    for (const FailingCall& call : calls) {
        ExpectEveryAllocationFailureReported(call, Nothing, Nothing);
    }
    CloseAll();
    ExpectEveryAllocationFailureReported(
        {"TKVInitCard", [&] { return TKVInitCard(errText); }, kOpenFailureCodes}, Nothing,
        CloseAll);
}

}  // namespace
