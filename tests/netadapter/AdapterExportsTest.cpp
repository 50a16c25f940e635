// The adapter's exports from C and C++ over the real bench, and a managed
// caller (C# under mono, P/Invoke) running the whole flow.
#include <malloc.h>
#include <sys/wait.h>

#include <set>

#include "ProviderTestSupport.h"
#include "TKVC.h"
#include "support/ElfSymbols.h"

extern "C" int CallUnitInfoFromC(unsigned index, char** value, char** errText);
extern "C" int CallKeyStateFromC(int* keyState, char** errText);

namespace {

using provider_test::Base64;
using provider_test::Bytes;
using provider_test::BytesOf;
using provider_test::Gbk;

constexpr std::size_t kErrorBlock = 100;

// True when the block holds `text` and zeros up to `size`.
bool HoldsThenZeros(const char* block, const std::string& text, std::size_t size) {
    if (block == nullptr || std::string(block, text.size()) != text) return false;
    for (std::size_t i = text.size(); i < size; ++i) {
        if (block[i] != '\0') return false;
    }
    return true;
}

TEST(AdapterExportTable, HoldsExactlyTheThirteenNetExports) {
    const std::set<std::string> expected = {
        "TKVInitCardNet",     "TKVCloseCardNet",      "TKVVerifyPasswordNet", "TKVChangePwdNet",
        "TKVSignDataNet",     "TKVVerifySignDataNet", "TKVCLientSignDataNet", "TKVClientVerifyNet",
        "TKVSealEnvelopeNet", "TKVOpenEnvelopeNet",   "TKVGetUnitInfoNet",    "TKVGetICCodeNet",
        "TKVGetKeyStateEXNet"};
    std::vector<std::string> exports;
    ASSERT_TRUE(test_support::ReadExportedSymbols(TKVC_LIBRARY_PATH, &exports));
    EXPECT_EQ(std::set<std::string>(exports.begin(), exports.end()), expected);
}

class Adapter : public provider_test::ProviderBench {
  protected:
    void TearDown() override {
        while (TKVCloseCardNet(&errText) == 0) {
        }
        CardExports::TearDown();
    }
    void OpenAndVerify() {
        ASSERT_EQ(TKVInitCardNet(&errText), 0);
        ASSERT_EQ(TKVVerifyPasswordNet("12345678", &errText), 0);
    }

    char* const kUnwritten = reinterpret_cast<char*>(0x1);
    char* errText = kUnwritten;
};

TEST_F(Adapter, SuccessWritesNoErrorBlock) {
    ASSERT_EQ(TKVInitCardNet(&errText), 0);
    EXPECT_EQ(errText, kUnwritten);
}

TEST_F(Adapter, FailureHandsOutAZeroFilledErrorBlock) {
    char* value = kUnwritten;
    EXPECT_EQ(CallUnitInfoFromC(14, &value, &errText), 54020);
    EXPECT_EQ(value, kUnwritten);
    ASSERT_NE(errText, kUnwritten);
    EXPECT_GE(malloc_usable_size(errText), kErrorBlock);
    EXPECT_TRUE(HoldsThenZeros(errText, Gbk("参数错误!"), kErrorBlock));

    int keyState = 5;
    errText = kUnwritten;
    EXPECT_EQ(CallKeyStateFromC(&keyState, &errText), 54090);
    EXPECT_TRUE(HoldsThenZeros(errText, Gbk("不支持该功能!"), kErrorBlock));
    EXPECT_EQ(keyState, 5);
}

TEST_F(Adapter, SignatureBlockHoldsTheTextThenZeros) {
    OpenAndVerify();
    char* signature = kUnwritten;
    unsigned length = 0;
    ASSERT_EQ(TKVSignDataNet("declaration", &signature, &length, &errText), 0);
    EXPECT_EQ(length, 172u);
    EXPECT_EQ(errText, kUnwritten);
    EXPECT_GE(malloc_usable_size(signature), 300u);
    for (std::size_t i = 172; i < 300; ++i) ASSERT_EQ(signature[i], '\0') << i;
    const Bytes raw = provider_test::DecodeWithAlphabet(provider_test::kAlphabetOne,
                                                        std::string(signature, length));
    EXPECT_TRUE(
        test::VerifiesWithCertificate(test::ReadFileBytes(test::Fixture("card300-sign.der")),
                                      BytesOf("declaration"), raw.data(), raw.size()));
}

TEST_F(Adapter, ClientAnswerHandsOutSignatureAndRandom) {
    OpenAndVerify();
    char* signature = kUnwritten;
    char* random = kUnwritten;
    unsigned length = 0;
    ASSERT_EQ(TKVCLientSignDataNet(Base64(BytesOf("nonce")).c_str(), &signature, &length, &random,
                                   &errText),
              0);
    EXPECT_EQ(length, 172u);
    EXPECT_EQ(std::strlen(random), 16u);
    EXPECT_GE(malloc_usable_size(random), 50u);
}

TEST_F(Adapter, EnvelopeRoundTripAndZeroCapacity) {
    OpenAndVerify();
    char* pem = kUnwritten;
    unsigned capacity = 0;
    EXPECT_EQ(TKVSealEnvelopeNet("secret text", &pem, &capacity, &errText), 54020);
    EXPECT_EQ(pem, kUnwritten);
    EXPECT_TRUE(HoldsThenZeros(errText, Gbk("参数错误!"), kErrorBlock));

    capacity = 1000;
    ASSERT_EQ(TKVSealEnvelopeNet("secret text", &pem, &capacity, &errText), 0);
    EXPECT_EQ(std::strlen(pem), capacity);
    char* plain = kUnwritten;
    unsigned plainCapacity = 500;
    ASSERT_EQ(TKVOpenEnvelopeNet(pem, &plain, &plainCapacity, &errText), 0);
    EXPECT_EQ(std::string(plain, plainCapacity), "secret text");
}

TEST_F(Adapter, UnitInfoAndIcCodeBlocks) {
    ASSERT_EQ(TKVInitCardNet(&errText), 0);
    char* value = kUnwritten;
    ASSERT_EQ(TKVGetUnitInfoNet(2, &value, &errText), 0);
    EXPECT_TRUE(HoldsThenZeros(value, Gbk("张伟"), 500));
    char* icCode = kUnwritten;
    ASSERT_EQ(TKVGetICCodeNet(&icCode, &errText), 0);
    EXPECT_TRUE(HoldsThenZeros(icCode, "860300000001", 14));
}

TEST_F(Adapter, NullOutputPointersAreNotWritten) {
    EXPECT_EQ(TKVGetUnitInfoNet(14, nullptr, nullptr), 54020);
    EXPECT_EQ(TKVSealEnvelopeNet("x", nullptr, nullptr, nullptr), 54020);
    EXPECT_EQ(TKVOpenEnvelopeNet(nullptr, nullptr, nullptr, nullptr), 54020);
    EXPECT_EQ(TKVSignDataNet(nullptr, nullptr, nullptr, nullptr), 54020);
}

#ifdef TKVC_MANAGED_CALLER
// The C# program calls the adapter through P/Invoke, reads the blocks as
// GBK text and checks every step; it exits with 0 when all went well.
TEST_F(Adapter, ManagedCallerRunsTheWholeFlow) {
    EVP_PKEY* serverKey = test::LoadPrivateKey(test::Fixture("server-key.pem"));
    ASSERT_NE(serverKey, nullptr);
    const Bytes signedData = BytesOf("server checks this");
    const Bytes serverSignature = test::SignSha1(serverKey, signedData);
    EVP_PKEY_free(serverKey);
    const std::string command = "LD_LIBRARY_PATH=" + std::string(TKVC_LIBRARY_DIR) +
                                " MONO_ENV_OPTIONS= mono " TKVC_MANAGED_CALLER " " +
                                Base64(signedData) + " " + Base64(serverSignature);
    const std::string output = test::RunCommand(command + "; echo exit=$?");
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("unit 2: 张伟"), std::string::npos) << output;
}
#endif

}  // namespace
