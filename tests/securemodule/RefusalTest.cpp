// SPDX-License-Identifier: Apache-2.0
// What the module refuses, against stub card client builds: an
// identification that answers 0 opens no card, a server certificate file
// name must name a file of the system directory itself, and a certificate
// whose lengths do not fit never reaches a build that trusts its header.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "MirexSecure.h"
#include "ModuleTestSupport.h"

namespace mirextest {
namespace {

namespace fs = std::filesystem;

std::string Stub(const std::string& variant) {
    return std::string(MIREX_STUB_DIR) + "/" + variant + "/" + ClientFile("cpucard_client");
}

class MirexRefusal : public testing::Test {
  protected:
    void TearDown() override {
        CloseCpuCard();
        unsetenv("MIREX_STUB_OPEN_CODES");
        unsetenv("MIREX_STUB_IDENTIFY");
        unsetenv("MIREX_STUB_KEY_FROM_HEADER");
        for (const std::string& folder : folders_) fs::remove_all(folder);
    }
    std::string Folder(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& links) {
        folders_.push_back(MakeSystemDirectory(name, links));
        return folders_.back();
    }

    std::vector<std::string> folders_;
};

struct IdentifiedZeroCase {
    const char* openCodes;  // of the base build, by port
    int result;
    const char* message;
    bool opened;  // by port 2, falling back to the base build on port 1
};

// A build 1 whose identification answers 0 serves no card: port 1 fails as
// an open that names no cause (100, "初始化端口1失败"), and port 2 falls
// back to the base direct build on port 1, as after any failed
// identification.
TEST_F(MirexRefusal, IdentificationAnsweringZeroOpensNoCard) {
    const std::string folder =
        Folder("identify-0", {{ClientFile("cpucard_client"), Stub("plain")},
                              {ClientFile("cpucard_client1"), Stub("identify")}});
    UseSystemDirectory(folder);
    setenv("MIREX_STUB_IDENTIFY", "0", 1);
    const IdentifiedZeroCase cases[] = {
        {"0", 0, "初始化端口1失败", true},
        {"1", 50, "端口1-没有插入IC卡", false},
        {"3", 70, "端口1无效", false},
    };
    for (const IdentifiedZeroCase& test : cases) {
        SCOPED_TRACE(test.openCodes);
        setenv("MIREX_STUB_OPEN_CODES", test.openCodes, 1);
        ASSERT_EQ(GetUserCertID(nullptr, 0), 10);  // "未打开卡" before
        EXPECT_EQ(InitCpuCard(), test.result);
        EXPECT_EQ(LastMessage(), Gbk(test.message));
        EXPECT_EQ(StubOpenCalls(folder), test.opened ? 1 : -1);
        EXPECT_EQ(VerifyPwd("12345678"), test.opened ? 0 : 10);
        EXPECT_EQ(CloseCpuCard(), 0);
    }
}

struct CertFileCase {
    std::string certFile;
    int result;
    const char* message;
};

// certFile names a file of the system directory: a name that is absolute or
// holds "..", '/' or '\' does not open, even where such a file exists.
TEST_F(MirexRefusal, CertificateFileNameStaysInTheSystemDirectory) {
    const std::string outside = Folder("outside", {});
    const std::string folder =
        Folder("cert-names", {{ClientFile("cpucard_client"), Stub("plain")}});
    fs::create_directory(fs::path(folder) / "sub");
    for (const fs::path& file :
         {fs::path(folder) / "server1s.cer", fs::path(folder) / "other.cer",
          fs::path(folder) / "sub" / "server1s.cer", fs::path(folder) / "back\\slash.cer",
          fs::path(folder) / "..server1s.cer", fs::path(outside) / "server1s.cer"}) {
        std::ofstream(file, std::ios::binary) << "certificate";
    }
    UseSystemDirectory(folder);
    setenv("MIREX_STUB_OPEN_CODES", "0", 1);
    ASSERT_EQ(InitCpuCard(), 0);
    // A file that is read goes on to the key, which the stub's bytes do not
    // give.
    const char* kRead = "取服务器证书公钥失败";
    const char* kNotOpened = "打开服务器证书失败";
    const std::string outsideName = fs::path(outside).filename().string();
    const CertFileCase cases[] = {
        {"", 170, kRead},
        {"other.cer", 170, kRead},
        {(fs::path(outside) / "server1s.cer").string(), 130, kNotOpened},
        {(fs::path(folder) / "other.cer").string(), 130, kNotOpened},
        {"../" + outsideName + "/server1s.cer", 130, kNotOpened},
        {"..\\" + outsideName + "\\server1s.cer", 130, kNotOpened},
        {"sub/server1s.cer", 130, kNotOpened},
        {"back\\slash.cer", 130, kNotOpened},
        {"..server1s.cer", 130, kNotOpened},
        {"missing.cer", 130, kNotOpened},
    };
    for (const CertFileCase& test : cases) {
        SCOPED_TRACE(test.certFile);
        EXPECT_EQ(IdentifyThirdStep("AAAA", "AAAA", test.certFile.c_str()), test.result);
        EXPECT_EQ(LastMessage(), Gbk(test.message));
    }
}

using Bytes = std::vector<std::uint8_t>;

// The smallest DER element of the shape the module checks on the way to a
// certificate's key, 32 bytes.
const Bytes kShapedCertificate = {
    0x30, 0x1E,                                // Certificate
    0x30, 0x17,                                // tbsCertificate
    0xA0, 0x03, 0x02, 0x01, 0x02,              // version
    0x02, 0x01, 0x01,                          // serialNumber
    0x30, 0x00,                                // signature
    0x30, 0x00,                                // issuer
    0x30, 0x00,                                // validity
    0x30, 0x00,                                // subject
    0x30, 0x05, 0x30, 0x00, 0x03, 0x01, 0x00,  // subjectPublicKeyInfo
    0x30, 0x00,                                // signatureAlgorithm
    0x03, 0x01, 0x00,                          // signatureValue
};
constexpr std::size_t kTbsLengthAt = 3;
constexpr std::size_t kKeyInfoLengthAt = 21;

Bytes WithByte(Bytes der, std::size_t at, std::uint8_t value) {
    der[at] = value;
    return der;
}

// Without its signatureValue, under a header that announces just the rest.
Bytes WithoutSignature() {
    Bytes der(kShapedCertificate.begin(), kShapedCertificate.end() - 3);
    der[1] = static_cast<std::uint8_t>(der.size() - 2);
    return der;
}

struct TrustedHeaderCase {
    const char* name;
    Bytes cert;  // a block of exactly its size
    int result;
};

// The stub build here takes the certificate's length from its header and
// reads all of it, as an outside build may: a certificate whose lengths do
// not fit is refused before it is handed over, so no byte past the block is
// read (AddressSanitizer would show one).
TEST_F(MirexRefusal, CertificateWhoseLengthsDoNotFitNeverReachesTheBuild) {
    UseSystemDirectory(Folder("key-from-header", {{ClientFile("cpucard_client"), Stub("plain")}}));
    setenv("MIREX_STUB_OPEN_CODES", "0", 1);
    setenv("MIREX_STUB_KEY_FROM_HEADER", "1", 1);
    ASSERT_EQ(InitCpuCard(), 0);
    const TrustedHeaderCase cases[] = {
        {"the shape", kShapedCertificate, 0},
        {"header one byte longer than the elements", WithByte(kShapedCertificate, 1, 0x1F), 170},
        {"tbsCertificate longer than the certificate",
         WithByte(kShapedCertificate, kTbsLengthAt, 0x1D), 170},
        {"subjectPublicKeyInfo shorter than its key",
         WithByte(kShapedCertificate, kKeyInfoLengthAt, 0x04), 170},
        {"no signatureValue", WithoutSignature(), 170},
        {"indefinite length", {0x30, 0x80, 0x00, 0x00}, 170},
    };
    for (const TrustedHeaderCase& test : cases) {
        SCOPED_TRACE(test.name);
        Bytes key(128);
        unsigned keyLength = 128;
        EXPECT_EQ(GetCertPubKey(test.cert.data(), key.data(), &keyLength), test.result);
    }
}

}  // namespace
}  // namespace mirextest
