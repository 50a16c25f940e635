// SPDX-License-Identifier: Apache-2.0
// Signing and private-key operations: what the card answers must be what
// OpenSSL makes of the same key, in the byte order of the family.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

#include "CardSteps.h"
#include "TestCardProfile.h"
#include "platform/HexText.h"
#include "support/OpenSslHandles.h"

namespace emu {
namespace {

using namespace emu::test;

using test_support::MdCtxPtr;
using test_support::PkeyCtxPtr;

PkeyCtxPtr ContextFor(EVP_PKEY* key) {
    return PkeyCtxPtr(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
}

std::vector<uint8_t> Sha1(const std::string& message) {
    std::vector<uint8_t> digest(20);
    unsigned int length = 0;
    EXPECT_EQ(
        EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_sha1(), nullptr), 1);
    return digest;
}

// The signature checked the way a relying party would: SHA-1 over the
// message, PKCS#1 v1.5, the public key.
bool SignatureVerifies(const std::string& message, const std::vector<uint8_t>& signature) {
    MdCtxPtr context(EVP_MD_CTX_new());
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, TestKey()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const uint8_t*>(message.data()), message.size()) == 1;
}

std::vector<uint8_t> PublicEncrypt(const std::vector<uint8_t>& data, int padding) {
    PkeyCtxPtr context = ContextFor(TestKey());
    std::vector<uint8_t> out(128);
    size_t length = out.size();
    EXPECT_EQ(EVP_PKEY_encrypt_init(context.get()), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(context.get(), padding), 1);
    EXPECT_EQ(EVP_PKEY_encrypt(context.get(), out.data(), &length, data.data(), data.size()), 1);
    EXPECT_EQ(length, 128u);
    return out;
}

std::vector<uint8_t> Reverse(std::vector<uint8_t> bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

std::vector<uint8_t> Pattern(size_t length, uint8_t first) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(first + 3 * i);
    return bytes;
}

// An answer split into data and status word.
struct Answer {
    std::vector<uint8_t> data;
    std::string sw;
};

Answer Send(CardEmulator& card, const std::string& header, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes = Bytes(Exchange(card, header + platform::ToHex(data)));
    Answer answer;
    answer.sw = platform::ToHex(bytes.data() + bytes.size() - 2, 2);
    answer.data.assign(bytes.begin(), bytes.end() - 2);
    return answer;
}

// How a family sends RSA values: the command headers and the byte order.
struct KeyDialect {
    const char* sign;
    const char* privateKey;  // the operation the host uses (key selector 2)
    bool reversed;
};

KeyDialect DialectOf(CardFamily family) {
    if (family == CardFamily::Generic) return {"80C2001114", "80C8002180", false};
    return {"80F2830014", "80F8840080", true};
}

class CardKey : public testing::TestWithParam<CardFamily> {
  protected:
    std::unique_ptr<CardEmulator> Card() const {
        auto card = profile_.MakeCard();
        EXPECT_NE(card, nullptr);
        return card;
    }
    std::string BuiltInPin() const {
        return VerifyCommand(LayoutOf(GetParam()).builtInReference, HexOf(kTestBuiltInPin));
    }
    std::string UserPin(const std::string& pin = "1234567") const {
        return VerifyCommand(LayoutOf(GetParam()).userReference, HexOf(pin));
    }
    std::vector<uint8_t> InOrder(const std::vector<uint8_t>& bigEndian) const {
        return dialect_.reversed ? Reverse(bigEndian) : bigEndian;
    }
    Answer Sign(CardEmulator& card, const std::string& message) const {
        return Send(card, dialect_.sign, InOrder(Sha1(message)));
    }

    KeyDialect dialect_ = DialectOf(GetParam());
    TestCardProfile profile_{GetParam()};
};

TEST_P(CardKey, SignsTheDigestInTheFamilysByteOrder) {
    auto card = Card();
    ASSERT_EQ(Exchange(*card, UserPin()), "9000");
    for (const std::string message : {"abc", "a message of the holder", ""}) {
        const Answer answer = Sign(*card, message);
        ASSERT_EQ(answer.sw, "9000") << message;
        ASSERT_EQ(answer.data.size(), 128u) << message;
        EXPECT_TRUE(SignatureVerifies(message, InOrder(answer.data))) << message;
        // The byte order is part of the answer: the other order does not verify.
        EXPECT_FALSE(SignatureVerifies(message, Reverse(InOrder(answer.data)))) << message;
    }
}

TEST_P(CardKey, SignsOnlyWhileTheUserPinIsVerified) {
    auto card = Card();
    EXPECT_EQ(Sign(*card, "abc").sw, "6982") << "not verified";
    ASSERT_EQ(Exchange(*card, BuiltInPin()), "9000");
    EXPECT_EQ(Sign(*card, "abc").sw, "6982") << "the built-in PIN is not enough";
    ASSERT_EQ(Exchange(*card, UserPin()), "9000");
    EXPECT_EQ(Sign(*card, "abc").sw, "9000");
    EXPECT_EQ(Sign(*card, "abc").sw, "9000") << "stays verified";
    card->Reset();
    EXPECT_EQ(Sign(*card, "abc").sw, "6982") << "after a reset";
    ASSERT_EQ(Exchange(*card, UserPin()), "9000");
    ASSERT_EQ(Exchange(*card, UserPin("7654321")), "63C2");
    EXPECT_EQ(Sign(*card, "abc").sw, "6982") << "after a wrong PIN";
}

TEST_P(CardKey, RefusesASignCommandOfTheWrongShape) {
    auto card = Card();
    ASSERT_EQ(Exchange(*card, UserPin()), "9000");
    std::string header = dialect_.sign;
    EXPECT_EQ(Send(*card, header.substr(0, 8) + "13", Pattern(19, 1)).sw, "6700");
    EXPECT_EQ(Send(*card, header.substr(0, 4) + "0101" + "14", Pattern(20, 1)).sw, "6A86");
}

// The host's private-key operation inverts an OpenSSL PKCS#1 v1.5
// encryption: the 300 family hands back the whole block (the host strips the
// padding), the generic card the data.
TEST_P(CardKey, PrivateKeyOperationInvertsAPublicKeyEncryption) {
    auto card = Card();
    const std::vector<uint8_t> secret = Pattern(24, 0x11);
    const std::vector<uint8_t> encrypted = PublicEncrypt(secret, RSA_PKCS1_PADDING);
    EXPECT_EQ(Send(*card, dialect_.privateKey, InOrder(encrypted)).sw, "6982")
        << "needs the built-in PIN";
    ASSERT_EQ(Exchange(*card, BuiltInPin()), "9000");
    const Answer answer = Send(*card, dialect_.privateKey, InOrder(encrypted));
    ASSERT_EQ(answer.sw, "9000");
    if (!dialect_.reversed) {
        EXPECT_EQ(answer.data, secret);
        return;
    }
    const std::vector<uint8_t> block = Reverse(answer.data);
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x02);
    const auto separator = std::find(block.begin() + 2, block.end(), 0x00);
    ASSERT_NE(separator, block.end());
    EXPECT_EQ(std::vector<uint8_t>(separator + 1, block.end()), secret);
}

TEST_P(CardKey, RefusesBlocksTheKeyCannotTake) {
    auto card = Card();
    ASSERT_EQ(Exchange(*card, BuiltInPin()), "9000");
    const std::vector<uint8_t> aboveModulus(128, 0xFF);
    EXPECT_EQ(Send(*card, dialect_.privateKey, aboveModulus).sw, "6A80");
    const std::string header = dialect_.privateKey;
    EXPECT_EQ(Send(*card, header.substr(0, 8) + "7F", Pattern(127, 1)).sw, "6700");
}

TEST_P(CardKey, NeedsAKeyInTheProfile) {
    TestCardProfile keyless(GetParam(), {.withKey = false});
    auto card = keyless.MakeCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(Exchange(*card, BuiltInPin()), "9000");
    ASSERT_EQ(Exchange(*card, UserPin()), "9000");
    EXPECT_EQ(Sign(*card, "abc").sw, "6A88");
    EXPECT_EQ(Send(*card, dialect_.privateKey, Pattern(128, 0)).sw, "6A88");
}

// Each family answers only its own key commands.
TEST_P(CardKey, LeavesTheOtherFamilysCommandsUnknown) {
    auto card = Card();
    ASSERT_EQ(Exchange(*card, BuiltInPin()), "9000");
    ASSERT_EQ(Exchange(*card, UserPin()), "9000");
    const KeyDialect other =
        DialectOf(dialect_.reversed ? CardFamily::Generic : CardFamily::Cos300);
    EXPECT_EQ(Send(*card, other.sign, Pattern(20, 1)).sw, "6D00");
    EXPECT_EQ(Send(*card, other.privateKey, Pattern(128, 0)).sw, "6D00");
}

INSTANTIATE_TEST_SUITE_P(Families, CardKey, testing::ValuesIn(AllFamilies()),
                         [](const auto& family) { return FamilyTestName(family.param); });

TEST(ReversedPrivateKeyOperation, AnswersBothKeySelectorsWithTheRawBlock) {
    TestCardProfile profile(CardFamily::Cos300);
    auto card = profile.MakeCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(Exchange(*card, VerifyCommand(0x8A, HexOf(kTestBuiltInPin))), "9000");
    // A raw block (no padding at all) comes back as it was.
    std::vector<uint8_t> block = Pattern(128, 0x20);
    block[0] = 0x00;
    const std::vector<uint8_t> encrypted = PublicEncrypt(block, RSA_NO_PADDING);
    for (const char* header : {"80F8830080", "80F8840080"}) {
        const Answer answer = Send(*card, header, Reverse(encrypted));
        EXPECT_EQ(answer.sw, "9000") << header;
        EXPECT_EQ(Reverse(answer.data), block) << header;
    }
    EXPECT_EQ(Send(*card, "80F8850080", Reverse(encrypted)).sw, "6A86");
}

struct DecipherCase {
    const char* what;
    const char* header;
    size_t dataLength;
    size_t expectedLength;
};

TEST(GenericDecipher, RemovesThePaddingAndCutsTheShortForm) {
    TestCardProfile profile(CardFamily::Generic);
    auto card = profile.MakeCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(Exchange(*card, VerifyCommand(0x04, HexOf(kTestBuiltInPin))), "9000");
    const DecipherCase cases[] = {
        {"whole data", "80C8002180", 24, 24},
        {"the longest data", "80C8002180", 117, 117},
        {"one byte", "80C8002180", 1, 1},
        {"short form, 24 bytes", "80CE601180", 24, 16},
        {"short form, 16 bytes", "80CE601180", 16, 16},
        {"short form, 10 bytes", "80CE601180", 10, 10},
    };
    for (const DecipherCase& c : cases) {
        const std::vector<uint8_t> secret = Pattern(c.dataLength, 0x41);
        const Answer answer = Send(*card, c.header, PublicEncrypt(secret, RSA_PKCS1_PADDING));
        EXPECT_EQ(answer.sw, "9000") << c.what;
        EXPECT_EQ(answer.data,
                  std::vector<uint8_t>(secret.begin(),
                                       secret.begin() + static_cast<long>(c.expectedLength)))
            << c.what;
    }
}

// Blocks that decipher to something other than 00 02, 8 or more non-zero
// bytes, 00, data.
TEST(GenericDecipher, RefusesBadPaddingWithWrongData) {
    TestCardProfile profile(CardFamily::Generic);
    auto card = profile.MakeCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(Exchange(*card, VerifyCommand(0x04, HexOf(kTestBuiltInPin))), "9000");
    const auto block = [](uint8_t type, size_t paddingLength) {
        std::vector<uint8_t> bytes = {0x00, type};
        bytes.insert(bytes.end(), paddingLength, 0xA5);
        bytes.push_back(0x00);
        bytes.resize(128, 0x42);
        return bytes;
    };
    std::vector<uint8_t> noSeparator = block(0x02, 126);
    const struct {
        const char* what;
        std::vector<uint8_t> plain;
    } cases[] = {
        {"block type 1", block(0x01, 8)},
        {"block type 0", block(0x00, 8)},
        {"7 padding bytes", block(0x02, 7)},
        {"no separator", noSeparator},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.plain.size(), 128u) << c.what;
        const std::vector<uint8_t> encrypted = PublicEncrypt(c.plain, RSA_NO_PADDING);
        EXPECT_EQ(Send(*card, "80C8002180", encrypted).sw, "6A80") << c.what;
        EXPECT_EQ(Send(*card, "80CE601180", encrypted).sw, "6A80") << c.what;
    }
    EXPECT_EQ(Send(*card, "80C8002180", PublicEncrypt(block(0x02, 8), RSA_NO_PADDING)).sw, "9000")
        << "8 padding bytes are enough";
}

}  // namespace
}  // namespace emu
