// The provider's exports through the real pcscd and an emulated card, with
// OpenSSL as the judge of every signature and envelope.
#include <climits>
#include <functional>
#include <set>

#include "ProviderTestSupport.h"
#include "TKV.h"
#include "support/ElfSymbols.h"

namespace {

using provider_test::Base64;
using provider_test::Bytes;
using provider_test::BytesOf;
using provider_test::DecodeWithAlphabet;
using provider_test::Fixture;
using provider_test::Gbk;
using provider_test::kAlphabetOne;

constexpr char kPin[] = "12345678";
constexpr char kUntouched[] = "untouched";

TEST(ProviderExportTable, HoldsExactlyTheThirteenExports) {
    const std::set<std::string> expected = {
        "TKVInitCard",     "TKVCloseCard",      "TKVVerifyPassword", "TKVChangePwd",
        "TKVSignData",     "TKVVerifySignData", "TKVCLientSignData", "TKVClientVerify",
        "TKVSealEnvelope", "TKVOpenEnvelope",   "TKVGetUnitInfo",    "TKVGetICCode",
        "TKVGetKeyStateEX"};
    std::vector<std::string> exports;
    ASSERT_TRUE(test_support::ReadExportedSymbols(TKV_LIBRARY_PATH, &exports));
    EXPECT_EQ(std::set<std::string>(exports.begin(), exports.end()), expected);
}

TEST(SignatureAlphabets, ArePermutationsOfTheStandardSymbols) {
    const std::string sorted = [] {
        std::string s(provider_test::kStandard);
        std::sort(s.begin(), s.end());
        return s;
    }();
    for (const std::string_view alphabet : {kAlphabetOne, provider_test::kAlphabetTwo}) {
        std::string s(alphabet);
        std::sort(s.begin(), s.end());
        EXPECT_EQ(s, sorted);
        EXPECT_NE(alphabet, provider_test::kStandard);
    }
    EXPECT_NE(kAlphabetOne, provider_test::kAlphabetTwo);
}

class Provider : public provider_test::ProviderBench {
  protected:
    void TearDown() override {
        char ignored[TKV_ERR_TEXT_MAX];
        while (TKVCloseCard(ignored) == 0) {
        }
        CardExports::TearDown();
    }

    void OpenAndVerify() {
        ASSERT_EQ(TKVInitCard(errText), 0);
        ASSERT_EQ(TKVVerifyPassword(kPin, errText), 0);
    }

    // The signature text of TKVSignData, or the code.
    int Sign(const char* data, std::string* text) {
        char buffer[300] = {};
        unsigned length = sizeof buffer;
        const int rc = TKVSignData(data, buffer, &length, errText);
        text->assign(buffer, rc == 0 ? length : 0);
        return rc;
    }

    bool SignedByCard(const Bytes& data, const Bytes& signature) {
        return test::VerifiesWithCertificate(test::ReadFileBytes(Fixture("card300-sign.der")), data,
                                             signature.data(), signature.size());
    }

    void ExpectText(std::string_view utf8) { EXPECT_EQ(std::string(errText), Gbk(utf8)); }

    char errText[256] = {};
};

TEST_F(Provider, SignatureTextMapsBackToASignatureOpenSslAccepts) {
    OpenAndVerify();
    std::string text;
    ASSERT_EQ(Sign("declaration 2026", &text), 0);
    EXPECT_EQ(text.size(), 172u);
    const Bytes signature = DecodeWithAlphabet(kAlphabetOne, text);
    ASSERT_EQ(signature.size(), 128u);
    EXPECT_TRUE(SignedByCard(BytesOf("declaration 2026"), signature));
}

TEST_F(Provider, SuccessLeavesErrTextAsItWas) {
    std::strcpy(errText, kUntouched);
    OpenAndVerify();
    std::string text;
    ASSERT_EQ(Sign("x", &text), 0);
    EXPECT_STREQ(errText, kUntouched);
}

TEST_F(Provider, SigningNeedsAVerifiedPinThatCloseForgets) {
    ASSERT_EQ(TKVInitCard(errText), 0);
    std::string text;
    ClearHistory(0);
    EXPECT_EQ(Sign("data", &text), 54120);
    ExpectText("未验证密码!");
    EXPECT_TRUE(History(0).empty());

    ASSERT_EQ(TKVVerifyPassword(kPin, errText), 0);
    ASSERT_EQ(TKVCloseCard(errText), 0);
    ASSERT_EQ(TKVInitCard(errText), 0);
    EXPECT_EQ(Sign("data", &text), 54120);
}

TEST_F(Provider, StoredPinSurvivesInitCardAndPinChange) {
    OpenAndVerify();
    ASSERT_EQ(TKVInitCard(errText), 0);  // opened again: the PIN is kept
    std::string text;
    EXPECT_EQ(Sign("data", &text), 0);

    ASSERT_EQ(TKVChangePwd(kPin, "87654321", errText), 0);
    // Still the PIN verified last, which the card no longer takes.
    const int rc = Sign("data", &text);
    EXPECT_GE(rc, 51030);
    EXPECT_LE(rc, 51039);
    EXPECT_STREQ(errText, vkGetErrMsg(rc));
    EXPECT_EQ(TKVVerifyPassword("87654321", errText), 0);
    EXPECT_EQ(Sign("data", &text), 0);
}

TEST_F(Provider, PinsOfAnotherLengthAreRefusedBeforeTheCard) {
    ASSERT_EQ(TKVInitCard(errText), 0);
    ClearHistory(0);
    for (const char* pin : {static_cast<const char*>(nullptr), "", "1234567", "123456789"}) {
        std::memset(errText, 0x55, sizeof errText);
        EXPECT_EQ(TKVVerifyPassword(pin, errText), 54130);
        EXPECT_EQ(std::string(errText), Gbk("密码长度不正确"));
        EXPECT_EQ(std::strlen(errText), 14u);
        EXPECT_EQ(TKVChangePwd(pin, kPin, errText), 54130);
        EXPECT_EQ(TKVChangePwd(kPin, pin, errText), 54130);
    }
    EXPECT_TRUE(History(0).empty());
}

TEST_F(Provider, WrongPinGivesTheCardLibraryText) {
    ASSERT_EQ(TKVInitCard(errText), 0);
    const int rc = TKVVerifyPassword("00000000", errText);
    EXPECT_EQ(rc, 51032);
    EXPECT_STREQ(errText, vkGetErrMsg(51032));
}

TEST_F(Provider, VerifiesServerSignaturesAgainstTheConfiguredCertificate) {
    EVP_PKEY* serverKey = test::LoadPrivateKey(Fixture("server-key.pem"));
    ASSERT_NE(serverKey, nullptr);
    const Bytes signature = test::SignSha1(serverKey, BytesOf("text to check"));
    EVP_PKEY_free(serverKey);
    EXPECT_EQ(TKVVerifySignData("text to check", Base64(signature).c_str(), errText), 0);
    EXPECT_NE(TKVVerifySignData("text to check!", Base64(signature).c_str(), errText), 0);
    Bytes changed = signature;
    changed[60] ^= 0x01;
    EXPECT_NE(TKVVerifySignData("text to check", Base64(changed).c_str(), errText), 0);
    EXPECT_EQ(TKVVerifySignData("", Base64(signature).c_str(), errText), 54020);
    EXPECT_EQ(TKVVerifySignData("text", "", errText), 54020);
}

TEST_F(Provider, ClientAnswerNeedsAnOpenedCard) {
    ASSERT_EQ(vkOpenCpuCard(200, 1), 0);
    ASSERT_EQ(TKVVerifyPassword(kPin, errText), 0);
    char signature[300] = {};
    unsigned length = sizeof signature;
    char random[32] = {};
    EXPECT_EQ(
        TKVCLientSignData(Base64(BytesOf("nonce")).c_str(), signature, &length, random, errText),
        54060);
    ExpectText("未打开卡");
    EXPECT_EQ(TKVClientVerify("AAAA", "AAAA", nullptr, errText), 54060);
}

TEST_F(Provider, ClientAnswerSignsTheServerChallenge) {
    OpenAndVerify();
    const Bytes challenge = BytesOf("server-nonce");
    char signature[300] = {};
    unsigned length = sizeof signature;
    char random[32];
    std::memset(random, 0x55, sizeof random);
    ASSERT_EQ(TKVCLientSignData(Base64(challenge).c_str(), signature, &length, random, errText), 0);
    EXPECT_EQ(length, 172u);
    EXPECT_TRUE(
        SignedByCard(challenge, DecodeWithAlphabet(kAlphabetOne, std::string(signature, length))));
    EXPECT_EQ(std::strlen(random), 16u);
    EXPECT_EQ(provider_test::FromBase64(random).size(), 10u);
}

TEST_F(Provider, ServerAnswerIsCheckedWithTheServerCertificate) {
    ASSERT_EQ(TKVInitCard(errText), 0);
    EVP_PKEY* serverKey = test::LoadPrivateKey(Fixture("server-key.pem"));
    ASSERT_NE(serverKey, nullptr);
    const Bytes data = BytesOf("client random and more");
    const Bytes signature = test::SignSha1(serverKey, data);
    EVP_PKEY_free(serverKey);
    Bytes changed = signature;
    changed[5] ^= 0x80;
    const std::string dataPem = Base64(data);
    EXPECT_EQ(TKVClientVerify(dataPem.c_str(), Base64(signature).c_str(), nullptr, errText), 0);
    EXPECT_EQ(TKVClientVerify(dataPem.c_str(), Base64(signature).c_str(), "", errText), 0);
    EXPECT_EQ(TKVClientVerify(dataPem.c_str(), Base64(signature).c_str(), "server1s.cer", errText),
              0);
    EXPECT_NE(TKVClientVerify(dataPem.c_str(), Base64(changed).c_str(), nullptr, errText), 0);
    EXPECT_EQ(TKVClientVerify(dataPem.c_str(), Base64(signature).c_str(), "absent.cer", errText),
              54050);
    ExpectText("打开证书失败");
    EXPECT_EQ(
        TKVClientVerify(dataPem.c_str(), Base64(signature).c_str(), "/no/such/server.cer", errText),
        54050);
    const std::string longName(512, 'a');
    EXPECT_EQ(
        TKVClientVerify(dataPem.c_str(), Base64(signature).c_str(), longName.c_str(), errText),
        54020);
}

TEST_F(Provider, EnvelopeOpensWithOpenSslAndOnTheCard) {
    OpenAndVerify();
    const std::string data = "envelope content " + std::string(100, 'z');
    std::string pem(1000, '\0');
    unsigned pemLength = static_cast<unsigned>(pem.size());
    ASSERT_EQ(TKVSealEnvelope(data.c_str(), pem.data(), &pemLength, errText), 0);
    EXPECT_EQ(std::strlen(pem.c_str()), pemLength);
    pem.resize(pemLength);

    const Bytes envelope = provider_test::FromBase64(pem);
    ASSERT_GT(envelope.size(), 128u);
    EVP_PKEY* key = test::LoadPrivateKey(Fixture("card300-key.pem"));
    ASSERT_NE(key, nullptr);
    const Bytes sessionKey =
        test::RsaPkcs1(key, Bytes(envelope.begin(), envelope.begin() + 128), false);
    EVP_PKEY_free(key);
    ASSERT_EQ(sessionKey.size(), 16u);
    const Bytes plain =
        test::Aes128Cbc(sessionKey, Bytes(envelope.begin() + 128, envelope.end()), false);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + static_cast<long>(data.size())), BytesOf(data));

    std::string opened(1000, '\0');
    unsigned openedLength = static_cast<unsigned>(opened.size());
    ASSERT_EQ(TKVOpenEnvelope(pem.c_str(), opened.data(), &openedLength, errText), 0);
    EXPECT_EQ(opened.substr(0, openedLength), data);
}

TEST_F(Provider, EnvelopeTextMustFitWithItsTerminator) {
    ASSERT_EQ(TKVInitCard(errText), 0);
    char pem[400];
    unsigned pemLength = sizeof pem;
    ASSERT_EQ(TKVSealEnvelope("abc", pem, &pemLength, errText), 0);
    const unsigned exact = pemLength;
    std::memset(pem, 0x55, sizeof pem);
    pemLength = exact;
    EXPECT_EQ(TKVSealEnvelope("abc", pem, &pemLength, errText), 54010);
    ExpectText("内存分配太小!");
    EXPECT_EQ(pem[0], 0x55);
    pemLength = exact + 1;
    EXPECT_EQ(TKVSealEnvelope("abc", pem, &pemLength, errText), 0);
    EXPECT_EQ(pemLength, exact);
}

TEST_F(Provider, UnitInfoFieldsComeFromTheCardRecord) {
    ASSERT_EQ(TKVInitCard(errText), 0);
    const struct {
        unsigned index;
        const char* utf8;
    } cases[] = {
        {1, "5E1103000000000000A1"},
        {2, "张伟"},
        {3, "北京维斯卡科技有限公司"},
        {4, "110"},
        {5, "91110108MA01C3XK2P"},
        {6, "860300000001"},
        {7, "身份证"},
        {8, "110105198503120011"},
        {9, "1100851203"},
        {10, "北京海淀受理点"},
        {11, "财务部"},
        {12, "20250101000000"},
        {13, "20451231235959"},
    };
    for (const auto& c : cases) {
        char value[100];
        std::memset(value, 0x55, sizeof value);
        ASSERT_EQ(TKVGetUnitInfo(value, sizeof value, c.index, errText), 0) << c.index;
        EXPECT_EQ(std::string(value), Gbk(c.utf8)) << c.index;
    }
    char icCode[13];
    ASSERT_EQ(TKVGetICCode(icCode, errText), 0);
    EXPECT_STREQ(icCode, "860300000001");
}

TEST_F(Provider, UnitInfoRefusesWhatItCannotDeliver) {
    ASSERT_EQ(TKVInitCard(errText), 0);
    char value[100];
    for (const unsigned index : {0u, 14u, UINT_MAX}) {
        EXPECT_EQ(TKVGetUnitInfo(value, sizeof value, index, errText), 54020) << index;
        ExpectText("参数错误!");
    }
    // A field longer than the buffer can hold with its terminator: nothing written.
    std::memset(value, 0x55, sizeof value);
    EXPECT_EQ(TKVGetUnitInfo(value, 12, 6, errText), 54010);
    EXPECT_EQ(value[0], 0x55);
    EXPECT_EQ(TKVGetUnitInfo(value, 13, 6, errText), 0);
    EXPECT_STREQ(value, "860300000001");
}

TEST_F(Provider, KeyStateIsNotSupported) {
    int keyState = 77;
    EXPECT_EQ(TKVGetKeyStateEX(&keyState, errText), 54090);
    ExpectText("不支持该功能!");
    EXPECT_EQ(keyState, 77);
}

// Null pointers, empty texts and zero capacities: a code, under the sanitizers.
TEST_F(Provider, BadArgumentsGiveTheirCodes) {
    OpenAndVerify();
    char buffer[300];
    unsigned zero = 0;
    unsigned capacity = sizeof buffer;
    const struct {
        const char* name;
        std::function<int(char*)> call;
        int code;
    } cases[] = {
        {"sign null data", [&](char* e) { return TKVSignData(nullptr, buffer, &capacity, e); },
         54020},
        {"sign null out", [&](char* e) { return TKVSignData("d", nullptr, &capacity, e); }, 54020},
        {"sign null length", [&](char* e) { return TKVSignData("d", buffer, nullptr, e); }, 54020},
        {"sign zero capacity", [&](char* e) { return TKVSignData("d", buffer, &zero, e); }, 54020},
        {"verify null", [&](char* e) { return TKVVerifySignData(nullptr, nullptr, e); }, 54020},
        {"client null random",
         [&](char* e) { return TKVCLientSignData(nullptr, buffer, &capacity, buffer, e); }, 54020},
        {"client empty random",
         [&](char* e) { return TKVCLientSignData("", buffer, &capacity, buffer, e); }, 54020},
        {"client null pem out",
         [&](char* e) { return TKVCLientSignData("AAAA", buffer, &capacity, nullptr, e); }, 54020},
        {"client zero capacity",
         [&](char* e) { return TKVCLientSignData("AAAA", buffer, &zero, buffer, e); }, 54020},
        {"server null", [&](char* e) { return TKVClientVerify(nullptr, "AAAA", nullptr, e); },
         54020},
        {"seal null data", [&](char* e) { return TKVSealEnvelope(nullptr, buffer, &capacity, e); },
         54020},
        {"seal empty data", [&](char* e) { return TKVSealEnvelope("", buffer, &capacity, e); },
         54020},
        {"seal zero capacity", [&](char* e) { return TKVSealEnvelope("d", buffer, &zero, e); },
         54020},
        {"seal null out", [&](char* e) { return TKVSealEnvelope("d", nullptr, &capacity, e); },
         54020},
        {"open null", [&](char* e) { return TKVOpenEnvelope(nullptr, buffer, &capacity, e); },
         54020},
        {"open zero capacity", [&](char* e) { return TKVOpenEnvelope("AAAA", buffer, &zero, e); },
         54020},
        {"open null length", [&](char* e) { return TKVOpenEnvelope("AAAA", buffer, nullptr, e); },
         54020},
        {"unit null", [&](char* e) { return TKVGetUnitInfo(nullptr, 10, 1, e); }, 54020},
        {"unit zero size", [&](char* e) { return TKVGetUnitInfo(buffer, 0, 1, e); }, 54020},
        {"unit negative size", [&](char* e) { return TKVGetUnitInfo(buffer, -1, 1, e); }, 54020},
        {"ic code null", [&](char* e) { return TKVGetICCode(nullptr, e); }, 54020},
        {"key state null", [&](char* e) { return TKVGetKeyStateEX(nullptr, e); }, 54090},
    };
    for (const auto& c : cases) {
        capacity = sizeof buffer;
        EXPECT_EQ(c.call(errText), c.code) << c.name;
        EXPECT_EQ(c.call(nullptr), c.code) << c.name << " without errText";
    }
}

}  // namespace
