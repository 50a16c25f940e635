// SPDX-License-Identifier: Apache-2.0
// The secure module on emulated cards: the PC/SC builds through the bench's
// private pcscd, the direct builds through the simulated reader drivers.
// Port 1 holds the 300-family card, port 2 the generic card. OpenSSL is the
// oracle for signatures and plays the server of the identity authentication.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FixtureFiles.h"
#include "MirexSecure.h"
#include "ModuleTestSupport.h"
#include "cpucard_client.h"
#include "platform/IniFile.h"
#include "support/FailingAllocator.h"
#include "testbench/BenchEnvironment.h"

namespace mirextest {
namespace {

using clienttest::Bytes;
using clienttest::Fixture;
using clienttest::FixtureBytes;

// Both PINs have exactly 8 characters, because SignData answers 10 for a stored PIN of another
// length even when the card accepts it.
constexpr char kPin[] = "12345678";
constexpr char kOtherPin[] = "87654321";
const std::string kLibDir = VESKA_DRIVER_DIR;

std::string Base64(const Bytes& bytes) {
    // Every started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a NUL.
    // For 10 bytes the buffer is 4 * 4 + 1 = 17, and the resize to the returned 16 drops the NUL
    // again.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Undecodable text gives an empty result, so a signature check on it fails instead of reading
// garbage.
Bytes FromBase64(const std::string& text) {
    Bytes bytes(text.size());
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (length < 0) return {};
    std::size_t padding = 0;
    // EVP_DecodeBlock counts the padding as decoded zero bytes, so each trailing '=' takes one
    // byte off. A 128-byte signature is 172 characters with one '=': the call returns 129, and 129
    // - 1 = 128 remain.
    for (std::size_t at = text.size(); at > 0 && text[at - 1] == '='; --at) ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// OpenSSL's check of a SHA-1 PKCS#1 v1.5 signature with the certificate's key.
bool OpenSslVerifies(const Bytes& certificate, const Bytes& data, const Bytes& signature) {
    // A certificate that does not parse counts as a failed verification, so callers need no
    // separate check.
    clienttest::X509Ptr cert = clienttest::ParseCertificate(certificate);
    if (!cert) return false;
    // The key is borrowed from cert and must not be freed here; cert has to outlive the
    // verification.
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool valid = EVP_DigestVerifyInit(context, nullptr, EVP_sha1(), nullptr, key) == 1 &&
                       EVP_DigestVerify(context, signature.data(), signature.size(), data.data(),
                                        data.size()) == 1;
    EVP_MD_CTX_free(context);
    return valid;
}

// Keeps empty parts, so n separators always give n + 1 parts: "first||second||" gives "first",
// "second" and "", and "a||||b" gives "a", "" and "b". The separator must not be empty, or the
// search would stay at the same position for ever.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size()) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string ExpectedCertId(const char* card) {
    return platform::ReadIniString(Fixture("expected-items.ini"), card, "certId", "");
}

testbench::Bench& Bench() { return testbench::BenchEnvironment::Get(); }

// The process ID keeps test processes running side by side apart. Within one process the path is
// the same at every call, so the teardown removes the file that the setup wrote.
std::string DriverConfiguration() {
    return "/tmp/mirex-simdriver-" + std::to_string(getpid()) + ".ini";
}

// Pairs of the name inside a system directory and the file it stands for. The reader drivers and
// certificates go in whatever client builds are asked for, so two folders differ only in their
// client builds.
std::vector<std::pair<std::string, std::string>> Links(const std::vector<std::string>& libraries) {
    std::vector<std::pair<std::string, std::string>> links;
    for (const std::string& library : libraries)
        links.push_back({library, kLibDir + "/" + library});
    for (const char* driver : {"libcpucard.so", "libusbcrw.so", "libVeskaReader.so"}) {
        links.push_back({driver, kLibDir + "/" + driver});
    }
    // IdentifyThirdStep is given server1s.cer and other-ca.der by bare name, so they have to be in
    // the system directory.
    for (const char* file : {"server1s.cer", "other-ca.der", "root.der"}) {
        links.push_back({file, Fixture(file)});
    }
    return links;
}

// With all four present the module has a free choice; a test that wants to force another choice
// makes a folder with fewer.
const std::vector<std::string> kAllBuilds = {"libcpucard_client.so", "libcpucard_client1.so",
                                             "libcpucard_clientpcsc.so",
                                             "libcpucard_client1pcsc.so"};

// The suite shares one full system directory and one driver configuration. Each test starts with
// both cards inserted and that directory selected, and ends with the card closed, so neither a
// loaded client build nor a stored PIN reaches the next test.
class MirexCard : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The settings go into the environment before any test opens a card; the last argument 1
        // replaces values inherited from the shell.
        setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
        setenv("VESKA_CLIENT_ROOT", Fixture("root.der").c_str(), 1);
        setenv("VESKA_SIMDRIVER_CONF", DriverConfiguration().c_str(), 1);
        // COM1 and COM2 get the same profiles as slots 0 and 1, so the direct and the PC/SC builds
        // find the same cards in the same order.
        std::ofstream conf(DriverConfiguration());
        conf << "[cpucard]\nCOM1 = " << Fixture("card300.ini")
             << "\nCOM2 = " << Fixture("generic.ini") << "\nCOM3 = empty\n";
        full_ = MakeSystemDirectory("full", Links(kAllBuilds));
        // A "certificate" file longer than any certificate the module reads.
        std::ofstream(std::filesystem::path(full_) / "oversized.cer", std::ios::binary)
            << std::string(5000, '\x30');
    }
    static void TearDownTestSuite() {
        std::remove(DriverConfiguration().c_str());
        std::filesystem::remove_all(full_);
    }
    // Tests eject cards, lock the PIN or put in another profile, so both slots are filled again
    // before each one. The full directory is selected again too, since a test may have switched to
    // a folder it then deleted.
    void SetUp() override {
        Insert(0, "card300");
        Insert(1, "generic");
        UseSystemDirectory(full_);
    }
    void TearDown() override { CloseCpuCard(); }

    // Slots count from 0, so slot 0 is port 1. A failed ASSERT here leaves only this helper; the
    // calling test is marked failed but runs on.
    static void Insert(int slot, const char* card) {
        std::string error;
        ASSERT_TRUE(Bench().Insert(slot, Fixture(std::string(card) + ".ini"), &error)) << error;
    }
    // The 300-family card of slot 0 again, its user PIN replaced.
    static void InsertCardWithUserPin(const std::string& pin) {
        std::ifstream original(Fixture("card300.ini"));
        // Beside the original: the profile names its key files relative to itself.
        const std::string profile = Fixture("card300-other-pin.ini");
        std::ofstream copy(profile);
        for (std::string line; std::getline(original, line);) {
            // rfind with position 0 matches only at the start of the line, so just the line
            // beginning with "user = " is replaced and the rest of the profile is copied as it is.
            copy << (line.rfind("user = ", 0) == 0 ? "user = " + pin : line) << "\n";
        }
        // Closing writes out the buffered text; the bench must find the complete profile when it
        // reads the file.
        copy.close();
        std::string error;
        ASSERT_TRUE(Bench().Insert(0, profile, &error)) << error;
    }
    // Leaves the PIN stored in the module and the success message as the last one. Tests that
    // expect a call to write no message compare against exactly that text.
    void OpenWithPin() {
        ASSERT_EQ(InitCpuCard(), 0) << LastMessage();
        ASSERT_EQ(VerifyPwd(kPin), 0);
        EXPECT_EQ(LastMessage(), Gbk("密码校验成功"));
    }
    Bytes SignCertificate() {
        Bytes cert(4096);
        // The length goes in as the capacity of the buffer and comes back as the size of the
        // certificate.
        unsigned length = static_cast<unsigned>(cert.size());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(GetUserSignCert(cert.data(), &length), 0);
        cert.resize(length);
        return cert;
    }

    static std::string full_;
};
std::string MirexCard::full_;

TEST_F(MirexCard, PcscBuild1ServesThe300FamilyCard) {
    ASSERT_EQ(InitCpuCard(), 0) << LastMessage();
    // Both cards are in and all four builds are available, so this shows which one the module
    // prefers for the card in slot 0.
    EXPECT_EQ(LoadedClientBuilds(), std::vector<std::string>{"libcpucard_client1pcsc.so"});
    EXPECT_EQ(SignCertificate(), FixtureBytes("card300-sign.der"));
    EXPECT_EQ(CloseCpuCard(), 0);
    // Closing has to unload the client build as well, or the next card could be served by the
    // build chosen for this one.
    EXPECT_TRUE(LoadedClientBuilds().empty());
}

// With the 300-family card gone, the first PC/SC reader holding a card
// holds the generic card, which the base PC/SC build serves.
TEST_F(MirexCard, NextCardIsIdentifiedAfreshAndReadAfresh) {
    char id[64] = {};
    ASSERT_EQ(InitCpuCard(), 0);
    ASSERT_EQ(GetUserCertID(id, sizeof id), 0);
    EXPECT_EQ(std::string(id), ExpectedCertId("card300"));
    // The session is closed before the card goes, so the second InitCpuCard has to identify the
    // card from scratch.
    ASSERT_EQ(CloseCpuCard(), 0);
    ASSERT_TRUE(Bench().Eject(0));
    ASSERT_EQ(InitCpuCard(), 0) << LastMessage();
    EXPECT_EQ(LoadedClientBuilds(), std::vector<std::string>{"libcpucard_clientpcsc.so"});
    ASSERT_EQ(GetUserCertID(id, sizeof id), 0);
    EXPECT_EQ(std::string(id), ExpectedCertId("generic"));
}

TEST_F(MirexCard, DirectBaseBuildWithoutBuild1AndWithoutPcscPair) {
    // The first folder offers the base direct build alone. The second adds the base PC/SC build
    // but not its build 1 partner, and the module must still take the direct one.
    for (const auto& builds :
         {std::vector<std::string>{"libcpucard_client.so"},
          std::vector<std::string>{"libcpucard_client.so", "libcpucard_clientpcsc.so"}}) {
        SCOPED_TRACE(builds.size());
        const std::string folder = MakeSystemDirectory("direct", Links(builds));
        // The folder has to be selected before InitCpuCard, which picks the client build from it.
        UseSystemDirectory(folder);
        ASSERT_EQ(InitCpuCard(), 0) << LastMessage();
        EXPECT_EQ(LoadedClientBuilds(), std::vector<std::string>{"libcpucard_client.so"});
        char id[64] = {};
        EXPECT_EQ(GetUserCertID(id, sizeof id), 0);
        EXPECT_EQ(std::string(id), ExpectedCertId("card300"));  // COM1
        // Closing unloads the library before its folder is removed and before the next pass
        // selects another one.
        EXPECT_EQ(CloseCpuCard(), 0);
        std::filesystem::remove_all(folder);
    }
}

// Without the PC/SC pair the direct build 1 identifies the 300-family card
// on port 1 and serves it through its suffixed entry points (the only ones
// it has): the open, a signature OpenSSL verifies, the close.
TEST_F(MirexCard, DirectBuild1ServesThe300FamilyCardWithoutPcscPair) {
    for (const auto& builds :
         {std::vector<std::string>{"libcpucard_client.so", "libcpucard_client1.so"},
          std::vector<std::string>{"libcpucard_client.so", "libcpucard_client1.so",
                                   "libcpucard_client1pcsc.so"}}) {
        SCOPED_TRACE(builds.size());
        const std::string folder = MakeSystemDirectory("direct1", Links(builds));
        UseSystemDirectory(folder);
        OpenWithPin();
        EXPECT_EQ(LoadedClientBuilds(), std::vector<std::string>{"libcpucard_client1.so"});
        char signature[512] = {};
        char id[64] = {};
        ASSERT_EQ(SignData("declaration", signature, sizeof signature, id, sizeof id), 0);
        EXPECT_TRUE(OpenSslVerifies(SignCertificate(), Text("declaration"), FromBase64(signature)));
        EXPECT_EQ(std::string(id), ExpectedCertId("card300"));
        EXPECT_EQ(CloseCpuCard(), 0);
        EXPECT_TRUE(LoadedClientBuilds().empty());
        std::filesystem::remove_all(folder);
    }
}

TEST_F(MirexCard, PinVerificationAndItsMessages) {
    ASSERT_EQ(InitCpuCard(), 0);
    // 200 is a refused PIN that may be tried again; 190, further down, is a locked one.
    EXPECT_EQ(VerifyPwd("11111111"), 200);
    EXPECT_EQ(LastMessage(), Gbk("密码校验失败"));
    // A PIN of 300 characters must come back as an ordinary refusal.
    EXPECT_EQ(VerifyPwd(std::string(300, '1').c_str()), 200);
    EXPECT_EQ(VerifyPwd(kPin), 0);
    EXPECT_EQ(LastMessage(), Gbk("密码校验成功"));
    int result = 200;
    // The number of tries the card allows is not assumed: wrong PINs go on until the answer is no
    // longer 200. The bound of 20 ends the loop if the card never locks.
    for (int attempt = 0; attempt < 20 && result == 200; ++attempt) result = VerifyPwd("11111111");
    EXPECT_EQ(result, 190);
    EXPECT_EQ(LastMessage(), Gbk("密码已经被锁定"));
    // Once locked, the card refuses the right PIN too.
    EXPECT_EQ(VerifyPwd(kPin), 190);
}

TEST_F(MirexCard, SignDataSignsEachSegmentAndAddsTheCertificateId) {
    OpenWithPin();
    const Bytes cert = SignCertificate();
    // The texts cover one segment, two, a trailing separator, nothing but a separator and an empty
    // segment in the middle. Empty segments are signed as well, so "||" must give two signatures
    // over no data.
    const std::string texts[] = {"one declaration", "first||second", "first||second||", "||",
                                 "a||||b"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        char signatures[2048];
        // The buffer is filled with something other than zero so that the end of the text can only
        // come from a NUL that SignData writes.
        std::memset(signatures, 'x', sizeof signatures);
        char id[64] = {};
        ASSERT_EQ(SignData(text.c_str(), signatures, sizeof signatures, id, sizeof id), 0);
        EXPECT_EQ(LastMessage(), Gbk("签名成功"));
        EXPECT_EQ(std::string(id), ExpectedCertId("card300"));
        const std::vector<std::string> segments = Split(text, "||");
        const std::vector<std::string> pems = Split(signatures, "||");
        // An ASSERT, because the loop below indexes pems by the segment number.
        ASSERT_EQ(pems.size(), segments.size());
        for (std::size_t at = 0; at < segments.size(); ++at) {
            EXPECT_TRUE(OpenSslVerifies(cert, Text(segments[at]), FromBase64(pems[at])))
                << "segment " << at;
        }
    }
}

TEST_F(MirexCard, SignDataCapacityBeforeEachAppend) {
    OpenWithPin();
    char signatures[512];
    char id[64];
    // One PEM signature is 172 characters.
    EXPECT_EQ(SignData("whole", signatures, 172, id, sizeof id), 110);
    EXPECT_EQ(LastMessage(), Gbk("密码校验成功"));  // a size failure writes none
    // The capacity includes the NUL: a 128-byte signature makes 43 groups of 4 characters, 172 in
    // all, so 173 is the smallest buffer that works.
    EXPECT_EQ(SignData("whole", signatures, 173, id, sizeof id), 0);
    EXPECT_EQ(SignData("a||b", signatures, 172 + 2 + 172 + 1, id, sizeof id), 0);
    // The successful calls above left the signing message. Verifying again replaces it, so the
    // signing message found after the next call must come from that call.
    ASSERT_EQ(VerifyPwd(kPin), 0);
    // 346 bytes hold the first signature and its separator, 174 characters, but the second needs
    // 174 + 172 + 1 = 347.
    EXPECT_EQ(SignData("a||b", signatures, 172 + 2 + 172, id, sizeof id), 110);
    // The second signature was made before its append failed.
    EXPECT_EQ(LastMessage(), Gbk("签名成功"));
    // The first segment and its separator went in before the second failed.
    EXPECT_EQ(std::strlen(signatures), 174u);
    // The certificate ID follows the same rule as the signatures: its length alone is one byte too
    // few.
    const std::size_t idLength = ExpectedCertId("card300").size();
    EXPECT_EQ(SignData("whole", signatures, 173, id, static_cast<unsigned>(idLength)), 110);
    EXPECT_EQ(SignData("whole", signatures, 173, id, static_cast<unsigned>(idLength + 1)), 0);
}

TEST_F(MirexCard, StoredPinRules) {
    char signatures[512];
    char id[64];
    ASSERT_EQ(InitCpuCard(), 0);
    // No PIN has been verified yet, so the length check refuses before the card is asked to sign.
    EXPECT_EQ(SignData("text", signatures, sizeof signatures, id, sizeof id), 10);
    EXPECT_EQ(LastMessage(), Gbk("密码长度不对"));
    ASSERT_EQ(VerifyPwd(kPin), 0);
    ASSERT_EQ(SignData("text", signatures, sizeof signatures, id, sizeof id), 0);
    // The stored PIN goes with the card.
    ASSERT_EQ(CloseCpuCard(), 0);
    ASSERT_EQ(InitCpuCard(), 0);
    EXPECT_EQ(SignData("text", signatures, sizeof signatures, id, sizeof id), 10);
    EXPECT_EQ(LastMessage(), Gbk("密码长度不对"));
    // A failed verification keeps the PIN of the last success.
    ASSERT_EQ(VerifyPwd(kPin), 0);
    // If the failed PIN were stored, the next SignData would find 4 characters and answer 10.
    EXPECT_EQ(VerifyPwd("1234"), 200);
    EXPECT_EQ(SignData("text", signatures, sizeof signatures, id, sizeof id), 0);
    // After a change the stored PIN stays the old one until it is verified.
    ASSERT_EQ(ChangePwd(kPin, kOtherPin), 0);
    // The old PIN still has 8 characters, so it passes the length check and the signing itself
    // fails: 140, not 10.
    EXPECT_EQ(SignData("text", signatures, sizeof signatures, id, sizeof id), 140);
    EXPECT_EQ(LastMessage(), Gbk("签名失败"));
    ASSERT_EQ(VerifyPwd(kOtherPin), 0);
    EXPECT_EQ(SignData("text", signatures, sizeof signatures, id, sizeof id), 0);
    EXPECT_EQ(ChangePwd("00000000", kPin), 260);
    EXPECT_EQ(LastMessage(), Gbk("更改用户口令失败"));
    ASSERT_EQ(ChangePwd(kOtherPin, kPin), 0);
    // A PIN of other than 8 characters does not sign, though the card takes it
    // (a change sets 8 characters only: cards made with such a PIN).
    for (const char* pin : {"1234567", "123456789"}) {
        SCOPED_TRACE(pin);
        // The session is closed before the card is exchanged, which also drops the PIN stored for
        // the previous one.
        ASSERT_EQ(CloseCpuCard(), 0);
        InsertCardWithUserPin(pin);
        ASSERT_EQ(InitCpuCard(), 0);
        // Verification succeeds with 7 and with 9 characters, so the 10 from SignData below comes
        // from its own length rule and not from the card.
        ASSERT_EQ(VerifyPwd(pin), 0);
        EXPECT_EQ(SignData("text", signatures, sizeof signatures, id, sizeof id), 10);
        EXPECT_EQ(LastMessage(), Gbk("密码长度不对"));
    }
}

TEST_F(MirexCard, CertificateIdAndSigningCertificateSizes) {
    ASSERT_EQ(InitCpuCard(), 0);
    const std::string certId = ExpectedCertId("card300");
    char id[64];
    EXPECT_EQ(GetUserCertID(id, static_cast<unsigned>(certId.size())), 110);
    ASSERT_EQ(GetUserCertID(id, static_cast<unsigned>(certId.size() + 1)), 0);
    EXPECT_EQ(std::string(id), certId);

    const Bytes expected = FixtureBytes("card300-sign.der");
    // The certificate is binary and gets no NUL, so a buffer of exactly its size must do, unlike
    // the ID text above.
    Bytes cert(expected.size());
    unsigned length = static_cast<unsigned>(expected.size() - 1);
    EXPECT_EQ(GetUserSignCert(cert.data(), &length), 110);
    // The call uses length in both directions, so it is set anew before the second try.
    length = static_cast<unsigned>(expected.size());
    ASSERT_EQ(GetUserSignCert(cert.data(), &length), 0);
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(cert, expected);

    Bytes key(128);
    unsigned keyLength = 128;
    ASSERT_EQ(GetCertPubKey(cert.data(), key.data(), &keyLength), 0);
    EXPECT_EQ(key, clienttest::Modulus(clienttest::LoadPrivateKey("card300-key.pem").get()));
    // 0x42 is not the tag of a SEQUENCE, which every certificate starts with (0x30), so the walk
    // ends at the first byte.
    const Bytes garbage(64, 0x42);
    EXPECT_EQ(GetCertPubKey(garbage.data(), key.data(), &keyLength), 170);
}

// The certificate ID comes from the card at every call: a read that fails,
// or a card taken out, between two calls gives 120.
TEST_F(MirexCard, CertificateIdIsReadFromTheCardAtEveryCall) {
    ASSERT_EQ(InitCpuCard(), 0);
    const std::string certId = ExpectedCertId("card300");
    char id[64] = {};
    ASSERT_EQ(GetUserCertID(id, sizeof id), 0);
    EXPECT_EQ(std::string(id), certId);
    ASSERT_TRUE(Bench().Control(0, "script - 6F00"));
    EXPECT_EQ(GetUserCertID(id, sizeof id), 120);
    EXPECT_EQ(LastMessage(), Gbk("取卡中的基本信息失败"));
    ASSERT_TRUE(Bench().Control(0, "clear"));
    // Cleared so that the ID read earlier cannot pass for a fresh one.
    std::memset(id, 0, sizeof id);
    ASSERT_EQ(GetUserCertID(id, sizeof id), 0);
    EXPECT_EQ(std::string(id), certId);
    ASSERT_TRUE(Bench().Remove(0));
    EXPECT_EQ(GetUserCertID(id, sizeof id), 120);
    EXPECT_EQ(LastMessage(), Gbk("取卡中的基本信息失败"));
    ASSERT_TRUE(Bench().Reinsert(0));
}

// Where the test's certificates keep their lengths: the certificate and its
// tbsCertificate each have a header of 4 bytes, 30 82 hi lo.
constexpr std::size_t kLongHeaderSize = 4;
// The outer header is followed directly by tbsCertificate, so its offset equals the header size.
constexpr std::size_t kTbsAt = kLongHeaderSize;

// Reads the two length bytes of a 30 82 hi lo header: hi 03 and lo 1F give 0x031F = 799. It is
// valid only for that form, so the test checks for the 0x82 bytes first.
std::size_t LongLength(const Bytes& der, std::size_t at) {
    return std::size_t{der[at + 2]} << 8 | der[at + 3];
}

// Works on its own copy and changes only the announced length; the content stays as it was, and
// that mismatch is what the cases need.
Bytes WithLongLength(Bytes der, std::size_t at, std::size_t length) {
    der[at + 2] = static_cast<std::uint8_t>(length >> 8);
    der[at + 3] = static_cast<std::uint8_t>(length);
    return der;
}

// The certificate's first bytes under a header that announces just them.
Bytes CutTo(const Bytes& der, std::size_t size) {
    const Bytes cut(der.begin(), der.begin() + static_cast<std::ptrdiff_t>(size));
    // The outer length is made to fit the cut: 600 bytes announce 596, written 02 54. What no
    // longer fits is then an element inside, not the outer header.
    return WithLongLength(cut, 0, size - kLongHeaderSize);
}

// Where subjectPublicKeyInfo starts in the certificate (30 81 9F for a
// 1024-bit RSA key), by OpenSSL's own encoding of it.
std::size_t PublicKeyInfoAt(const Bytes& der) {
    const clienttest::X509Ptr cert = clienttest::ParseCertificate(der);
    unsigned char* encoded = nullptr;
    // With a null pointer given, i2d_X509_PUBKEY allocates the buffer itself; it is copied into
    // info and must then be released with OPENSSL_free.
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &encoded);
    const Bytes info(encoded, encoded + length);
    OPENSSL_free(encoded);
    // If the encoding is not found, std::search returns the end and the result is der.size(),
    // which the caller rules out with its ASSERT_LT.
    return static_cast<std::size_t>(std::search(der.begin(), der.end(), info.begin(), info.end()) -
                                    der.begin());
}

// Meant for a length byte: the element then claims one byte more than it has, while nothing is
// inserted.
Bytes WithByteAdded(Bytes der, std::size_t at) {
    ++der[at];
    return der;
}

struct KeyCase {
    const char* name;
    Bytes cert;  // a block of exactly its size: AddressSanitizer sees any read past it
    int result;
};

// GetCertPubKey takes no length: the block holds the DER element its header
// announces, and every length inside must fit in the element around it. A
// length that does not fit ends the walk before anything behind it is read.
TEST_F(MirexCard, PublicKeyOnlyOfACertificateWhoseLengthsFit) {
    ASSERT_EQ(InitCpuCard(), 0);
    const Bytes cert = FixtureBytes("card300-sign.der");
    ASSERT_EQ(cert[1], 0x82);
    ASSERT_EQ(cert[kTbsAt + 1], 0x82);
    // The length of the content without its 4-byte header, whereas tbsSize below includes the
    // header.
    const std::size_t length = LongLength(cert, 0);
    const std::size_t tbsSize = kLongHeaderSize + LongLength(cert, kTbsAt);
    const std::size_t keyInfoAt = PublicKeyInfoAt(cert);
    ASSERT_LT(keyInfoAt, cert.size());
    // 81 is followed by a single length byte, so the header takes 3 bytes and the length sits at
    // offset 2, where the case table raises it.
    ASSERT_EQ(cert[keyInfoAt + 1], 0x81);
    // The key's BIT STRING follows the 15 bytes of the RSA algorithm.
    const std::size_t keyBitsAt = keyInfoAt + 3 + 15;
    // The tag 03 confirms the computed offset. A content of 159 bytes (9F) less the 15 of the
    // algorithm leaves 144 for the BIT STRING: 3 of header and 141 of content. As 141 needs the 81
    // form, its length is at offset 2 as well.
    ASSERT_EQ(cert[keyBitsAt], 0x03);
    // The outer header still announces the original size, so the three extra bytes belong to no
    // element and must not disturb the result.
    Bytes followed = cert;
    followed.insert(followed.end(), {0x00, 0x00, 0x00});

    // Each refused case breaks one length and leaves the rest plausible. tbsCertificate given the
    // outer length would end at 4 + 4 + length, 4 bytes past the certificate's end at 4 + length.
    // The short blocks hold little more than a header, so they must be refused without following
    // the length they announce.
    const KeyCase cases[] = {
        {"the certificate", cert, 0},
        {"bytes behind the certificate", followed, 0},
        {"header one byte longer than the elements", WithLongLength(cert, 0, length + 1), 170},
        {"header one byte shorter than the elements", WithLongLength(cert, 0, length - 1), 170},
        {"cut after tbsCertificate", CutTo(cert, kTbsAt + tbsSize), 170},
        {"cut inside tbsCertificate", CutTo(cert, kTbsAt + tbsSize / 2), 170},
        {"cut inside the signature", CutTo(cert, cert.size() - 64), 170},
        {"tbsCertificate longer than the certificate", WithLongLength(cert, kTbsAt, length), 170},
        {"subjectPublicKeyInfo longer than its elements", WithByteAdded(cert, keyInfoAt + 2), 170},
        {"key reaching past subjectPublicKeyInfo", WithByteAdded(cert, keyBitsAt + 2), 170},
        {"indefinite length", {0x30, 0x80, 0x00, 0x00}, 170},
        {"five length bytes", {0x30, 0x85, 0x00, 0x00, 0x00, 0x01, 0x00}, 170},
        {"longer than any certificate", {0x30, 0x82, 0xFF, 0xFF}, 170},
        {"an empty sequence", {0x30, 0x00}, 170},
    };
    for (const KeyCase& test : cases) {
        SCOPED_TRACE(test.name);
        Bytes key(128);
        unsigned keyLength = 128;
        EXPECT_EQ(GetCertPubKey(test.cert.data(), key.data(), &keyLength), test.result);
        if (test.result == 0) {
            EXPECT_EQ(key,
                      clienttest::Modulus(clienttest::LoadPrivateKey("card300-key.pem").get()));
        }
    }
}

TEST_F(MirexCard, HolderFieldsJoinedInTheirOrder) {
    ASSERT_EQ(InitCpuCard(), 0);
    const Bytes cert = FixtureBytes("card300-sign.der");
    const int order[] = {CPUCARD_ITEM_NUMBER,           CPUCARD_ITEM_HOLDER_NAME,
                         CPUCARD_ITEM_ID_TYPE,          CPUCARD_ITEM_ID_NUMBER,
                         CPUCARD_ITEM_INSURANCE_NUMBER, CPUCARD_ITEM_CARD_NUMBER,
                         CPUCARD_ITEM_ENTERPRISE_NAME,  CPUCARD_ITEM_ENTERPRISE_TYPE,
                         CPUCARD_ITEM_ENTERPRISE_CODE,  CPUCARD_ITEM_ACCEPTANCE_POINT};
    std::string expected;
    for (int item : order) {
        if (!expected.empty()) expected += "||";
        expected += *clienttest::ExpectedItem("card300-sign", item, clienttest::Encoding::kGbk);
    }
    std::vector<char> text(expected.size() + 1, 'x');
    EXPECT_EQ(GetCardUserInfo(cert.data(), static_cast<int>(cert.size()), text.data(),
                              static_cast<unsigned>(expected.size())),
              110);
    EXPECT_EQ(text[0], 'x');
    ASSERT_EQ(GetCardUserInfo(cert.data(), static_cast<int>(cert.size()), text.data(),
                              static_cast<unsigned>(text.size())),
              0);
    EXPECT_EQ(std::string(text.data()), expected);
    EXPECT_EQ(LastMessage(), Gbk("取证书中的用户信息成功"));
    // The server certificate carries no ID document type, the third field.
    const Bytes server = FixtureBytes("server1s.cer");
    text.assign(text.size(), 'x');
    EXPECT_EQ(GetCardUserInfo(server.data(), static_cast<int>(server.size()), text.data(),
                              static_cast<unsigned>(text.size())),
              220);
    EXPECT_EQ(LastMessage(), Gbk("从证书中获得证件类别失败"));
    EXPECT_EQ(text[0], 'x');
}

// The server's part of the authentication, on OpenSSL alone: checks the
// client's signature over its data with the client's certificate and signs
// the client's random number with the server key.
struct TestServer {
    // Kept as a member so that Step2 checks the signature over the same bytes that were sent to
    // the client in the first step.
    Bytes data = clienttest::RandomBytes(20);

    std::string Step2(const Bytes& clientCert, const std::string& clientSig,
                      const std::string& randomText, bool signOtherBytes = false) const {
        EXPECT_TRUE(OpenSslVerifies(clientCert, data, FromBase64(clientSig)));
        Bytes random = FromBase64(randomText);
        EXPECT_EQ(random.size(), 10u);
        // Flipping one bit gives a genuine signature of the server key over a different number, so
        // the client must notice the number and not a malformed signature.
        if (signOtherBytes) random[0] ^= 1;
        const clienttest::PkeyPtr key = clienttest::LoadPrivateKey("server-key.pem");
        return Base64(clienttest::SignSha1(key.get(), random));
    }
};

TEST_F(MirexCard, ThreeStepAuthenticationWithAnOpenSslServer) {
    OpenWithPin();
    const Bytes cert = SignCertificate();
    const TestServer server;
    char sig[512];
    char random[512];
    char id[64];
    ASSERT_EQ(IdentifyFirstStep(Base64(server.data).c_str(), sig, sizeof sig, random, sizeof random,
                                id, sizeof id),
              0);
    EXPECT_EQ(LastMessage(), Gbk("数字签名、生成随机数、取证书号成功"));
    EXPECT_EQ(std::string(id), ExpectedCertId("card300"));
    // The server checks the client's signature here and answers with its own over the client's
    // random number; the third step gets that same random text back together with the answer.
    const std::string serverSig = server.Step2(cert, sig, random);
    EXPECT_EQ(IdentifyThirdStep(random, serverSig.c_str(), nullptr), 0);
    EXPECT_EQ(LastMessage(), Gbk("读取CA根证书,服务器证书,验证服务器的数字签名成功"));
    EXPECT_EQ(IdentifyThirdStep(random, serverSig.c_str(), "server1s.cer"), 0);
    // A null and an empty file name are both accepted and lead to the same result as naming
    // server1s.cer.
    EXPECT_EQ(IdentifyThirdStep(random, serverSig.c_str(), ""), 0);

    // One character more than the 255 a Linux file name may have, so no such file can exist. The
    // string must outlive the table, which keeps only a pointer to its text.
    const std::string longName(256, 'a');
    struct Refusal {
        std::string signature;
        const char* certFile;
        int result;
        const char* message;
    };
    // The first and last rows spoil the signature and keep the default certificate; the rows
    // between keep the good signature and name a wrong, missing, oversized or impossible
    // certificate file.
    const Refusal refusals[] = {
        {server.Step2(cert, sig, random, true), nullptr, 180, "验证服务器对本地随机数签名失败"},
        {serverSig, "other-ca.der", 250, "CA根证书验证服务器证书失败"},
        {serverSig, "missing.cer", 130, "打开服务器证书失败"},
        {serverSig, "oversized.cer", 130, "打开服务器证书失败"},
        {serverSig, longName.c_str(), 130, "打开服务器证书失败"},
        {"not base64!", nullptr, 160, "签名数据解PEM错误"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        EXPECT_EQ(IdentifyThirdStep(random, refusal.signature.c_str(), refusal.certFile),
                  refusal.result);
        EXPECT_EQ(LastMessage(), Gbk(refusal.message));
    }
    EXPECT_EQ(IdentifyThirdStep("*", serverSig.c_str(), nullptr), 160);
    EXPECT_EQ(LastMessage(), Gbk("解PEM错误"));
}

TEST_F(MirexCard, FirstStepFailures) {
    ASSERT_EQ(InitCpuCard(), 0);
    char sig[512];
    char random[512];
    char id[64];
    const std::string data = Base64(Text("server data"));
    // No VerifyPwd: the card refuses the empty PIN.
    EXPECT_EQ(
        IdentifyFirstStep(data.c_str(), sig, sizeof sig, random, sizeof random, id, sizeof id),
        140);
    EXPECT_EQ(LastMessage(), Gbk("签名失败"));
    ASSERT_EQ(VerifyPwd(kPin), 0);
    // The 10 random bytes make 16 characters of Base64, so with the NUL 17 are needed and 16 must
    // fail.
    EXPECT_EQ(IdentifyFirstStep(data.c_str(), sig, sizeof sig, random, 16, id, sizeof id), 150);
    EXPECT_EQ(LastMessage(), Gbk("密码校验成功"));
    EXPECT_EQ(IdentifyFirstStep("*bad*", sig, sizeof sig, random, sizeof random, id, sizeof id),
              160);
    EXPECT_EQ(LastMessage(), Gbk("解PEM错误"));
    // 172 has no room for the NUL after the signature; the next call does the same to the ID with
    // a capacity of 2.
    EXPECT_EQ(IdentifyFirstStep(data.c_str(), sig, 172, random, sizeof random, id, sizeof id), 110);
    EXPECT_EQ(IdentifyFirstStep(data.c_str(), sig, sizeof sig, random, sizeof random, id, 2), 110);
}

TEST_F(MirexCard, VerifyDataAgainstOpenSslSignatures) {
    ASSERT_EQ(InitCpuCard(), 0);
    const std::string text = "declaration text";
    const std::string userCert = Base64(FixtureBytes("card300-sign.der"));
    // Signs with a key file through OpenSSL and not with the card, so VerifyData is tested without
    // relying on the module's own signatures.
    const auto sign = [&](const char* keyFile, const std::string& data) {
        return Base64(clienttest::SignSha1(clienttest::LoadPrivateKey(keyFile).get(), Text(data)));
    };
    const std::string userSig = sign("card300-key.pem", text);
    EXPECT_EQ(VerifyData(text.c_str(), userSig.c_str(), userCert.c_str(), nullptr), 0);
    EXPECT_EQ(LastMessage(), Gbk("验证数据签名成功"));
    // With an empty certificate text, a signature by the server key verifies. The user's signature
    // with the same empty text is refused in the table below.
    EXPECT_EQ(VerifyData(text.c_str(), sign("server-key.pem", text).c_str(), "", ""), 0);

    // The signature and certificate are held as strings because the rows build them from
    // temporaries.
    struct Case {
        std::string sig;
        std::string cert;
        const char* extra;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {userSig, userCert, "20300101000000", 0, "验证数据签名成功"},
        {sign("card300-key.pem", text + "!"), userCert, nullptr, 180, "验证正文数据签名失败"},
        {userSig, "", nullptr, 180, "验证正文数据签名失败"},
        {userSig, "@@@@", nullptr, 160, "解用户证书PEM错误"},
        {"@@@@", userCert, nullptr, 160, "签名数据解PEM错误"},
        {sign("verify-key.pem", text), Base64(FixtureBytes("verify-expired.der")), nullptr, 250,
         "证书失效"},
        {sign("verify-key.pem", text), Base64(FixtureBytes("verify-not-yet-valid.der")), nullptr,
         250, "证书未见效"},
        {sign("verify-key.pem", text), Base64(FixtureBytes("verify-tampered.der")), nullptr, 250,
         "证书被篡改"},
        {sign("verify-key.pem", text), Base64(FixtureBytes("verify-other-issuer.der")), nullptr,
         250, "证书验证失败"},
        {userSig, userCert, "not a time", 250, "异常证书验证错误"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        EXPECT_EQ(VerifyData(text.c_str(), test.sig.c_str(), test.cert.c_str(), test.extra),
                  test.result);
        EXPECT_EQ(LastMessage(), Gbk(test.message));
    }
}

// A failed allocation anywhere below an export (the module, the card client,
// OpenSSL) comes back as one of the export's codes (100 for a fault that
// escapes its body), and the module stays usable. The outputs are not
// checked: the module writes each as it is made (SignData clears its text
// first and adds segment after segment), so a later failure leaves them.
TEST_F(MirexCard, AllocationFailuresAreReportedNotThrown) {
    char signatures[1024];
    char sig[512];
    char random[512];
    char id[64];
    char fields[2048];
    const Bytes cert = FixtureBytes("card300-sign.der");
    const std::string data = Base64(Text("server data"));
    const std::string userCert = Base64(cert);
    const std::string userSig = Base64(
        clienttest::SignSha1(clienttest::LoadPrivateKey("card300-key.pem").get(), Text("text")));
    // Each entry has a name, the call and the codes it may return when an allocation fails. Inputs
    // are prepared above, outside the calls, so that only allocations made during a call are made
    // to fail.
    const test_support::FailingCall calls[] = {
        {"SignData",
         [&] { return SignData("a||b", signatures, sizeof signatures, id, sizeof id); },
         {10, 100, 110, 120, 140, 150}},
        {"GetCardUserInfo",
         [&] {
             return GetCardUserInfo(cert.data(), static_cast<int>(cert.size()), fields,
                                    sizeof fields);
         },
         {10, 100, 110, 220}},
        {"IdentifyFirstStep",
         [&] {
             return IdentifyFirstStep(data.c_str(), sig, sizeof sig, random, sizeof random, id,
                                      sizeof id);
         },
         {100, 110, 120, 140, 150, 160, 230, 240}},
        {"VerifyData",
         [&] { return VerifyData("text", userSig.c_str(), userCert.c_str(), nullptr); },
         {10, 100, 130, 160, 170, 180, 250, 270}},
    };
    // The calls need an open card and a stored PIN, so this setup is passed along with each of
    // them.
    const auto open = [] {
        ASSERT_EQ(InitCpuCard(), 0);
        ASSERT_EQ(VerifyPwd(kPin), 0);
    };
    const auto close = [] { CloseCpuCard(); };
    // InitCpuCard is itself the call under test, so nothing is opened beforehand; close still
    // undoes an attempt that succeeds.
    test_support::ExpectEveryAllocationFailureReported(
        {"InitCpuCard", [] { return InitCpuCard(); }, {30, 50, 60, 70, 80, 100}}, [] {}, close);
    // After all the interrupted attempts and the closing, no client build may be left loaded.
    EXPECT_TRUE(LoadedClientBuilds().empty());
    for (const test_support::FailingCall& call : calls) {
        test_support::ExpectEveryAllocationFailureReported(call, open, close);
    }
}

}  // namespace
}  // namespace mirextest
