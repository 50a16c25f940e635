// SPDX-License-Identifier: Apache-2.0
// The secure module without cards: its export table, every export with no
// card open, and the binding and open-code rules against stub card client
// builds that answer as the test says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MirexSecure.h"
#include "ModuleTestSupport.h"
#include "cpucard_client.h"

namespace mirextest {
namespace {

// Runs the module's exports against stub card clients, so that every port code and client failure
// can be produced at will. A test chooses a system directory holding the stub builds, scripts the
// stub through environment variables, calls InitCpuCard, which loads a build and opens a port, and
// then compares return codes and the last message. The module keeps its binding, card state, PIN
// and message between calls, so tests must close the card and clear the variables; the fixture's
// TearDown does both. Several failures share a return code, which is why the message is checked as
// well.
const std::string kStubDir = MIREX_STUB_DIR;

// The call is a plain function pointer. A lambda converts to it only without captures, so the
// buffers it uses have to be at namespace scope.
struct NoCardCase {
    const char* name;
    int (*call)();
    int result;
};

// Shared output space. Calls with several outputs use separate parts of it: IdentifyFirstStep
// takes three pieces of 512 bytes at offsets 0, 512 and 1024.
char g_text[4096];
unsigned g_length = sizeof g_text;
const unsigned char kSomeBytes[16] = {0x30};

// The calls have arguments that pass the export's own checks, so that the missing card is what
// stops them. The two Identify steps report it as 230, the others as 10.
const NoCardCase kNoCardCases[] = {
    {"VerifyPwd", [] { return VerifyPwd("12345678"); }, 10},
    {"ChangePwd", [] { return ChangePwd("12345678", "87654321"); }, 10},
    {"GetUserCertID", [] { return GetUserCertID(g_text, sizeof g_text); }, 10},
    {"GetCardUserInfo",
     [] { return GetCardUserInfo(kSomeBytes, sizeof kSomeBytes, g_text, sizeof g_text); }, 10},
    {"GetUserSignCert",
     [] { return GetUserSignCert(reinterpret_cast<unsigned char*>(g_text), &g_length); }, 10},
    {"GetCertPubKey",
     [] { return GetCertPubKey(kSomeBytes, reinterpret_cast<unsigned char*>(g_text), &g_length); },
     10},
    {"SignData", [] { return SignData("a||b", g_text, 1024, g_text + 1024, 512); }, 10},
    {"VerifyData", [] { return VerifyData("text", "AAAA", "", nullptr); }, 10},
    {"IdentifyFirstStep",
     [] { return IdentifyFirstStep("AAAA", g_text, 512, g_text + 512, 512, g_text + 1024, 512); },
     230},
    {"IdentifyThirdStep", [] { return IdentifyThirdStep("AAAA", "AAAA", nullptr); }, 230},
};

// Leaves a message other than the no-card one, so that the next export has
// to write its own.
void WriteAnotherMessage() {
    // The check for empty text comes before the check for an open card, so this message can be
    // produced with no card.
    ASSERT_EQ(SignData("", g_text, 10, g_text + 10, 10), 10);
    ASSERT_EQ(LastMessage(), Gbk("申报数据为空值"));
}

TEST(MirexNoCard, EveryExportThatNeedsTheCardSaysNoCardIsOpen) {
    // Closing with nothing open succeeds, so this is a harmless way to start from a known state.
    ASSERT_EQ(CloseCpuCard(), 0);
    for (const NoCardCase& test : kNoCardCases) {
        SCOPED_TRACE(test.name);
        // Without this, a case could pass on the message left by the one before it.
        WriteAnotherMessage();
        EXPECT_EQ(test.call(), test.result);
        EXPECT_EQ(LastMessage(), Gbk("未打开卡"));
    }
}

TEST(MirexNoCard, ArgumentChecksAndTheExportsWithoutCard) {
    EXPECT_EQ(GetErrMsg(nullptr), 10);
    EXPECT_EQ(DataArrange(0, 0, 0, 0), 0);
    // The arguments have no influence: negative, large and zero values all give 0.
    EXPECT_EQ(DataArrange(-1, 7, 1 << 30, 99), 0);
    EXPECT_EQ(CloseCpuCard(), 0);
    EXPECT_EQ(SignData("", g_text, 10, g_text + 10, 10), 10);
    EXPECT_EQ(LastMessage(), Gbk("申报数据为空值"));
    // Bad arguments and a missing card both return 10, so the code alone does not tell which check
    // answered.
    EXPECT_EQ(SignData("abc", g_text, 0, g_text + 10, 10), 10);
    EXPECT_EQ(SignData(nullptr, g_text, 10, g_text + 10, 10), 10);
    EXPECT_EQ(GetCardUserInfo(nullptr, 5, g_text, 10), 10);
    EXPECT_EQ(GetCardUserInfo(kSomeBytes, 0, g_text, 10), 10);
    EXPECT_EQ(GetUserSignCert(nullptr, &g_length), 10);
    EXPECT_EQ(GetCertPubKey(kSomeBytes, nullptr, &g_length), 10);
    EXPECT_EQ(VerifyData("text", nullptr, "", nullptr), 10);
}

class MirexBinding : public testing::Test {
  protected:
    // The directories are made once and shared by the suite. One holds a complete stub, the other
    // a stub that lacks an entry point.
    static void SetUpTestSuite() {
        plain_ = MakeSystemDirectory(
            "stub",
            {{ClientFile("cpucard_client"), kStubDir + "/plain/" + ClientFile("cpucard_client")}});
        missing_ = MakeSystemDirectory("stub-missing",
                                       {{ClientFile("cpucard_client"),
                                         kStubDir + "/missing/" + ClientFile("cpucard_client")}});
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(plain_);
        std::filesystem::remove_all(missing_);
    }
    void TearDown() override {
        // Cleared before closing, or a scripted close failure would also hit this cleanup. The
        // other variables go afterwards, and the next test starts with no card and an unscripted
        // stub.
        unsetenv("MIREX_STUB_CLOSE_CODE");
        CloseCpuCard();
        unsetenv("MIREX_STUB_OPEN_CODES");
        for (const char* name :
             {"MIREX_STUB_PEM_LENGTH", "MIREX_STUB_ANY_PIN", "MIREX_STUB_FAILING_ITEM",
              "MIREX_STUB_CARD_INFO_FAILS", "MIREX_STUB_CERT_STATUS"}) {
            unsetenv(name);
        }
    }
    // Opens on port 1 and verifies the PIN, which the module stores and signing later needs. A
    // failed ASSERT here leaves only this helper; the calling test goes on.
    void OpenStubCard() {
        UseSystemDirectory(plain_);
        setenv("MIREX_STUB_OPEN_CODES", "0", 1);
        ASSERT_EQ(InitCpuCard(), 0);
        ASSERT_EQ(VerifyPwd("12345678"), 0);
    }

    static std::string plain_;
    static std::string missing_;
};
std::string MirexBinding::plain_;
std::string MirexBinding::missing_;

// What InitCpuCard must return and say for one open code.
struct OpenCodeCase {
    int code;  // of port 2; port 1 has no card
    int result;
    const char* message;
};

TEST_F(MirexBinding, OpenCodesOfTheSecondPortNameItInTheMessage) {
    UseSystemDirectory(plain_);
    const OpenCodeCase cases[] = {
        {1, 50, "端口2-没有插入IC卡"},
        {2, 60, "端口2打开失败"},
        {3, 70, "端口2无效"},
        {4, 80, "端口2-初始化库错"},
        {5, 100, "端口2-其它,如读卡器复位错或卡片复位错"},
        {6, 100, "初始化端口2失败"},
        {-1, 100, "初始化端口2失败"},
    };
    for (const OpenCodeCase& test : cases) {
        SCOPED_TRACE(test.code);
        // One code for each port, in order. "1,2" means no card at port 1 and a failed open at
        // port 2, which gives 60 and the message for port 2. Codes outside 1 to 5 share result 100
        // with code 5 but have a general message.
        const std::string codes = "1," + std::to_string(test.code);
        setenv("MIREX_STUB_OPEN_CODES", codes.c_str(), 1);
        EXPECT_EQ(InitCpuCard(), test.result);
        EXPECT_EQ(LastMessage(), Gbk(test.message));
        // A failed init must leave no client loaded and no card taken for open.
        EXPECT_TRUE(LoadedClientBuilds().empty());
        EXPECT_EQ(VerifyPwd("12345678"), 10);
    }
}

TEST_F(MirexBinding, FirstPortsMessageNamesPortOne) {
    UseSystemDirectory(plain_);
    // Port 1 fails with 4 and port 2 then opens. The result is 0, yet the message from port 1
    // stays, so a message by itself does not mean that the last call failed.
    setenv("MIREX_STUB_OPEN_CODES", "4,0", 1);
    EXPECT_EQ(InitCpuCard(), 0);
    EXPECT_EQ(LastMessage(), Gbk("端口1-初始化库错"));
}

TEST_F(MirexBinding, SecondInitOpensNothingAndCloseUnloads) {
    UseSystemDirectory(plain_);
    setenv("MIREX_STUB_OPEN_CODES", "0", 1);
    ASSERT_EQ(InitCpuCard(), 0);
    // Taken as a baseline: the second init must succeed without raising it.
    const int opened = StubOpenCalls(plain_);
    EXPECT_EQ(LoadedClientBuilds(), std::vector<std::string>{ClientFile("cpucard_client")});
    EXPECT_EQ(InitCpuCard(), 0);
    EXPECT_EQ(StubOpenCalls(plain_), opened);
    EXPECT_EQ(CloseCpuCard(), 0);
    // A repeated close has nothing to do and still succeeds.
    EXPECT_EQ(CloseCpuCard(), 0);
    EXPECT_EQ(VerifyPwd("12345678"), 10);
    EXPECT_EQ(LastMessage(), Gbk("未打开卡"));
}

TEST_F(MirexBinding, BuildLackingOneEntryPointIsNoUsableBuild) {
    UseSystemDirectory(missing_);
    // Both ports would open if asked, so 30 can only come from the build being refused.
    setenv("MIREX_STUB_OPEN_CODES", "0,0", 1);
    ASSERT_EQ(GetErrMsg(g_text), 0);
    const std::string before = LastMessage();
    EXPECT_EQ(InitCpuCard(), 30);
    // This failure writes no message, so callers have to go by the return code.
    EXPECT_EQ(LastMessage(), before);
    EXPECT_TRUE(LoadedClientBuilds().empty());
}

TEST_F(MirexBinding, NoBuildAtAllIsNoUsableBuild) {
    // A directory without any client gives the same code as one with an incomplete client.
    UseSystemDirectory(MakeSystemDirectory("empty", {}));
    EXPECT_EQ(InitCpuCard(), 30);
    EXPECT_TRUE(LoadedClientBuilds().empty());
}

// A build 1 that cannot identify (no CpuCard_IdentifyCard1) fails port 1;
// port 2 then falls back to the base direct build on port 1.
TEST_F(MirexBinding, SecondPortFallsBackToTheBaseBuildOnPortOne) {
    const std::string stub = kStubDir + "/plain/" + ClientFile("cpucard_client");
    // The same stub under both file names, so both builds exist but neither can identify.
    const std::string folder = MakeSystemDirectory(
        "stub-build1",
        {{ClientFile("cpucard_client"), stub}, {ClientFile("cpucard_client1"), stub}});
    UseSystemDirectory(folder);
    // Port 1 fails to open and port 2 would succeed. Result 60 with a message naming port 1 shows
    // that the fallback asked port 1.
    setenv("MIREX_STUB_OPEN_CODES", "2,0", 1);
    EXPECT_EQ(InitCpuCard(), 60);
    EXPECT_EQ(LastMessage(), Gbk("端口1打开失败"));
    // The codes swapped: port 1 now opens, and the failing code for port 2 does no harm.
    setenv("MIREX_STUB_OPEN_CODES", "0,2", 1);
    EXPECT_EQ(InitCpuCard(), 0);
    // Closing unloads the build; Windows keeps a loaded DLL from being removed.
    EXPECT_EQ(CloseCpuCard(), 0);
    std::filesystem::remove_all(folder);
}

// When the card client cannot close the card, the build is unloaded all the
// same, and the module must not take the card for open afterwards.
TEST_F(MirexBinding, FailedCloseLeavesNoCardOpen) {
    UseSystemDirectory(plain_);
    setenv("MIREX_STUB_OPEN_CODES", "0", 1);
    ASSERT_EQ(InitCpuCard(), 0);
    setenv("MIREX_STUB_CLOSE_CODE", "1009", 1);
    // The client's own code is handed to the caller unchanged.
    EXPECT_EQ(CloseCpuCard(), 1009);
    EXPECT_TRUE(LoadedClientBuilds().empty());
    EXPECT_EQ(VerifyPwd("12345678"), 10);
    EXPECT_EQ(LastMessage(), Gbk("未打开卡"));
    unsetenv("MIREX_STUB_CLOSE_CODE");
    EXPECT_EQ(InitCpuCard(), 0);
    // The card was opened twice in this test. A count of 1 shows that the second open came from a
    // freshly loaded build whose counter had started again.
    EXPECT_EQ(StubOpenCalls(plain_), 1);
}

// Each segment's signature passes through a 200-byte work text.
TEST_F(MirexBinding, SegmentSignatureTextOver199CharactersDoesNotFit) {
    UseSystemDirectory(plain_);
    setenv("MIREX_STUB_OPEN_CODES", "0", 1);
    ASSERT_EQ(InitCpuCard(), 0);
    ASSERT_EQ(VerifyPwd("12345678"), 0);
    char signatures[1024];
    char id[16];
    // 199 characters and the terminating NUL fill the 200 bytes exactly. Two segments then give
    // 199 + 2 + 199 = 400 characters, well within the caller's buffer.
    setenv("MIREX_STUB_PEM_LENGTH", "199", 1);
    EXPECT_EQ(SignData("a||b", signatures, sizeof signatures, id, sizeof id), 0);
    EXPECT_EQ(std::string(signatures), std::string(199, 'A') + "||" + std::string(199, 'A'));
    setenv("MIREX_STUB_PEM_LENGTH", "200", 1);
    EXPECT_EQ(SignData("a||b", signatures, sizeof signatures, id, sizeof id), 110);
    // A text without "||" has the whole buffer.
    EXPECT_EQ(SignData("a", signatures, sizeof signatures, id, sizeof id), 0);
    EXPECT_EQ(std::string(signatures), std::string(200, 'A'));
}

// The stored PIN holds whatever length the card took, and signing needs 8.
TEST_F(MirexBinding, LongPinNeverOverflowsTheStoredPin) {
    UseSystemDirectory(plain_);
    setenv("MIREX_STUB_OPEN_CODES", "0", 1);
    // The stub now accepts any PIN, so the odd lengths get as far as being stored.
    setenv("MIREX_STUB_ANY_PIN", "1", 1);
    ASSERT_EQ(InitCpuCard(), 0);
    char signatures[512];
    char id[16];
    for (const std::size_t length : {12u, 250u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(VerifyPwd(std::string(length, '7').c_str()), 0);
        // Verifying succeeded, but signing refuses a stored PIN that is not 8 characters long.
        EXPECT_EQ(SignData("a", signatures, sizeof signatures, id, sizeof id), 10);
        EXPECT_EQ(LastMessage(), Gbk("密码长度不对"));
    }
    // Longer than any card takes: wrong without asking the card, and the
    // PIN stored before stays.
    EXPECT_EQ(VerifyPwd("12345678"), 0);
    // The stub would have accepted this one too, so result 200 can only come from the module's own
    // length check.
    EXPECT_EQ(VerifyPwd(std::string(4000, '7').c_str()), 200);
    EXPECT_EQ(LastMessage(), Gbk("密码校验失败"));
    // Signing works only if the 8-character PIN from before the refused call is still stored.
    EXPECT_EQ(SignData("a", signatures, sizeof signatures, id, sizeof id), 0);
    unsetenv("MIREX_STUB_ANY_PIN");
}

// One certificate item and the message its failure must give.
struct FieldFailure {
    int item;
    const char* message;
};

// Each holder field that cannot be read ends GetCardUserInfo with its own
// message, and the caller's text stays as it was.
TEST_F(MirexBinding, EachHolderFieldFailureHasItsMessage) {
    OpenStubCard();
    const unsigned char cert[4] = {0x30, 0x02, 0x05, 0x00};
    char text[512];
    ASSERT_EQ(GetCardUserInfo(cert, sizeof cert, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), "v1||v27||v54||v69||v53||v70||v52||v72||v71||v57");
    const FieldFailure failures[] = {
        {CPUCARD_ITEM_NUMBER, "从证书中取证书号失败"},
        {CPUCARD_ITEM_HOLDER_NAME, "从证书中获得申请者名称失败"},
        {CPUCARD_ITEM_ID_TYPE, "从证书中获得证件类别失败"},
        {CPUCARD_ITEM_ID_NUMBER, "从证书中获得证件号码失败"},
        {CPUCARD_ITEM_INSURANCE_NUMBER, "从证书中获得社会保险号失败"},
        {CPUCARD_ITEM_CARD_NUMBER, "从证书中获得IC卡号失败"},
        {CPUCARD_ITEM_ENTERPRISE_NAME, "从证书中获得所在单位名称失败"},
        {CPUCARD_ITEM_ENTERPRISE_TYPE, "从证书中获得单位类别代码失败"},
        {CPUCARD_ITEM_ENTERPRISE_CODE, "从证书中获得单位代码失败"},
        {CPUCARD_ITEM_ACCEPTANCE_POINT, "从证书中获得证书受理点失败"},
    };
    for (const FieldFailure& failure : failures) {
        SCOPED_TRACE(failure.item);
        setenv("MIREX_STUB_FAILING_ITEM", std::to_string(failure.item).c_str(), 1);
        std::strcpy(text, "untouched");
        EXPECT_EQ(GetCardUserInfo(cert, sizeof cert, text, sizeof text), 220);
        EXPECT_EQ(LastMessage(), Gbk(failure.message));
        EXPECT_EQ(std::string(text), "untouched");
    }
}

// Failures of the card client that no emulated card shows on demand.
TEST_F(MirexBinding, CardClientFailuresGiveTheirCodesAndMessages) {
    OpenStubCard();
    char text[512];
    char random[512];
    char id[64];
    unsigned length = sizeof text;
    EXPECT_EQ(GetUserSignCert(reinterpret_cast<unsigned char*>(text), &length), 210);
    EXPECT_EQ(LastMessage(), Gbk("取用户证书失败"));
    EXPECT_EQ(IdentifyFirstStep("AAAA", text, sizeof text, random, sizeof random, id, sizeof id),
              240);
    EXPECT_EQ(LastMessage(), Gbk("生成随机数失败"));
    // 600 characters are too many even for a text without segments.
    setenv("MIREX_STUB_PEM_LENGTH", "600", 1);
    EXPECT_EQ(SignData("a", text, sizeof text, id, sizeof id), 150);
    EXPECT_EQ(LastMessage(), Gbk("DER TO PEM错误"));
    unsetenv("MIREX_STUB_PEM_LENGTH");
    // A certificate ID that cannot be read is not kept: the next read asks
    // again.
    setenv("MIREX_STUB_CARD_INFO_FAILS", "1", 1);
    // Failing here needs an ID that has not been read yet; a kept one would be returned without
    // asking the card. The earlier calls in this test all failed before that point.
    EXPECT_EQ(GetUserCertID(id, sizeof id), 120);
    EXPECT_EQ(LastMessage(), Gbk("取卡中的基本信息失败"));
    // Signing also hands out the certificate ID, so it fails with the same code when the ID cannot
    // be read.
    EXPECT_EQ(SignData("a", text, sizeof text, id, sizeof id), 120);
    unsetenv("MIREX_STUB_CARD_INFO_FAILS");
    EXPECT_EQ(GetUserCertID(id, sizeof id), 0);
    EXPECT_EQ(std::string(id), "ID");
}

// What VerifyData must return and say for one certificate status.
struct StatusCase {
    int status;
    int result;
    const char* message;
};

// No certificate status but 0 lets VerifyData go on to the signature.
TEST_F(MirexBinding, CertificateStatusesEndVerifyData) {
    OpenStubCard();
    // Statuses -1 to -5 end with 250 and a message each. Both 1 and -6 end with 270 and the same
    // message, so the sign of the status does not decide the group.
    const StatusCase cases[] = {
        {-1, 250, "证书验证失败"},         {-2, 250, "证书被篡改"},
        {-3, 250, "证书未见效"},           {-4, 250, "证书失效"},
        {-5, 250, "异常证书验证错误"},     {1, 270, "证书，黑名单验证成功"},
        {-6, 270, "证书，黑名单验证成功"},
    };
    for (const StatusCase& test : cases) {
        SCOPED_TRACE(test.status);
        setenv("MIREX_STUB_CERT_STATUS", std::to_string(test.status).c_str(), 1);
        EXPECT_EQ(VerifyData("text", "AAAA", "AAAA", nullptr), test.result);
        EXPECT_EQ(LastMessage(), Gbk(test.message));
    }
    // Status 0: on to the public key, which the stub cannot give.
    setenv("MIREX_STUB_CERT_STATUS", "0", 1);
    // A different code, 170, proves that the certificate check was passed and that the next step
    // is what failed.
    EXPECT_EQ(VerifyData("text", "AAAA", "AAAA", nullptr), 170);
    EXPECT_EQ(LastMessage(), Gbk("取用户证书公钥失败"));
}

}  // namespace
}  // namespace mirextest
