// SPDX-License-Identifier: Apache-2.0
// The public-key functions against OpenSSL with the fixture keys: the modulus
// of a certificate, the raw public operation, signature verification and the
// key transport block.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

#include "EachBuild.h"
#include "FixtureFiles.h"
#include "support/RsaValues.h"

namespace clienttest {
namespace {

using test_support::KeyWithRoomAboveModulus;
using test_support::PlusModulus;

// Modulus, signature and block all have this length in bytes, that of a 1024-bit key. It is an int
// because the library takes its lengths as int.
constexpr int kRsaLength = 128;
// 65537 as a big-endian number: 0x010001.
constexpr unsigned char kExponent[] = {0x01, 0x00, 0x01};
// SEQUENCE { SEQUENCE { OID sha1, NULL }, OCTET STRING (20) }
constexpr unsigned char kSha1DigestInfoPrefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                                   0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

// 00 01 FF..FF 00 DigestInfo: what a PKCS#1 v1.5 SHA-1 signature opens to.
Bytes SignatureBlock(const Bytes& digest) {
    // The block starts as nothing but FF, so the padding needs no loop: the fixed bytes are
    // written over it and what stays is the filler.
    Bytes block(kRsaLength, 0xFF);
    block[0] = 0x00;
    block[1] = 0x01;
    // For a 20-byte digest this is 15 + 20 = 35. The zero separator then lands at 128 - 35 - 1 =
    // 92, the FF run covers bytes 2 to 91, the prefix bytes 93 to 107 and the digest bytes 108 to
    // 127.
    const std::size_t infoLength = sizeof kSha1DigestInfoPrefix + digest.size();
    block[kRsaLength - infoLength - 1] = 0x00;
    std::copy(std::begin(kSha1DigestInfoPrefix), std::end(kSha1DigestInfoPrefix),
              block.end() - static_cast<long>(infoLength));
    std::copy(digest.begin(), digest.end(), block.end() - static_cast<long>(digest.size()));
    return block;
}

// Each test runs once for every build, through Api(). The private key stays on the OpenSSL side to
// make the expected values, while the library gets no more than the modulus.
class PublicKeys : public EachBuild {
  protected:
    // The base class is set up first. A failed ASSERT in here keeps GoogleTest from running the
    // test body, so the tests may use key_ and modulus_ without checking them again.
    void SetUp() override {
        EachBuild::SetUp();
        key_ = LoadPrivateKey("card300-key.pem");
        ASSERT_NE(key_, nullptr);
        modulus_ = Modulus(key_.get());
        ASSERT_EQ(modulus_.size(), 128u);
    }

    // Works in place: the result replaces the block. Both lengths are passed as 128 whatever the
    // vectors hold, so a caller must make sure that block and modulus have 128 bytes. Returns what
    // the library returns, 128 on success.
    int RawPublic(Bytes* block, const Bytes& modulus) const {
        return Api().rsaPublic(block->data(), kExponent, sizeof kExponent, modulus.data(),
                               kRsaLength, kRsaLength);
    }

    // Owned by the fixture and loaded afresh for each test.
    PkeyPtr key_;
    Bytes modulus_;
};

// The library must find the modulus in the raw bytes of the certificate. OpenSSL parses the same
// bytes, and its public key gives the expected value.
TEST_P(PublicKeys, ModulusOfEveryCertificateIsThatOfItsKey) {
    for (const std::string& file : CertificateFiles()) {
        SCOPED_TRACE(file);
        const Bytes cert = FixtureBytes(file);  // exactly the certificate: no room to overread
        const X509Ptr parsed = ParseCertificate(cert);
        ASSERT_NE(parsed, nullptr);
        Bytes key(kRsaLength);
        // The length goes both ways: the room in the buffer on the way in, the bytes written on
        // the way out. It is set again for each file.
        int length = kRsaLength;
        ASSERT_EQ(Api().getUsrPubKey(cert.data(), key.data(), &length), 0);
        EXPECT_EQ(length, kRsaLength);
        EXPECT_EQ(key, Modulus(X509_get0_pubkey(parsed.get())));
    }
}

TEST_P(PublicKeys, ModulusNeedsRoomFor128Bytes) {
    const Bytes cert = FixtureBytes("server1s.cer");
    // The AA filler shows whether a refused call wrote into the buffer.
    Bytes key(kRsaLength, 0xAA);
    int length = kRsaLength - 1;
    EXPECT_EQ(Api().getUsrPubKey(cert.data(), key.data(), &length), CPUCARD_E_BUFFER);
    EXPECT_EQ(key, Bytes(kRsaLength, 0xAA));
    // With enough room again, the calls below can fail for nothing but their null pointer.
    length = kRsaLength;
    EXPECT_EQ(Api().getUsrPubKey(nullptr, key.data(), &length), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().getUsrPubKey(cert.data(), nullptr, &length), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().getUsrPubKey(cert.data(), key.data(), nullptr), CPUCARD_E_ARGUMENT);
}

// Ties the raw operation to the signature format: OpenSSL signs, the library opens, and the whole
// block must match, padding included, not just the digest at its end.
TEST_P(PublicKeys, PublicOperationOpensAPrivateKeySignature) {
    const Bytes data = RandomBytes(300);
    Bytes block = SignSha1(key_.get(), data);
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(RawPublic(&block, modulus_), kRsaLength);
    EXPECT_EQ(block, SignatureBlock(Sha1(data)));
}

// The other direction from the signature test: random content without any padding format, so the
// operation has to return all 128 bytes as they are and may not look for a structure in them.
TEST_P(PublicKeys, PublicOperationInvertsThePrivateOperation) {
    for (int round = 0; round < 5; ++round) {
        Bytes plain = RandomBytes(kRsaLength);
        plain[0] = 0x00;  // below the modulus
        Bytes block = PrivateOperation(key_.get(), plain);
        ASSERT_EQ(block.size(), 128u);
        EXPECT_EQ(RawPublic(&block, modulus_), kRsaLength);
        EXPECT_EQ(block, plain);
    }
}

// The checks ask that a refusal does not return 128 and leave the error code open. The block must
// stay untouched because the operation works in place, and a caller would otherwise lose its
// input.
TEST_P(PublicKeys, PublicOperationRefusesBadInputAndLeavesTheBlock) {
    const Bytes original = SignSha1(key_.get(), RandomBytes(20));
    Bytes evenModulus = modulus_;
    // An RSA modulus is a product of two odd primes and so is odd. Clearing the lowest bit
    // therefore changes the number and makes it even.
    evenModulus.back() &= 0xFE;
    const auto& rsaPublic = Api().rsaPublic;
    const struct {
        const char* what;
        unsigned char* block;
        const unsigned char* exponent;
        int exponentLength;
        const unsigned char* modulus;
        int modulusLength;
        int blockLength;
    } cases[] = {
        {"modulus length 127", nullptr, kExponent, 3, modulus_.data(), 127, 128},
        {"modulus length 129", nullptr, kExponent, 3, modulus_.data(), 129, 128},
        {"block length 127", nullptr, kExponent, 3, modulus_.data(), 128, 127},
        {"exponent length 0", nullptr, kExponent, 0, modulus_.data(), 128, 128},
        {"no exponent", nullptr, nullptr, 3, modulus_.data(), 128, 128},
        {"no modulus", nullptr, kExponent, 3, nullptr, 128, 128},
        {"even modulus", nullptr, kExponent, 3, evenModulus.data(), 128, 128},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that a change made by one case cannot show up in the
        // next.
        Bytes block = original;
        EXPECT_NE(rsaPublic(block.data(), c.exponent, c.exponentLength, c.modulus, c.modulusLength,
                            c.blockLength),
                  kRsaLength)
            << c.what;
        EXPECT_EQ(block, original) << c.what;
    }
    // The missing block stands apart from the table because there is no content to compare
    // afterwards.
    EXPECT_NE(rsaPublic(nullptr, kExponent, 3, modulus_.data(), 128, 128), kRsaLength);
}

// A value at or above the modulus is refused, not reduced: s + n would
// otherwise open like s. OpenSSL refuses it as well.
TEST_P(PublicKeys, BlockAtOrAboveTheModulusIsRefused) {
    // The sum s + n has to fit in 128 bytes to be passed at all, which takes a modulus with enough
    // space between it and 2^1024.
    const PkeyPtr key = KeyWithRoomAboveModulus();
    ASSERT_NE(key, nullptr);
    const Bytes modulus = Modulus(key.get());
    Bytes data;
    Bytes signature;
    Bytes shifted;
    // Not every signature leaves room for the sum: s must be below 2^1024 - n. New data gives a
    // new s, so the loop tries until one fits, 100 times at most.
    for (int round = 0; shifted.empty() && round < 100; ++round) {
        data = RandomBytes(30);
        signature = SignSha1(key.get(), data);
        shifted = PlusModulus(signature, modulus);
    }
    ASSERT_FALSE(shifted.empty());
    // The control: OpenSSL accepts the signature as it is, so the refusals that follow come from
    // the added modulus and not from a bad key or text.
    ASSERT_TRUE(test_support::OpenSslVerifiesSha1(key.get(), data, signature));
    EXPECT_FALSE(test_support::OpenSslVerifiesSha1(key.get(), data, shifted));

    // The modulus itself is the smallest value to be refused, and the shifted signature is one
    // that would open correctly if it were reduced first.
    for (const Bytes& tooLarge : {modulus, shifted}) {
        Bytes block = tooLarge;
        EXPECT_EQ(RawPublic(&block, modulus), CPUCARD_E_ARGUMENT);
        EXPECT_EQ(block, tooLarge) << "the block is left as it was";
    }
    // Takes the candidate alone, so the good and the shifted signature are checked with the same
    // key and text.
    const auto verify = [&](const Bytes& candidate) {
        return Api().verifyProc(0, CPUCARD_ALG_SHA1_RSA_VERIFY, modulus.data(), kRsaLength,
                                data.data(), static_cast<int>(data.size()), candidate.data(),
                                kRsaLength);
    };
    EXPECT_EQ(verify(signature), 0);
    // The same value gets another code here than from the raw operation: to a verifying function
    // it is a signature that does not fit, not a bad argument.
    EXPECT_EQ(verify(shifted), CPUCARD_E_SIGNATURE);
    const Bytes digest = Sha1(data);
    EXPECT_EQ(Api().verifyNoHash(0, modulus.data(), kRsaLength, digest.data(), 20, shifted.data(),
                                 kRsaLength),
              CPUCARD_E_SIGNATURE);
}

// A key of fewer than 1024 bits, padded to 128 bytes, is no key of the
// system: whatever was sealed to it no card could open.
TEST_P(PublicKeys, KeysShorterThan1024BitsAreRefused) {
    // 1000 bits are 125 bytes, so the padded modulus starts with three zero bytes. Its length
    // passes as 128, and only its value shows that the key is too short.
    const PkeyPtr shortKey(EVP_RSA_gen(1000));
    ASSERT_NE(shortKey, nullptr);
    const Bytes padded = Modulus(shortKey.get());
    ASSERT_EQ(padded.size(), 128u);

    // (Certificates with such keys: MalformedInput, KeysOtherThanRsa1024...)
    const Bytes data = RandomBytes(16);
    Bytes out(kRsaLength);
    int length = kRsaLength;
    EXPECT_EQ(
        Api().publicKeyEncrypt(0, padded.data(), kRsaLength, data.data(), 16, out.data(), &length),
        CPUCARD_E_KEY);
    // The number 2 is far below even this modulus, so the refusal must be due to the key and not
    // to the range of the block.
    Bytes block(kRsaLength, 0);
    block[kRsaLength - 1] = 2;
    EXPECT_EQ(RawPublic(&block, padded), CPUCARD_E_KEY);
    const Bytes shortSignature = SignSha1(shortKey.get(), data);
    // The signature has the 125 bytes of its key. It is set against the right end with three zero
    // bytes before it, which keeps its value as a big-endian number.
    Bytes signature(kRsaLength, 0);
    std::copy(shortSignature.begin(), shortSignature.end(),
              signature.end() - static_cast<long>(shortSignature.size()));
    EXPECT_EQ(Api().verifyProc(0, CPUCARD_ALG_SHA1_RSA_VERIFY, padded.data(), kRsaLength,
                               data.data(), 16, signature.data(), kRsaLength),
              CPUCARD_E_KEY);
}

// Runs the same four cases through both ways of verifying: verifyProc hashes the text itself,
// verifyNoHash is given the digest. The two must agree on each case.
TEST_P(PublicKeys, VerifiesSignaturesOfDataAndDigests) {
    const PkeyPtr otherKey = LoadPrivateKey("card400-key.pem");
    const Bytes otherModulus = Modulus(otherKey.get());
    // The empty text must verify too, although an empty vector may hand out a null pointer. A text
    // of 20 bytes is as long as a digest and must still be hashed.
    for (std::size_t size : {0u, 1u, 20u, 1000u}) {
        SCOPED_TRACE(size);
        const Bytes data = RandomBytes(size);
        const Bytes signature = SignSha1(key_.get(), data);
        const Bytes digest = Sha1(data);
        Bytes flipped = signature;
        // One bit in the middle of the signature is enough to spoil the block it opens to.
        flipped[100] ^= 0x01;
        Bytes otherData = data;
        // A zero byte at the end changes the digest, also for the empty text, which becomes a text
        // of one byte.
        otherData.push_back(0x00);
        // The references point to values of this round, which outlive the table.
        const struct {
            const Bytes& modulus;
            const Bytes& signed_;
            const Bytes& signature;
            int result;
        } cases[] = {
            {modulus_, data, signature, 0},
            {modulus_, data, flipped, CPUCARD_E_SIGNATURE},
            {modulus_, otherData, signature, CPUCARD_E_SIGNATURE},
            {otherModulus, data, signature, CPUCARD_E_SIGNATURE},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(Api().verifyProc(0, CPUCARD_ALG_SHA1_RSA_VERIFY, c.modulus.data(), kRsaLength,
                                       c.signed_.data(), static_cast<int>(c.signed_.size()),
                                       c.signature.data(), kRsaLength),
                      c.result);
            // Hashes the text of the case and not the one that was signed, so the changed text
            // fails here as well.
            const Bytes signedDigest = Sha1(c.signed_);
            EXPECT_EQ(Api().verifyNoHash(0, c.modulus.data(), kRsaLength, signedDigest.data(), 20,
                                         c.signature.data(), kRsaLength),
                      c.result);
        }
        EXPECT_EQ(Api().verifyNoHash(0, modulus_.data(), kRsaLength, digest.data(), 20,
                                     signature.data(), kRsaLength),
                  0);
    }
}

TEST_P(PublicKeys, VerifyingRefusesBadArguments) {
    const Bytes data = RandomBytes(10);
    const Bytes signature = SignSha1(key_.get(), data);
    const Bytes digest = Sha1(data);
    const unsigned char* m = modulus_.data();
    const unsigned char* d = data.data();
    const unsigned char* s = signature.data();
    const auto& verify = Api().verifyProc;
    // Nothing but the algorithm differs from the last check of this test, which gets as far as the
    // signature with 99. Each call below spoils one argument and keeps the others good, so the
    // code can be put down to that argument.
    EXPECT_EQ(verify(0, 98, m, 128, d, 10, s, 128), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(verify(0, 83, m, 128, d, 10, s, 128), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(verify(0, 99, m, 127, d, 10, s, 128), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(verify(0, 99, m, 128, d, 10, s, 127), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(verify(0, 99, nullptr, 128, d, 10, s, 128), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(verify(0, 99, m, 128, nullptr, 10, s, 128), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(verify(0, 99, m, 128, d, -1, s, 128), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(verify(0, 99, m, 128, d, 10, nullptr, 128), CPUCARD_E_ARGUMENT);
    // 19 bytes are one short of a SHA-1 digest.
    EXPECT_EQ(Api().verifyNoHash(0, m, 128, digest.data(), 19, s, 128), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().verifyNoHash(0, m, 128, nullptr, 20, s, 128), CPUCARD_E_ARGUMENT);
    // A "signature" at or above the modulus never verifies.
    EXPECT_EQ(verify(0, 99, m, 128, d, 10, m, 128), CPUCARD_E_SIGNATURE);
}

TEST_P(PublicKeys, EncryptionForAKeyOpensWithItsPrivateKey) {
    // From the shortest text to the longest: PKCS#1 v1.5 padding takes at least 11 bytes of a
    // block, which leaves 128 - 11 = 117.
    for (std::size_t size : {1u, 16u, 117u}) {
        const Bytes data = RandomBytes(size);
        Bytes first(kRsaLength);
        Bytes second(kRsaLength);
        int length = kRsaLength;
        ASSERT_EQ(Api().publicKeyEncrypt(0, modulus_.data(), kRsaLength, data.data(),
                                         static_cast<int>(size), first.data(), &length),
                  0);
        EXPECT_EQ(length, kRsaLength);
        EXPECT_EQ(PrivateDecrypt(key_.get(), first), data) << size;
        // The length variable is used again without being set: the first call left it at 128,
        // which is the room the second call needs.
        ASSERT_EQ(Api().publicKeyEncrypt(0, modulus_.data(), kRsaLength, data.data(),
                                         static_cast<int>(size), second.data(), &length),
                  0);
        EXPECT_NE(first, second) << "every block has fresh padding";
    }
}

TEST_P(PublicKeys, EncryptionRefusesWhatDoesNotFitABlock) {
    // One byte more than the 117 that fit.
    const Bytes data = RandomBytes(118);
    Bytes out(kRsaLength);
    int length = kRsaLength;
    const auto& encrypt = Api().publicKeyEncrypt;
    EXPECT_EQ(encrypt(0, modulus_.data(), 128, data.data(), 118, out.data(), &length),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(encrypt(0, modulus_.data(), 128, data.data(), 0, out.data(), &length),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(encrypt(0, modulus_.data(), 127, data.data(), 16, out.data(), &length),
              CPUCARD_E_ARGUMENT);
    // Set anew, since the calls above were given the same variable. 127 is one byte too few for
    // the output.
    length = kRsaLength - 1;
    EXPECT_EQ(encrypt(0, modulus_.data(), 128, data.data(), 16, out.data(), &length),
              CPUCARD_E_BUFFER);
}

// Without this line the suite has no parameters and none of the tests above would run.
INSTANTIATE_TEST_SUITE_P(Builds, PublicKeys, testing::ValuesIn(kBuilds), BuildParamName);

}  // namespace
}  // namespace clienttest
