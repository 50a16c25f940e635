// SPDX-License-Identifier: Apache-2.0
// Certificates handed in with their length whose DER element does not fit in
// it: the security services refuse them before any part of the card client
// library sees them. The library here is a stand-in that trusts the DER
// header (tests/cardlib/crypto/headertrusting): handed such a certificate it
// would read past the caller's buffer (AddressSanitizer reports it) and answer
// as if all was well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "TestSupport.h"
#include "common/ErrorCodes.h"
#include "security/ClientLibrary.h"
#include "security/Verification.h"

namespace vk {
namespace {

using test::Bytes;

// A DER SEQUENCE of `content` bytes with a two-byte length (30 82 hi lo),
// cut to `held` bytes in a buffer of exactly that size.
Bytes Sequence(unsigned content, std::size_t held) {
    Bytes der = {0x30, 0x82, static_cast<std::uint8_t>(content >> 8),
                 static_cast<std::uint8_t>(content & 0xFF)};
    der.resize(4 + content, 0x11);
    der.resize(held);
    der.shrink_to_fit();
    return der;
}

using CertificateCall = std::function<int(ClientLibrary&, const Bytes&)>;

struct KnownLengthPath {
    const char* name;
    CertificateCall call;
    int refused;  // the code for a certificate that does not fit
};

int Item(ClientLibrary& client, const Bytes& cert) {
    char value[64];
    std::uint32_t length = sizeof value;
    return client.CertificateItem(cert.data(), static_cast<std::uint32_t>(cert.size()),
                                  CPUCARD_ITEM_HOLDER_NAME, value, &length);
}

const KnownLengthPath kPaths[] = {
    {"certificate_item", Item, err::kCertInfo},
    {"certificate_time",
     [](ClientLibrary& client, const Bytes& cert) {
         char time[14];
         return GetCertTime(client, cert.data(), static_cast<std::uint32_t>(cert.size()), time, 21);
     },
     err::kCertInfo},
    {"validity",
     [](ClientLibrary& client, const Bytes& cert) {
         return CheckCertValidity(client, cert.data(), static_cast<std::uint32_t>(cert.size()),
                                  nullptr);
     },
     err::kCardBadArgument},
    {"public_key",
     [](ClientLibrary& client, const Bytes& cert) {
         std::uint8_t key[128];
         std::uint32_t length = sizeof key;
         return PublicKeyOfCertificate(client, cert.data(), static_cast<std::uint32_t>(cert.size()),
                                       key, &length);
     },
     err::kCardBadArgument},
    {"issuer_of_a_certificate",
     [](ClientLibrary& client, const Bytes& issuer) {
         const Bytes cert = Sequence(300, 304);
         return VerifyCertSignature(client, issuer.data(),
                                    static_cast<std::uint32_t>(issuer.size()), cert.data(),
                                    static_cast<std::uint32_t>(cert.size()));
     },
     err::kCardBadArgument},
};

class CertificateLength : public testing::TestWithParam<KnownLengthPath> {
  protected:
    static void SetUpTestSuite() { setenv("VESKA_SYSTEM_DIR", VESKA_HEADER_TRUSTING_DIR, 1); }

    ClientLibrary client_;
};

TEST_P(CertificateLength, AnElementLongerThanItsBufferIsRefusedBeforeTheLibrarySeesIt) {
    const struct {
        unsigned content;
        std::size_t held;
    } misfits[] = {{600, 100}, {600, 603}, {0x7FFF, 2000}, {300, 3}};
    for (const auto& m : misfits) {
        EXPECT_EQ(GetParam().call(client_, Sequence(m.content, m.held)), GetParam().refused)
            << m.content << " of " << m.held;
    }
}

// The stand-in is the library in use: a certificate that fits reaches it.
TEST(CertificateLengthStandIn, AnswersForACertificateThatFits) {
    setenv("VESKA_SYSTEM_DIR", VESKA_HEADER_TRUSTING_DIR, 1);
    ClientLibrary client;
    EXPECT_EQ(Item(client, Sequence(600, 604)), err::kOk);
    EXPECT_EQ(Item(client, Sequence(600, 700)), err::kOk) << "bytes behind the element";
}

INSTANTIATE_TEST_SUITE_P(Paths, CertificateLength, testing::ValuesIn(kPaths), test::CaseName());

}  // namespace
}  // namespace vk
