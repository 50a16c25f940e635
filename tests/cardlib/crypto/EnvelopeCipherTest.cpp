// SPDX-License-Identifier: Apache-2.0
// The envelope's CDEA step with a card client library whose cipher fails
// (tests/cardlib/crypto/failingcdea): the failure must end the seal or the
// open, never give an envelope or data that the cipher did not produce, and an
// open leaves nothing the cipher wrote in the caller's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "TestSupport.h"
#include "common/ErrorCodes.h"
#include "security/Envelope.h"
#include "security/RsaBlock.h"

namespace vk {
namespace {

struct CipherFailure {
    const char* name;
    std::uint8_t keyByte;  // the stand-in's choice of failure
};

class EnvelopeCipher : public testing::TestWithParam<CipherFailure> {
  protected:
    static void SetUpTestSuite() { setenv("VESKA_SYSTEM_DIR", VESKA_FAILING_CDEA_DIR, 1); }
};

TEST_P(EnvelopeCipher, FailingCipherFailsSealAndOpen) {
    const std::uint8_t keyByte = GetParam().keyByte;
    ClientLibrary client;
    std::uint8_t modulus[kRsaBlockLength];
    std::memset(modulus, 0xC5, sizeof modulus);
    const RandomSource random = [keyByte](std::uint8_t* out, std::uint32_t length) {
        std::memset(out, keyByte, length);
        return err::kOk;
    };
    const test::Bytes data = test::FromText("sixteen bytes!!!");
    std::uint8_t envelope[kEnvelopeKeyBlockLength + 32] = {};
    std::uint32_t envelopeLength = sizeof envelope;
    EXPECT_EQ(SealEnvelope(client, random, modulus, data.data(),
                           static_cast<std::uint32_t>(data.size()), envelope, &envelopeLength),
              err::kEncipherFailed);
    EXPECT_EQ(envelopeLength, sizeof envelope) << "no envelope length is reported";

    const KeyBlockOpener openKeyBlock = [keyByte](const std::uint8_t*, std::uint32_t,
                                                  std::uint8_t* key, std::uint32_t* keyLength) {
        std::memset(key, keyByte, kSessionKeyLength);
        *keyLength = kSessionKeyLength;
        return err::kOk;
    };
    std::uint8_t opened[sizeof envelope];
    std::memset(opened, 0xEE, sizeof opened);
    std::uint32_t openedLength = sizeof opened;
    EXPECT_EQ(OpenEnvelope(client, openKeyBlock, envelope, sizeof envelope, opened, &openedLength),
              err::kOpenEnvelopeFailed);
    // What the cipher wrote before it failed is wiped; the rest is untouched.
    const std::size_t written = sizeof envelope - kEnvelopeKeyBlockLength;
    EXPECT_EQ(std::count(opened, opened + written, 0), static_cast<long>(written));
    EXPECT_EQ(std::count(opened + written, opened + sizeof opened, 0xEE),
              static_cast<long>(sizeof opened - written));
}

INSTANTIATE_TEST_SUITE_P(Failures, EnvelopeCipher,
                         testing::Values(CipherFailure{"error_result", 0},
                                         CipherFailure{"short_output", 1}),
                         test::CaseName());

}  // namespace
}  // namespace vk
