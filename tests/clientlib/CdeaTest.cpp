// SPDX-License-Identifier: Apache-2.0
// The CDEA cipher: AES-128-CBC with a zero IV and no padding, checked
// against OpenSSL's EVP on the same key and bytes.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "EachBuild.h"
#include "FixtureFiles.h"

namespace clienttest {
namespace {

// Checks each build's encrypt and decrypt functions against OpenSSL as the reference, over a range
// of sizes, in place, and with arguments that must be refused. The reference runs in either
// direction and returns an empty result if any OpenSSL step fails. Run calls the library the same
// way and also checks the reported length, so the tests only compare byte vectors. Keys and data
// are random for each case.
Bytes ReferenceAes128Cbc(const Bytes& key, const Bytes& input, bool encrypt) {
    static const unsigned char kZeroIv[16] = {};
    Bytes out(input.size());
    int written = 0;
    int finalWritten = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const bool ok =
        EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), kZeroIv, encrypt) == 1 &&
        EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
        EVP_CipherUpdate(context, out.data(), &written, input.data(),
                         static_cast<int>(input.size())) == 1 &&
        EVP_CipherFinal_ex(context, out.data() + written, &finalWritten) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) out.clear();
    return out;
}

class Cdea : public EachBuild {
  protected:
    // The result bytes, or empty on failure (with the result code reported).
    Bytes Run(decltype(&SoftWare_CDEA_Encrypt) cipher, const Bytes& key, const Bytes& input) {
        Bytes out(input.size());
        int length = static_cast<int>(out.size());
        const int rc =
            cipher(key.data(), input.data(), static_cast<int>(input.size()), out.data(), &length);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(length, static_cast<int>(input.size()));
        return rc == 0 ? out : Bytes();
    }
};

TEST_P(Cdea, AgreesWithAes128CbcAndRoundTrips) {
    // From a single block up to 8 MiB. The comparisons use EXPECT_TRUE, as EXPECT_EQ would try to
    // print the vectors on a mismatch.
    for (std::size_t size : {16u, 32u, 48u, 160u, 4096u, 8u << 20}) {
        SCOPED_TRACE(size);
        const Bytes key = RandomBytes(16);
        const Bytes plain = RandomBytes(size);
        const Bytes cipher = Run(Api().cdeaEncrypt, key, plain);
        EXPECT_TRUE(cipher == ReferenceAes128Cbc(key, plain, true));
        EXPECT_TRUE(Run(Api().cdeaDecrypt, key, cipher) == plain);
        // Without padding any whole number of blocks can be decrypted, so random bytes test
        // decryption apart from the library's own encryption.
        const Bytes randomCipher = RandomBytes(size);
        EXPECT_TRUE(Run(Api().cdeaDecrypt, key, randomCipher) ==
                    ReferenceAes128Cbc(key, randomCipher, false));
    }
}

TEST_P(Cdea, WorksInPlace) {
    const Bytes key = RandomBytes(16);
    const Bytes plain = RandomBytes(256);
    Bytes buffer = plain;
    int length = static_cast<int>(buffer.size());
    // Input and output are the same buffer, and CBC decryption needs each ciphertext block after
    // its place has been overwritten, so the library must keep a copy.
    ASSERT_EQ(Api().cdeaEncrypt(key.data(), buffer.data(), length, buffer.data(), &length), 0);
    EXPECT_EQ(buffer, ReferenceAes128Cbc(key, plain, true));
    ASSERT_EQ(Api().cdeaDecrypt(key.data(), buffer.data(), length, buffer.data(), &length), 0);
    EXPECT_EQ(buffer, plain);
}

TEST_P(Cdea, RefusesLengthsThatAreNotWholeBlocksAndSmallBuffers) {
    const Bytes key = RandomBytes(16);
    const Bytes input = RandomBytes(64);
    for (auto cipher : {Api().cdeaEncrypt, Api().cdeaDecrypt}) {
        // Zero, negative and broken block counts. The output has room for all 64 bytes, so only
        // the input length can be the cause.
        for (int inputLength : {0, -16, 1, 15, 17, 31, 63}) {
            // The 0xAA fill shows any byte written despite the refusal.
            Bytes out(64, 0xAA);
            int length = 64;
            EXPECT_EQ(cipher(key.data(), input.data(), inputLength, out.data(), &length),
                      CPUCARD_E_ARGUMENT)
                << inputLength;
            EXPECT_EQ(length, 0) << "no output after a failure";
            EXPECT_EQ(out, Bytes(64, 0xAA));
        }
        Bytes out(64, 0xAA);
        // One byte short of the 64 the result needs.
        int length = 63;
        EXPECT_EQ(cipher(key.data(), input.data(), 64, out.data(), &length), CPUCARD_E_BUFFER);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(out, Bytes(64, 0xAA));
        // Set again before each call, since a failure sets it to 0 and the small buffer would then
        // hide the null pointer being tested.
        length = 64;
        EXPECT_NE(cipher(nullptr, input.data(), 64, out.data(), &length), 0);
        length = 64;
        EXPECT_NE(cipher(key.data(), nullptr, 64, out.data(), &length), 0);
        length = 64;
        EXPECT_NE(cipher(key.data(), input.data(), 64, nullptr, &length), 0);
        EXPECT_NE(cipher(key.data(), input.data(), 64, out.data(), nullptr), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Cdea, testing::ValuesIn(kBuilds), BuildParamName);

}  // namespace
}  // namespace clienttest
