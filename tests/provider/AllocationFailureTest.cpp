// Allocation failures inside the provider or below it: whatever allocation
// fails, no exception leaves an export, the call reports a code and the
// provider keeps working afterwards.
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
    const FailingCall calls[] = {
        {"TKVSignData",
         [&] {
             outLength = sizeof out;
             return TKVSignData("declaration", out, &outLength, errText);
         }},
        {"TKVCLientSignData",
         [&] {
             outLength = sizeof out;
             return TKVCLientSignData("AAAAAAAA", out, &outLength, random, errText);
         }},
        {"TKVSealEnvelope",
         [&] {
             outLength = sizeof out;
             return TKVSealEnvelope("envelope text", out, &outLength, errText);
         }},
        {"TKVOpenEnvelope",
         [&] {
             outLength = sizeof out;
             return TKVOpenEnvelope(pem.c_str(), out, &outLength, errText);
         }},
        {"TKVGetUnitInfo", [&] { return TKVGetUnitInfo(out, sizeof out, 3, errText); }},
        {"TKVVerifyPassword", [&] { return TKVVerifyPassword("12345678", errText); }},
    };
    for (const FailingCall& call : calls) {
        ExpectEveryAllocationFailureReported(call, Nothing, Nothing);
    }
    CloseAll();
    ExpectEveryAllocationFailureReported({"TKVInitCard", [&] { return TKVInitCard(errText); }},
                                         Nothing, CloseAll);
}

}  // namespace
