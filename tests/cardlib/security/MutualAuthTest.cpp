// SPDX-License-Identifier: Apache-2.0
// The client's answer to a server challenge on an emulated card.
#include "CardExportsSupport.h"
#include "OpenSslReference.h"

namespace {

using test::Bytes;
using test::Fixture;

// Drives vkVerifyClient against an emulated card and judges both what it returns and which
// commands reached the card. Answer fills the fixture's shared buffers, which the tests then
// compare with OpenSSL and the card's fixture files. Count looks through the card's APDU history
// by prefix; SetUp clears that history once the card is open, so the counts cover the call under
// test alone.
class ClientAnswer : public test::CardExports {
  protected:
    void SetUp() override {
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
        InsertFresh(0, "card300.ini");
        ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
        ClearHistory(0);
    }

    // The buffers are refilled before the call, so nothing carries over from an earlier one. On
    // failure signature and certId end up empty, while random keeps all 32 bytes in either case.
    int Answer(const char* pin, int randomLength, unsigned signatureCapacity) {
        random.assign(32, 0);
        signature.assign(256, 0);
        certId.assign(64, '\0');
        int randomLen = randomLength;
        unsigned signatureLen = signatureCapacity;
        int certIdLen = static_cast<int>(certId.size());
        const int rc = vkVerifyClient(challenge.data(), static_cast<int>(challenge.size()),
                                      random.data(), &randomLen, signature.data(), &signatureLen,
                                      certId.data(), &certIdLen, pin, 8);
        signature.resize(rc == 0 ? signatureLen : 0);
        certId.resize(rc == 0 ? static_cast<std::size_t>(certIdLen) : 0);
        return rc;
    }

    std::size_t Count(const std::string& prefix) {
        std::size_t n = 0;
        for (const std::string& apdu : History(0)) n += apdu.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    Bytes challenge = {'s', 'e', 'r', 'v', 'e', 'r', '-', 'n', 'o', 'n', 'c', 'e'};
    Bytes random;
    Bytes signature;
    std::string certId;
};

TEST_F(ClientAnswer, SignsTheChallengeAndDrawsOwnRandom) {
    ASSERT_EQ(Answer("12345678", 10, 256), 0);
    EXPECT_EQ(Count("0084000010"), 1u);
    EXPECT_NE(Bytes(random.begin(), random.begin() + 10), Bytes(10, 0));
    // Ten bytes were asked for, so the other 22 of the 32 must still hold the zeros Answer put
    // there: the call may not write past the requested length.
    EXPECT_EQ(Bytes(random.begin() + 10, random.end()), Bytes(22, 0));
    EXPECT_TRUE(test::VerifiesWithCertificate(test::ReadFileBytes(Fixture("card300-sign.der")),
                                              challenge, signature.data(), signature.size()));
    const Bytes record = test::ReadFileBytes(Fixture("card300-certid.bin"));
    EXPECT_EQ(certId, std::string(record.begin() + 1, record.end()));
}

TEST_F(ClientAnswer, WrongPinStopsBeforeAnythingElse) {
    EXPECT_EQ(Answer("00000000", 10, 256), 51032);
    EXPECT_EQ(Count("0084000010"), 0u);
    EXPECT_EQ(Count("80F2"), 0u);
}

TEST_F(ClientAnswer, SmallSignatureBufferFailsAfterTheRandom) {
    EXPECT_EQ(Answer("12345678", 10, 127), 53000);
    EXPECT_EQ(Count("0084000010"), 1u);
    EXPECT_EQ(Count("80F2"), 0u);
}

}  // namespace
