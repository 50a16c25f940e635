// SPDX-License-Identifier: Apache-2.0
// The provider's exports through the real pcscd and an emulated card, with
// OpenSSL as the judge of every signature and envelope.
#include <fcntl.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <set>
#include <thread>

#include "ProviderCopy.h"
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
using provider_test::ProviderCopy;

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

bool AddComment(X509* x509, const std::string& text) {
    X509_EXTENSION* extension =
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_netscape_comment, text.c_str());
    const bool added = extension != nullptr && X509_add_ext(x509, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// card300-enc.der grown by a comment extension to exactly `size` bytes and
// signed again by the root: a valid certificate of that size; empty when no
// comment length gives it.
Bytes EncryptionCertificateOfSize(std::size_t size) {
    const Bytes original = test::ReadFileBytes(Fixture("card300-enc.der"));
    EVP_PKEY* rootKey = test::LoadPrivateKey(Fixture("root-key.pem"));
    // The extension's own header and the longer lengths around it take a few
    // bytes: start a little short and add one byte of comment at a time.
    constexpr std::size_t kHeadroom = 40;
    Bytes grown;
    for (std::size_t comment = size - original.size() - kHeadroom;
         comment < size && grown.size() < size; ++comment) {
        grown = test::Resigned(original, rootKey, [&](X509* x509) {
            return AddComment(x509, std::string(comment, 'c'));
        });
    }
    EVP_PKEY_free(rootKey);
    return grown.size() == size ? grown : Bytes{};
}

Bytes FirstHalf(const Bytes& bytes) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
}

// A certificate file of the test's system directory replaced by other bytes
// while the object lives, then put back from its fixture.
class ReplacedFile {
  public:
    ReplacedFile(std::string folder, std::string name, std::string fixture, const Bytes& bytes)
        : folder_(std::move(folder)), name_(std::move(name)), fixture_(std::move(fixture)) {
        EXPECT_TRUE(test_support::WriteFileBytes(folder_ + "/" + name_, bytes)) << name_;
    }
    ~ReplacedFile() { provider_test::PutFixture(folder_, fixture_, name_); }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

  private:
    std::string folder_;
    std::string name_;
    std::string fixture_;
};

// A FIFO that hands `first` to its first reader and `later` to every reader
// after that, one reader at a time, counting them: a certificate file that is
// replaced between two reads, with no race to win.
class SwappingFile {
  public:
    SwappingFile(std::string path, Bytes first, Bytes later)
        : path_(std::move(path)), first_(std::move(first)), later_(std::move(later)) {
        std::remove(path_.c_str());
        if (mkfifo(path_.c_str(), 0600) == 0) writer_ = std::thread([this] { Serve(); });
    }
    ~SwappingFile() {
        stopping_ = true;
        if (writer_.joinable()) {
            // A reader of our own lets the writer's open return, so that it
            // sees the stop.
            const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            writer_.join();
            if (reader >= 0) close(reader);
        }
        std::remove(path_.c_str());
    }
    SwappingFile(const SwappingFile&) = delete;
    SwappingFile& operator=(const SwappingFile&) = delete;

    bool Serving() const { return writer_.joinable(); }
    int Readers() const { return readers_; }

  private:
    void Serve() {
        for (;;) {
            const int fd = open(path_.c_str(), O_WRONLY);  // waits for a reader
            if (fd < 0) return;
            // The reader's open returns after ours: until it has, a second
            // open of ours would meet the same reader.
            WaitWhile([&] { return !ReaderHasItOpen(fd); });
            if (stopping_) {
                close(fd);
                return;
            }
            const Bytes& content = readers_++ == 0 ? first_ : later_;
            for (std::size_t done = 0; done < content.size();) {
                const ssize_t written = write(fd, content.data() + done, content.size() - done);
                if (written <= 0) break;
                done += static_cast<std::size_t>(written);
            }
            close(fd);
            // The reader sees the end of the file only while no writer has it
            // open: it must be gone before the next one is served.
            WaitWhile([&] { return ReaderHasItOpen(-1); });
        }
    }

    template <typename Condition>
    void WaitWhile(Condition condition) const {
        while (!stopping_ && condition()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Whether a file descriptor of this process other than `writer` has the
    // FIFO open (one still waiting in its open has none yet).
    bool ReaderHasItOpen(int writer) const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            if (entry.path().filename() == std::to_string(writer)) continue;
            if (std::filesystem::read_symlink(entry.path(), error) == path_) return true;
        }
        return false;
    }

    std::string path_;
    Bytes first_;
    Bytes later_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> readers_{0};
    std::thread writer_;
};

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

    // TKVCLientSignData's signature text for the challenge, or the code.
    int ClientAnswer(const Bytes& challenge, std::string* text) {
        char signature[300] = {};
        unsigned length = sizeof signature;
        char random[32] = {};
        const int rc =
            TKVCLientSignData(Base64(challenge).c_str(), signature, &length, random, errText);
        text->assign(signature, rc == 0 ? length : 0);
        return rc;
    }

    // The envelope PEM text of TKVSealEnvelope, or the code.
    int Seal(const char* data, std::string* pem) {
        pem->assign(1000, '\0');
        unsigned length = static_cast<unsigned>(pem->size());
        const int rc = TKVSealEnvelope(data, pem->data(), &length, errText);
        pem->resize(rc == 0 ? length : 0);
        return rc;
    }

    // The text the failure of `rc` leaves in errText.
    void ExpectTextOf(int rc) {
        if (rc == 54050) {
            ExpectText("打开证书失败");
        } else if (rc != 0) {
            EXPECT_STREQ(errText, vkGetErrMsg(rc)) << rc;
        }
    }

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

// Whatever the provider holds as PIN before a verification (zeros) would
// cost the holder a try at the card at every call, and three lock it.
TEST_F(Provider, ClientAnswerNeedsAVerifiedPinAndLeavesTheCardAlone) {
    const Bytes challenge = BytesOf("server-nonce");
    std::string text;
    ASSERT_EQ(TKVInitCard(errText), 0);
    ClearHistory(0);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(ClientAnswer(challenge, &text), 54120) << call;
        ExpectText("未验证密码!");
    }
    EXPECT_TRUE(History(0).empty());

    // Closing forgets the PIN verified before; a new open does not bring it back.
    ASSERT_EQ(TKVVerifyPassword(kPin, errText), 0);
    ASSERT_EQ(TKVCloseCard(errText), 0);
    ASSERT_EQ(TKVInitCard(errText), 0);
    ClearHistory(0);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(ClientAnswer(challenge, &text), 54120) << call;
    }
    EXPECT_TRUE(History(0).empty());

    // Every try is still there: the right PIN is taken and the answer signed.
    ASSERT_EQ(TKVVerifyPassword(kPin, errText), 0);
    ASSERT_EQ(ClientAnswer(challenge, &text), 0);
    EXPECT_TRUE(SignedByCard(challenge, DecodeWithAlphabet(kAlphabetOne, text)));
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
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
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

// An envelope whose text deciphers but carries no end marker: the card
// opens the key block, the text is deciphered, and the opening fails. The
// caller's buffer must not keep the deciphered text.
TEST_F(Provider, AFailedEnvelopeOpeningLeavesNoPlaintext) {
    ASSERT_EQ(TKVInitCard(errText), 0);
    const std::string secret = "secret text, no marker after it.";  // 32 bytes, no "1"
    const Bytes sessionKey(16, 0x5A);
    EVP_PKEY* cardKey = test::CertificateKey(test::ReadFileBytes(Fixture("card300-enc.der")));
    ASSERT_NE(cardKey, nullptr);
    Bytes envelope = test::RsaPkcs1(cardKey, sessionKey, true);
    EVP_PKEY_free(cardKey);
    const Bytes body = test::Aes128Cbc(sessionKey, BytesOf(secret), true);
    ASSERT_EQ(envelope.size(), 128u);
    ASSERT_EQ(body.size(), secret.size());
    envelope.insert(envelope.end(), body.begin(), body.end());

    std::string plain(300, '\x55');
    unsigned length = static_cast<unsigned>(plain.size());
    const int rc = TKVOpenEnvelope(Base64(envelope).c_str(), plain.data(), &length, errText);
    EXPECT_NE(rc, 0);
    ExpectTextOf(rc);
    EXPECT_EQ(plain.find("secret"), std::string::npos);
}

// Certificate files that do not fit are refused before any of their bytes
// reach the card access library (which takes the envelope key from a
// certificate without a length): a file longer than the 2000 bytes read is
// refused whole (54050), one that does not hold the whole certificate its
// header announces gets the library's own code for such a certificate.
TEST_F(Provider, CertificatesThatDoNotFitAreRefused) {
    ASSERT_EQ(TKVInitCard(errText), 0);
    const Bytes encryption = test::ReadFileBytes(Fixture("card300-enc.der"));
    const struct {
        const char* what;
        Bytes env;
        int code;
    } envelopeCases[] = {
        {"2000 bytes", EncryptionCertificateOfSize(2000), 0},
        {"2001 bytes", EncryptionCertificateOfSize(2001), 54050},
        {"2443 bytes", EncryptionCertificateOfSize(2443), 54050},
        {"first half", FirstHalf(encryption), 51050},
        {"empty", {}, 51050},
    };
    for (const auto& c : envelopeCases) {
        const ReplacedFile env(system_->Path(), "env.cer", "card300-enc.der", c.env);
        std::string pem;
        const int rc = Seal("data", &pem);
        EXPECT_EQ(rc, c.code) << c.what;
        ExpectTextOf(rc);
    }

    // The verification paths, with the server certificate or the root cut.
    const std::string dataPem = Base64(BytesOf("data"));
    const std::string signaturePem = Base64(Bytes(128, 0x01));
    const struct {
        const char* name;
        const char* fixture;
    } cutFiles[] = {{"server1s.cer", "server1s.cer"}, {"root.cer", "root.der"}};
    for (const auto& file : cutFiles) {
        const ReplacedFile cut(system_->Path(), file.name, file.fixture,
                               FirstHalf(test::ReadFileBytes(Fixture(file.fixture))));
        int rc = TKVVerifySignData("data", signaturePem.c_str(), errText);
        EXPECT_EQ(rc, 51050) << "TKVVerifySignData, " << file.name;
        ExpectTextOf(rc);
        rc = TKVClientVerify(dataPem.c_str(), signaturePem.c_str(), nullptr, errText);
        EXPECT_EQ(rc, 51050) << "TKVClientVerify, " << file.name;
    }
}

// The certificate file is swapped after its first read for one of another CA
// whose key made the signature. Read once, the signature is checked with the
// key of the certificate the root vouched for, and fails.
TEST_F(Provider, EachCertificateIsReadOncePerCall) {
    EVP_PKEY* signerKey = test::LoadPrivateKey(Fixture("verify-key.pem"));
    ASSERT_NE(signerKey, nullptr);
    const Bytes data = BytesOf("text signed by an unchecked key");
    const std::string text(data.begin(), data.end());
    const std::string signaturePem = Base64(test::SignSha1(signerKey, data));
    EVP_PKEY_free(signerKey);
    const ProviderCopy copy(folder_->Path() + "-swapped", provider_test::TkvFile(),
                            "[certs]\nverify=swapped.cer\n");
    ASSERT_TRUE(copy.Loaded());
    ASSERT_EQ(copy.InitCard(), 0);
    const std::string dataPem = Base64(data);
    const struct {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"TKVVerifySignData", [&] { return copy.VerifySignData(text.c_str(), signaturePem); }},
        {"TKVClientVerify",
         [&] {
             char ignored[256];
             return copy.Find<int(const char*, const char*, const char*, char*)>("TKVClientVerify")(
                 dataPem.c_str(), signaturePem.c_str(), "swapped.cer", ignored);
         }},
    };
    for (const auto& c : cases) {
        const SwappingFile swapped(copy.Folder() + "/swapped.cer",
                                   test::ReadFileBytes(Fixture("server1s.cer")),
                                   test::ReadFileBytes(Fixture("verify-other-issuer.der")));
        ASSERT_TRUE(swapped.Serving()) << c.what;
        EXPECT_NE(c.call(), 0) << c.what;
        EXPECT_EQ(swapped.Readers(), 1) << c.what;
    }
    copy.Close();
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
