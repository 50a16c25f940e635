// SPDX-License-Identifier: Apache-2.0
// PEM blocks: plain base64 without line breaks, checked with the standard's
// test vectors and OpenSSL's encoder.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "EachBuild.h"
#include "FixtureFiles.h"

namespace clienttest {
namespace {

// Runs encodePem and decodePem of each build through two wrappers that own the output buffer, pass
// its capacity and trim the result to the length reported back. On failure the wrappers return the
// untrimmed buffer, one byte longer than the capacity, so the status in rc tells whether the
// result is usable. The tests cover fixed vectors, agreement with OpenSSL, exact buffer sizes,
// malformed text and missing arguments.
class PemBlocks : public EachBuild {
  protected:
    std::string Encode(const Bytes& data, int capacity, int* rc) {
        std::string text(static_cast<std::size_t>(capacity) + 1, '\x7E');
        int length = capacity;
        *rc = Api().encodePem(data.data(), static_cast<int>(data.size()), text.data(), &length);
        if (*rc != 0) return text;
        // The terminator is expected only if the text leaves room for it; 172 characters in a
        // capacity of 172 end without one.
        if (length < capacity) {
            EXPECT_EQ(text[static_cast<std::size_t>(length)], '\0');
        }
        return text.substr(0, static_cast<std::size_t>(length));
    }

    Bytes Decode(const std::string& text, int capacity, int* rc) {
        Bytes bytes(static_cast<std::size_t>(capacity) + 1, 0xAA);
        int length = capacity;
        *rc = Api().decodePem(text.data(), static_cast<int>(text.size()), bytes.data(), &length);
        // The untrimmed buffer cannot equal the expected data in the round trips: with a capacity
        // of 512 it has 513 bytes, far more than any input there.
        if (*rc != 0) return bytes;
        bytes.resize(static_cast<std::size_t>(length));
        return bytes;
    }
};

TEST_P(PemBlocks, EncodesAndDecodesTheStandardVectors) {
    const struct {
        const char* data;
        const char* text;
    } vectors[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        // strlen leaves the terminating NUL out of the data, so "f" is encoded as one byte.
        const Bytes data(v.data, v.data + std::strlen(v.data));
        int rc = -1;
        EXPECT_EQ(Encode(data, 512, &rc), v.text);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Decode(v.text, 512, &rc), data);
        EXPECT_EQ(rc, 0);
    }
}

TEST_P(PemBlocks, AgreesWithOpenSslAndRoundTrips) {
    // Steps of 7 move the size through all three remainders modulo 3, so texts with no, one and
    // two padding characters occur. The largest size, 295, gives 396 characters and fits the
    // capacity of 512.
    for (std::size_t size = 1; size <= 300; size += 7) {
        const Bytes data = RandomBytes(size);
        // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
        // writes: 8 bytes make 3 groups, 12 characters and a buffer of 13. The returned count
        // excludes the NUL, so the resize removes it.
        std::string reference(4 * ((size + 2) / 3) + 1, '\0');
        reference.resize(static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()), data.data(),
                            static_cast<int>(size))));
        int rc = -1;
        const std::string text = Encode(data, 512, &rc);
        EXPECT_EQ(text, reference) << size;
        EXPECT_EQ(Decode(text, 512, &rc), data) << size;
    }
}

TEST_P(PemBlocks, OutputFillsTheBufferExactlyOrNotAtAll) {
    // 128 bytes are 42 full groups and 2 bytes over, so 43 groups and one padding character.
    const Bytes data = RandomBytes(128);  // a signature: 172 characters
    int rc = -1;
    EXPECT_EQ(Encode(data, 172, &rc).size(), 172u);
    EXPECT_EQ(rc, 0);
    Encode(data, 171, &rc);
    EXPECT_EQ(rc, CPUCARD_E_BUFFER);
    const std::string text = Encode(data, 512, &rc);
    // The 172 characters would hold 129 bytes without padding. Decoding into 128 works only if the
    // padding is taken off before the capacity is compared.
    EXPECT_EQ(Decode(text, 128, &rc), data);
    Decode(text, 127, &rc);
    EXPECT_EQ(rc, CPUCARD_E_BUFFER);
}

TEST_P(PemBlocks, RefusesTextThatIsNotBase64) {
    // The cases cover incomplete groups, data behind padding, too much padding, line breaks and
    // spaces, and characters outside the alphabet, including the URL variant's "-". The last one
    // is four bytes above 0x7F, so its length is valid and only the characters are wrong.
    for (const char* text : {"Zg=", "Zg=a", "Z===", "====", "Zm9v\n", "Zm9v Zm9v", "Zm*v",
                             "Zg==Zg==", "Zm9-", "\xC4\xE3\xBA\xC3"}) {
        int rc = -1;
        Decode(text, 512, &rc);
        EXPECT_EQ(rc, CPUCARD_E_PEM) << text;
    }
}

TEST_P(PemBlocks, RefusesMissingArguments) {
    const Bytes data = RandomBytes(3);
    char text[16];
    unsigned char bytes[16];
    int length = 16;
    int zero = 0;
    EXPECT_EQ(Api().encodePem(nullptr, 3, text, &length), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().encodePem(data.data(), 0, text, &length), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().encodePem(data.data(), 3, nullptr, &length), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().encodePem(data.data(), 3, text, nullptr), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().encodePem(data.data(), 3, text, &zero), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().decodePem(nullptr, 4, bytes, &length), CPUCARD_E_ARGUMENT);
    // The text is valid here and in the calls below, so the refusal comes from the zero length,
    // the null output or the zero capacity.
    EXPECT_EQ(Api().decodePem("Zm9v", 0, bytes, &length), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().decodePem("Zm9v", 4, nullptr, &length), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().decodePem("Zm9v", 4, bytes, &zero), CPUCARD_E_ARGUMENT);
}

INSTANTIATE_TEST_SUITE_P(Builds, PemBlocks, testing::ValuesIn(kBuilds), BuildParamName);

}  // namespace
}  // namespace clienttest
