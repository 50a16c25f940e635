// SPDX-License-Identifier: Apache-2.0
// Allocation failures inside the library: whatever allocation fails, no
// exception leaves an export, the call reports a failure code and the library
// keeps working afterwards.
#include "CardExportsSupport.h"
#include "support/FailingAllocator.h"

namespace {

using test::CardExports;

using test_support::ExpectEveryAllocationFailureReported;
using test_support::FailingCall;

class AllocationFailure : public CardExports {
  protected:
    void SetUp() override { InsertStandardLineUp(); }

    static void Nothing() {}
    static void CloseAll() {
        while (vkCloseCpuCard() == 0) {
        }
    }
    static void OpenPlainCard() { ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0); }
};

TEST_F(AllocationFailure, OpeningAndStateCallsReportCodesInsteadOfThrowing) {
    int state = 0;
    char text[256];
    unsigned textLength = sizeof text;
    const FailingCall calls[] = {
        {"vkOpenCpuCard(VK_READER_PCSC, 1)", [] { return vkOpenCpuCard(VK_READER_PCSC, 1); }},
        {"vkOpenCpuCard(VK_READER_TOKEN_MARKED, 1)",
         [] { return vkOpenCpuCard(VK_READER_TOKEN_MARKED, 1); }},
        {"vkOpenCpuCardEx", [] { return vkOpenCpuCardEx(); }},
        {"vkGetReaderState(VK_READER_PCSC, 1)",
         [&] { return vkGetReaderState(VK_READER_PCSC, 1, &state); }},
        {"vkGetATRAndReaderType",
         [&] {
             textLength = sizeof text;
             return vkGetATRAndReaderType(0, text, &textLength);
         }},
    };
    for (const FailingCall& call : calls)
        ExpectEveryAllocationFailureReported(call, Nothing, CloseAll);
    OpenPlainCard();
    EXPECT_EQ(vkCloseCpuCard(), 0);
}

TEST_F(AllocationFailure, CardOperationsReportCodesInsteadOfThrowing) {
    static const unsigned char kData[] = "declaration";
    unsigned char signature[128];
    unsigned signatureLength = sizeof signature;
    char out[512];
    unsigned outLength = sizeof out;
    const FailingCall calls[] = {
        {"vkSignData",
         [&] {
             signatureLength = sizeof signature;
             return vkSignData(kData, 11, signature, &signatureLength, "12345678");
         }},
        {"vkSignMultiData",
         [&] {
             outLength = sizeof out;
             return vkSignMultiData(kData, 11, out, &outLength, "||", 2, "12345678", 1);
         }},
        {"vkCloseCpuCard", [] { return vkCloseCpuCard(); }},
    };
    for (const FailingCall& call : calls)
        ExpectEveryAllocationFailureReported(call, OpenPlainCard, CloseAll);
}

}  // namespace
