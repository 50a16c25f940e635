// SPDX-License-Identifier: Apache-2.0
// The adapter's exports from C and C++ over the real bench, and a managed
// caller (C# under mono, P/Invoke) running the whole flow.
#include <malloc.h>
#include <sys/wait.h>

#include <set>

#include "ProviderTestSupport.h"
#include "TKVC.h"
#include "support/ElfSymbols.h"

// Calls the adapter's exports and checks what they write through their output pointers as well as
// what they return. On failure a call hands out only an error block, on success only its result
// blocks, and Slot tells an untouched pointer from one that was written. The Adapter fixture adds
// the bench and closes the card after each test. Signing and envelope tests first go through
// OpenAndVerify, since they need an open card and a verified password. The last test, built only
// when a managed caller is configured, repeats the flow from another process.
extern "C" int CallUnitInfoFromC(unsigned index, char** value, char** errText);
extern "C" int CallKeyStateFromC(int* keyState, char** errText);

namespace {

using provider_test::Base64;
using provider_test::Bytes;
using provider_test::BytesOf;
using provider_test::Gbk;

// The least size expected of an error block, and the length up to which it must be zero behind its
// text.
constexpr std::size_t kErrorBlock = 100;
// Differs from null on purpose, so that a null stored by the adapter counts as written. It is only
// compared, never read through or freed.
char* const kUnwritten = reinterpret_cast<char*>(0x1);

// Where the adapter writes a block pointer. The adapter never releases what
// it hands out; the test, as the caller that owns the block, does.
class Slot {
  public:
    Slot() = default;
    ~Slot() { Release(); }
    // Two slots holding the same block would free it twice.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // The address to pass, after releasing the block received before.
    char** Fresh() {
        // Resets the slot to the marker before its address goes out, so Unwritten always speaks of
        // the latest call. A block needed later must be used before the next Fresh.
        Release();
        return &block_;
    }
    char* get() const { return block_; }
    // Lets a slot be passed where a char pointer is expected, as in std::strlen(random). Use it
    // only after a call that wrote the block, because the marker is no readable address.
    operator char*() const { return block_; }
    bool Unwritten() const { return block_ == kUnwritten; }

  private:
    void Release() {
        // The marker never came from malloc and must not reach free. A null may, as free ignores
        // it.
        if (block_ != kUnwritten) std::free(block_);
        // Without this the destructor would free the block a second time.
        block_ = kUnwritten;
    }
    char* block_ = kUnwritten;
};

// True when the block holds `text` and zeros up to `size`.
bool HoldsThenZeros(const char* block, const std::string& text, std::size_t size) {
    // The null check has to come first, because the string is built by reading from the block. The
    // size passed in must not exceed the block's real size, since every byte up to it is read.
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
        // Closes until the adapter refuses, so that no open card is carried into the next test.
        // Fresh frees the error block of the round before.
        while (TKVCloseCardNet(errText.Fresh()) == 0) {
        }
        // This override replaces the inherited tear-down, so that one has to be called explicitly,
        // after the card is closed.
        CardExports::TearDown();
    }
    void OpenAndVerify() {
        ASSERT_EQ(TKVInitCardNet(errText.Fresh()), 0);
        ASSERT_EQ(TKVVerifyPasswordNet("12345678", errText.Fresh()), 0);
    }

    // Shared by all calls of a test; each Fresh discards the message of the call before.
    Slot errText;
};

TEST_F(Adapter, SuccessWritesNoErrorBlock) {
    ASSERT_EQ(TKVInitCardNet(errText.Fresh()), 0);
    EXPECT_TRUE(errText.Unwritten());
}

TEST_F(Adapter, FailureHandsOutAZeroFilledErrorBlock) {
    Slot value;
    // No card has been opened in this test, so the refusal of index 14 doesn't depend on one.
    EXPECT_EQ(CallUnitInfoFromC(14, value.Fresh(), errText.Fresh()), 54020);
    EXPECT_TRUE(value.Unwritten());
    // Must stop the test on failure, because the next line would hand the marker to
    // malloc_usable_size.
    ASSERT_FALSE(errText.Unwritten());
    // The allocator may round a request up, so only a lower bound can be checked.
    EXPECT_GE(malloc_usable_size(errText.get()), kErrorBlock);
    EXPECT_TRUE(HoldsThenZeros(errText.get(), Gbk("参数错误!"), kErrorBlock));

    // Any value other than the adapter's own would do; it must still be there after the refused
    // call.
    int keyState = 5;
    EXPECT_EQ(CallKeyStateFromC(&keyState, errText.Fresh()), 54090);
    EXPECT_TRUE(HoldsThenZeros(errText.get(), Gbk("不支持该功能!"), kErrorBlock));
    EXPECT_EQ(keyState, 5);
}

TEST_F(Adapter, SignatureBlockHoldsTheTextThenZeros) {
    OpenAndVerify();
    Slot signature;
    unsigned length = 0;
    ASSERT_EQ(TKVSignDataNet("declaration", signature.Fresh(), &length, errText.Fresh()), 0);
    // At four characters for every three bytes, a signature of 128 bytes takes 43 groups, hence
    // 172.
    EXPECT_EQ(length, 172u);
    EXPECT_TRUE(errText.Unwritten());
    EXPECT_GE(malloc_usable_size(signature), 300u);
    // The 128 bytes behind the text must all be zero, which also terminates it as a C string.
    for (std::size_t i = 172; i < 300; ++i) ASSERT_EQ(signature[i], '\0') << i;
    const Bytes raw = provider_test::DecodeWithAlphabet(provider_test::kAlphabetOne,
                                                        std::string(signature, length));
    // A right length alone proves little, so the decoded signature is verified against the
    // certificate for the very text that was signed.
    EXPECT_TRUE(
        test::VerifiesWithCertificate(test::ReadFileBytes(test::Fixture("card300-sign.der")),
                                      BytesOf("declaration"), raw.data(), raw.size()));
}

TEST_F(Adapter, ClientAnswerHandsOutSignatureAndRandom) {
    OpenAndVerify();
    Slot signature;
    Slot random;
    unsigned length = 0;
    // The temporary Base64 string lives until the whole call expression ends, so its c_str stays
    // valid during the call.
    ASSERT_EQ(TKVCLientSignDataNet(Base64(BytesOf("nonce")).c_str(), signature.Fresh(), &length,
                                   random.Fresh(), errText.Fresh()),
              0);
    EXPECT_EQ(length, 172u);
    EXPECT_EQ(std::strlen(random), 16u);
    EXPECT_GE(malloc_usable_size(random), 50u);
}

TEST_F(Adapter, EnvelopeRoundTripAndZeroCapacity) {
    OpenAndVerify();
    Slot pem;
    unsigned capacity = 0;
    EXPECT_EQ(TKVSealEnvelopeNet("secret text", pem.Fresh(), &capacity, errText.Fresh()), 54020);
    EXPECT_TRUE(pem.Unwritten());
    EXPECT_TRUE(HoldsThenZeros(errText.get(), Gbk("参数错误!"), kErrorBlock));

    // Capacity goes in and length comes out: 1000 is offered, and afterwards the variable must
    // equal the length of the text.
    capacity = 1000;
    ASSERT_EQ(TKVSealEnvelopeNet("secret text", pem.Fresh(), &capacity, errText.Fresh()), 0);
    EXPECT_EQ(std::strlen(pem), capacity);
    Slot plain;
    unsigned plainCapacity = 500;
    ASSERT_EQ(TKVOpenEnvelopeNet(pem, plain.Fresh(), &plainCapacity, errText.Fresh()), 0);
    // Built from the returned length, so a wrong length fails just as wrong text does.
    EXPECT_EQ(std::string(plain, plainCapacity), "secret text");
}

TEST_F(Adapter, UnitInfoAndIcCodeBlocks) {
    ASSERT_EQ(TKVInitCardNet(errText.Fresh()), 0);
    Slot value;
    ASSERT_EQ(TKVGetUnitInfoNet(2, value.Fresh(), errText.Fresh()), 0);
    // The two characters take four bytes in GBK, so bytes 4 to 499 must be zero.
    EXPECT_TRUE(HoldsThenZeros(value, Gbk("张伟"), 500));
    Slot icCode;
    ASSERT_EQ(TKVGetICCodeNet(icCode.Fresh(), errText.Fresh()), 0);
    // Twelve digits fill bytes 0 to 11; bytes 12 and 13 must be zero.
    EXPECT_TRUE(HoldsThenZeros(icCode, "860300000001", 14));
}

// A null output pointer is skipped: the call still answers, and the outputs
// given beside it are written as usual (on failure only the error slot, on
// success only the result slots).
TEST_F(Adapter, NullOutputPointersAreNotWritten) {
    EXPECT_EQ(TKVSealEnvelopeNet("x", nullptr, nullptr, nullptr), 54020);
    EXPECT_EQ(TKVOpenEnvelopeNet(nullptr, nullptr, nullptr, nullptr), 54020);
    EXPECT_EQ(TKVSignDataNet(nullptr, nullptr, nullptr, nullptr), 54020);
    Slot value;
    EXPECT_EQ(TKVGetUnitInfoNet(14, value.Fresh(), nullptr), 54020);
    EXPECT_TRUE(value.Unwritten());
    EXPECT_EQ(TKVGetUnitInfoNet(14, nullptr, errText.Fresh()), 54020);
    EXPECT_TRUE(HoldsThenZeros(errText, Gbk("参数错误!"), kErrorBlock));

    OpenAndVerify();
    unsigned length = 0;
    EXPECT_EQ(TKVSignDataNet("declaration", nullptr, &length, errText.Fresh()), 0);
    EXPECT_EQ(length, 172u);
    EXPECT_TRUE(errText.Unwritten());
    Slot signature;
    EXPECT_EQ(TKVSignDataNet("declaration", signature.Fresh(), nullptr, nullptr), 0);
    // No length was asked for here, so the terminator is the only way to find the end of the text.
    EXPECT_EQ(std::strlen(signature), 172u);
    Slot random;
    // Still holds 172 from the first signing. Without the reset, the check below would pass even
    // if nothing were written.
    length = 0;
    EXPECT_EQ(TKVCLientSignDataNet(Base64(BytesOf("nonce")).c_str(), nullptr, &length,
                                   random.Fresh(), errText.Fresh()),
              0);
    EXPECT_EQ(length, 172u);
    EXPECT_EQ(std::strlen(random), 16u);
    EXPECT_TRUE(errText.Unwritten());
}

#ifdef TKVC_MANAGED_CALLER
// The C# program calls the adapter through P/Invoke, reads the blocks as
// GBK text and checks every step; it exits with 0 when all went well.
TEST_F(Adapter, ManagedCallerRunsTheWholeFlow) {
    EVP_PKEY* serverKey = test::LoadPrivateKey(test::Fixture("server-key.pem"));
    ASSERT_NE(serverKey, nullptr);
    const Bytes signedData = BytesOf("server checks this");
    // Signed here with the server's private key, so the managed program gets data and a matching
    // signature to check.
    const Bytes serverSignature = test::SignSha1(serverKey, signedData);
    EVP_PKEY_free(serverKey);
    const std::string command = "LD_LIBRARY_PATH=" + std::string(TKVC_LIBRARY_DIR) +
                                " MONO_ENV_OPTIONS= mono " TKVC_MANAGED_CALLER " " +
                                Base64(signedData) + " " + Base64(serverSignature);
    // The shell prints the program's exit status into the captured output, where the next check
    // looks for it.
    const std::string output = test::RunCommand(command + "; echo exit=$?");
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("unit 2: 张伟"), std::string::npos) << output;
}
#endif

}  // namespace
