// The secure module without cards: its export table, every export with no
// card open, and the binding and open-code rules against stub card client
// builds that answer as the test says.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "MirexSecure.h"
#include "ModuleTestSupport.h"
#include "support/ElfSymbols.h"

namespace mirextest {
namespace {

const std::string kStubDir = MIREX_STUB_DIR;

TEST(MirexExportTable, HoldsExactlyTheFourteenExports) {
    const std::set<std::string> expected = {
        "InitCpuCard",       "CloseCpuCard",      "VerifyPwd",     "ChangePwd", "GetUserCertID",
        "GetCardUserInfo",   "GetUserSignCert",   "GetCertPubKey", "SignData",  "VerifyData",
        "IdentifyFirstStep", "IdentifyThirdStep", "DataArrange",   "GetErrMsg"};
    std::vector<std::string> exports;
    ASSERT_TRUE(test_support::ReadExportedSymbols(MIREX_LIBRARY, &exports));
    EXPECT_EQ(std::set<std::string>(exports.begin(), exports.end()), expected);
}

struct NoCardCase {
    const char* name;
    int (*call)();
    int result;
};

char g_text[4096];
unsigned g_length = sizeof g_text;
const unsigned char kSomeBytes[16] = {0x30};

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

TEST(MirexNoCard, EveryExportThatNeedsTheCardSaysNoCardIsOpen) {
    ASSERT_EQ(CloseCpuCard(), 0);
    for (const NoCardCase& test : kNoCardCases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(GetErrMsg(g_text), 0);
        EXPECT_EQ(test.call(), test.result);
        EXPECT_EQ(LastMessage(), Gbk("未打开卡"));
    }
}

TEST(MirexNoCard, ArgumentChecksAndTheExportsWithoutCard) {
    EXPECT_EQ(GetErrMsg(nullptr), 10);
    EXPECT_EQ(DataArrange(0, 0, 0, 0), 0);
    EXPECT_EQ(DataArrange(-1, 7, 1 << 30, 99), 0);
    EXPECT_EQ(CloseCpuCard(), 0);
    EXPECT_EQ(SignData("", g_text, 10, g_text + 10, 10), 10);
    EXPECT_EQ(LastMessage(), Gbk("申报数据为空值"));
    EXPECT_EQ(SignData("abc", g_text, 0, g_text + 10, 10), 10);
    EXPECT_EQ(SignData(nullptr, g_text, 10, g_text + 10, 10), 10);
    EXPECT_EQ(GetCardUserInfo(nullptr, 5, g_text, 10), 10);
    EXPECT_EQ(GetCardUserInfo(kSomeBytes, 0, g_text, 10), 10);
    EXPECT_EQ(GetUserSignCert(nullptr, &g_length), 10);
    EXPECT_EQ(GetCertPubKey(kSomeBytes, nullptr, &g_length), 10);
    EXPECT_EQ(VerifyData("text", nullptr, "", nullptr), 10);
}

// How often the stub the module holds now was opened; -1 when it holds none.
int StubOpenCalls(const std::string& folder) {
    void* stub = dlopen((folder + "/libcpucard_client.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (stub == nullptr) return -1;
    const auto calls = reinterpret_cast<int (*)()>(dlsym(stub, "StubClient_OpenCalls"));
    const int count = calls == nullptr ? -1 : calls();
    dlclose(stub);
    return count;
}

class MirexBinding : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        plain_ = MakeSystemDirectory(
            "stub", {{"libcpucard_client.so", kStubDir + "/plain/libcpucard_client.so"}});
        missing_ = MakeSystemDirectory(
            "stub-missing", {{"libcpucard_client.so", kStubDir + "/missing/libcpucard_client.so"}});
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(plain_);
        std::filesystem::remove_all(missing_);
    }
    void TearDown() override {
        unsetenv("MIREX_STUB_CLOSE_CODE");
        CloseCpuCard();
        unsetenv("MIREX_STUB_OPEN_CODES");
        unsetenv("MIREX_STUB_PEM_LENGTH");
    }

    static std::string plain_;
    static std::string missing_;
};
std::string MirexBinding::plain_;
std::string MirexBinding::missing_;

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
        const std::string codes = "1," + std::to_string(test.code);
        setenv("MIREX_STUB_OPEN_CODES", codes.c_str(), 1);
        EXPECT_EQ(InitCpuCard(), test.result);
        EXPECT_EQ(LastMessage(), Gbk(test.message));
        EXPECT_TRUE(LoadedClientBuilds().empty());
        EXPECT_EQ(VerifyPwd("12345678"), 10);
    }
}

TEST_F(MirexBinding, FirstPortsMessageNamesPortOne) {
    UseSystemDirectory(plain_);
    setenv("MIREX_STUB_OPEN_CODES", "4,0", 1);
    EXPECT_EQ(InitCpuCard(), 0);
    EXPECT_EQ(LastMessage(), Gbk("端口1-初始化库错"));
}

TEST_F(MirexBinding, SecondInitOpensNothingAndCloseUnloads) {
    UseSystemDirectory(plain_);
    setenv("MIREX_STUB_OPEN_CODES", "0", 1);
    ASSERT_EQ(InitCpuCard(), 0);
    const int opened = StubOpenCalls(plain_);
    EXPECT_EQ(LoadedClientBuilds(), std::vector<std::string>{"libcpucard_client.so"});
    EXPECT_EQ(InitCpuCard(), 0);
    EXPECT_EQ(StubOpenCalls(plain_), opened);
    EXPECT_EQ(CloseCpuCard(), 0);
    EXPECT_EQ(CloseCpuCard(), 0);
    EXPECT_EQ(VerifyPwd("12345678"), 10);
    EXPECT_EQ(LastMessage(), Gbk("未打开卡"));
}

TEST_F(MirexBinding, BuildLackingOneEntryPointIsNoUsableBuild) {
    UseSystemDirectory(missing_);
    setenv("MIREX_STUB_OPEN_CODES", "0,0", 1);
    ASSERT_EQ(GetErrMsg(g_text), 0);
    const std::string before = LastMessage();
    EXPECT_EQ(InitCpuCard(), 30);
    EXPECT_EQ(LastMessage(), before);
    EXPECT_TRUE(LoadedClientBuilds().empty());
}

TEST_F(MirexBinding, NoBuildAtAllIsNoUsableBuild) {
    UseSystemDirectory(MakeSystemDirectory("empty", {}));
    EXPECT_EQ(InitCpuCard(), 30);
    EXPECT_TRUE(LoadedClientBuilds().empty());
}

// A build 1 that cannot identify (no CpuCard_IdentifyCard1) fails port 1;
// port 2 then falls back to the base direct build on port 1.
TEST_F(MirexBinding, SecondPortFallsBackToTheBaseBuildOnPortOne) {
    const std::string stub = kStubDir + "/plain/libcpucard_client.so";
    const std::string folder = MakeSystemDirectory(
        "stub-build1", {{"libcpucard_client.so", stub}, {"libcpucard_client1.so", stub}});
    UseSystemDirectory(folder);
    setenv("MIREX_STUB_OPEN_CODES", "2,0", 1);
    EXPECT_EQ(InitCpuCard(), 60);
    EXPECT_EQ(LastMessage(), Gbk("端口1打开失败"));
    setenv("MIREX_STUB_OPEN_CODES", "0,2", 1);
    EXPECT_EQ(InitCpuCard(), 0);
    std::filesystem::remove_all(folder);
}

// When the card client cannot close the card, the build is unloaded all the
// same, and the module must not take the card for open afterwards.
TEST_F(MirexBinding, FailedCloseLeavesNoCardOpen) {
    UseSystemDirectory(plain_);
    setenv("MIREX_STUB_OPEN_CODES", "0", 1);
    ASSERT_EQ(InitCpuCard(), 0);
    setenv("MIREX_STUB_CLOSE_CODE", "1009", 1);
    EXPECT_EQ(CloseCpuCard(), 1009);
    EXPECT_TRUE(LoadedClientBuilds().empty());
    EXPECT_EQ(VerifyPwd("12345678"), 10);
    EXPECT_EQ(LastMessage(), Gbk("未打开卡"));
    unsetenv("MIREX_STUB_CLOSE_CODE");
    EXPECT_EQ(InitCpuCard(), 0);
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
    setenv("MIREX_STUB_ANY_PIN", "1", 1);
    ASSERT_EQ(InitCpuCard(), 0);
    char signatures[512];
    char id[16];
    for (const std::size_t length : {12u, 250u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(VerifyPwd(std::string(length, '7').c_str()), 0);
        EXPECT_EQ(SignData("a", signatures, sizeof signatures, id, sizeof id), 10);
        EXPECT_EQ(LastMessage(), Gbk("密码长度不对"));
    }
    // Longer than any card takes: wrong without asking the card, and the
    // PIN stored before stays.
    EXPECT_EQ(VerifyPwd("12345678"), 0);
    EXPECT_EQ(VerifyPwd(std::string(4000, '7').c_str()), 200);
    EXPECT_EQ(LastMessage(), Gbk("密码校验失败"));
    EXPECT_EQ(SignData("a", signatures, sizeof signatures, id, sizeof id), 0);
    unsetenv("MIREX_STUB_ANY_PIN");
}

}  // namespace
}  // namespace mirextest
