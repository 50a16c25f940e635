// Signature and certificate verification through the exports, no card
// needed, compared with OpenSSL on the fixture PKI.
#include <unistd.h>

#include <ctime>

#include "OpenSslReference.h"

namespace {

using test::Bytes;
using test::Fixture;
using test::ReadFileBytes;

constexpr int kMismatch = 51370;
constexpr int kNotYetValid = 51570;
constexpr int kExpired = 51580;

class Verification : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, so the variable is in place before any export
    // is called.
    static void SetUpTestSuite() { setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1); }
};

// What `openssl verify -attime` says of the certificate under the root, in
// the library's codes.
int OpenSslVerdict(const std::string& certPath, const std::string& atTime) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const std::string dir = "/tmp/veska-verify-" + std::to_string(getpid());
    test::RunCommand("mkdir -p " + dir);
    test::RunCommand("openssl x509 -inform DER -in " + Fixture("root.der") + " -out " + dir +
                     "/root.pem");
    test::RunCommand("openssl x509 -inform DER -in " + certPath + " -out " + dir + "/leaf.pem");
    // The text is read as UTC: timegm ignores the local time zone, where mktime would shift the
    // epoch by the zone's offset and move the cases that lie close to a bound. The zeroed tm
    // leaves no field undefined that strptime does not set.
    std::tm tm{};
    strptime(atTime.c_str(), "%Y%m%d%H%M%S", &tm);
    const std::string epoch = std::to_string(timegm(&tm));
    // Level 0 lifts OpenSSL's minimum strength for keys and digests, so that the verdict turns on
    // signature and dates and not on the age of the algorithms.
    const std::string out = test::RunCommand("openssl verify -auth_level 0 -attime " + epoch +
                                             " -CAfile " + dir + "/root.pem " + dir + "/leaf.pem");
    test::RunCommand("rm -rf " + dir);
    // The verdict is read from the printed text. Output that matches none of the three phrases
    // counts as a mismatch, and that includes the output after a failed conversion to PEM.
    if (out.find(": OK") != std::string::npos) return 0;
    if (out.find("certificate has expired") != std::string::npos) return kExpired;
    if (out.find("not yet valid") != std::string::npos) return kNotYetValid;
    return kMismatch;
}

// Writes a copy of the fixture with one bit flipped and returns its path; the caller removes the
// file. The offset counts from 1 for the last byte, so 0 would index past the end.
std::string WithChangedByte(const std::string& file, long offsetFromEnd, const std::string& name) {
    Bytes der = ReadFileBytes(Fixture(file));
    der[der.size() - static_cast<std::size_t>(offsetFromEnd)] ^= 0x01;
    const std::string path = "/tmp/veska-" + name + "-" + std::to_string(getpid()) + ".der";
    test::WriteFileBytes(path, der);
    return path;
}

TEST_F(Verification, CertificatesAgreeWithOpenSsl) {
    // The signature is the last element of a certificate, so the last byte of the file belongs to
    // it.
    const std::string signatureByte = WithChangedByte("server1s.cer", 1, "sigbyte");
    // A byte of the subject's common name, well inside the signed body.
    Bytes body = ReadFileBytes(Fixture("server1s.cer"));
    // The changed byte is the first letter of the name: 'v' (0x76) becomes 'V' (0x56). Length and
    // structure stay intact, so the certificate still parses and only the signature can give the
    // change away.
    const std::string cn = "veska-test-server";
    const auto at = std::search(body.begin(), body.end(), cn.begin(), cn.end());
    ASSERT_NE(at, body.end());
    *at ^= 0x20;
    const std::string bodyByte = "/tmp/veska-bodybyte-" + std::to_string(getpid()) + ".der";
    test::WriteFileBytes(bodyByte, body);

    // The library checks the signature under the root and the validity of
    // the certificate itself. Where OpenSSL would judge the same (the root
    // valid at that time, not exactly on a bound, which the library counts
    // as inside), its verdict must agree.
    const int kValid = 0;
    // The card300-sign.der rows probe both bounds and one second beyond each: 20250101000000 and
    // 20451231235959 are still valid, 20241231235959 is too early and 20460101000000 too late.
    const struct {
        std::string cert;
        std::string atTime;
        int expected;
        bool comparable;
    } cases[] = {
        {Fixture("server1s.cer"), "20261214120000", kValid, true},
        {Fixture("card300-sign.der"), "20261214120000", kValid, true},
        {Fixture("card300-sign.der"), "20451231235959", kValid, false},  // notAfter itself
        {Fixture("card300-sign.der"), "20250101000000", kValid, false},  // notBefore itself
        {Fixture("card300-sign.der"), "20460101000000", kExpired, true},
        {Fixture("card300-sign.der"), "20241231235959", kNotYetValid, true},
        {Fixture("card300-sign.der"), "20991231235959", kExpired, false},
        {Fixture("verify-expired.der"), "20261214120000", kExpired, true},
        {Fixture("verify-expired.der"), "20120101000000", kValid, false},
        {Fixture("verify-not-yet-valid.der"), "20261214120000", kNotYetValid, true},
        {Fixture("verify-not-yet-valid.der"), "20450101000000", kValid, true},
        {Fixture("verify-other-issuer.der"), "20261214120000", kMismatch, true},
        {Fixture("verify-tampered.der"), "20261214120000", kMismatch, true},
        {Fixture("verify-generalized-time.der"), "20261214120000", kNotYetValid, true},
        {Fixture("verify-generalized-time.der"), "20600101000000", kValid, false},
        {Fixture("verify-mixed-time.der"), "20481231000000", kValid, true},
        {Fixture("verify-mixed-time.der"), "20520101000000", kExpired, false},
        {signatureByte, "20261214120000", kMismatch, true},
        {bodyByte, "20261214120000", kMismatch, true},
    };
    const Bytes root = ReadFileBytes(Fixture("root.der"));
    for (const auto& c : cases) {
        const Bytes cert = ReadFileBytes(c.cert);
        ASSERT_FALSE(cert.empty()) << c.cert;
        EXPECT_EQ(vkVerifyCert(root.data(), static_cast<int>(root.size()), cert.data(),
                               static_cast<int>(cert.size()), c.atTime.c_str()),
                  c.expected)
            << c.cert << " at " << c.atTime;
        // OpenSSL is asked only where it applies the same rules; the library's own result is
        // checked in every row.
        if (c.comparable) {
            EXPECT_EQ(OpenSslVerdict(c.cert, c.atTime), c.expected)
                << "OpenSSL on " << c.cert << " at " << c.atTime;
        }
    }
    // The files have to last until the loop is done, because both ReadFileBytes and the openssl
    // program open them by path.
    std::remove(signatureByte.c_str());
    std::remove(bodyByte.c_str());
}

// This test depends on the real clock: server1s.cer has to be valid on the day of the run, and has
// to be replaced once it expires.
TEST_F(Verification, NullOrEmptyTimeMeansNow) {
    const Bytes root = ReadFileBytes(Fixture("root.der"));
    const Bytes valid = ReadFileBytes(Fixture("server1s.cer"));
    const Bytes expired = ReadFileBytes(Fixture("verify-expired.der"));
    // The cast gives both list elements the type const char*; with a bare nullptr the element type
    // could not be deduced.
    for (const char* now : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(vkVerifyCert(root.data(), static_cast<int>(root.size()), valid.data(),
                               static_cast<int>(valid.size()), now),
                  0);
        EXPECT_EQ(vkVerifyCert(root.data(), static_cast<int>(root.size()), expired.data(),
                               static_cast<int>(expired.size()), now),
                  kExpired);
    }
}

TEST_F(Verification, SignaturesByTheServerKey) {
    EVP_PKEY* key = test::LoadPrivateKey(Fixture("server-key.pem"));
    ASSERT_NE(key, nullptr);
    const Bytes cert = ReadFileBytes(Fixture("server1s.cer"));
    unsigned char modulus[128];
    // The length goes in as the room available and comes back as the size of the modulus, 128
    // bytes for this 1024-bit key.
    unsigned modulusLength = sizeof modulus;
    ASSERT_EQ(vkGetPubKeyFromCert(cert.data(), modulus, &modulusLength), 0);
    ASSERT_EQ(modulusLength, 128u);

    const Bytes data = {'s', 'e', 'r', 'v', 'e', 'r', ' ', 'd', 'a', 't', 'a'};
    Bytes signature = test::SignSha1(key, data);
    ASSERT_EQ(signature.size(), 128u);
    EXPECT_EQ(vkVerifyData(modulus, 128, data.data(), static_cast<int>(data.size()),
                           signature.data(), 128),
              0);
    // The same signature has to pass when the caller does the hashing: vkVerifyDataNoHash gets the
    // 20-byte SHA-1 digest in place of the data.
    unsigned char digest[20];
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_sha1(), nullptr);
    EXPECT_EQ(vkVerifyDataNoHash(modulus, 128, digest, 20, signature.data(), 128), 0);
    const Bytes other = {'o', 't', 'h', 'e', 'r'};
    EXPECT_EQ(vkVerifyData(modulus, 128, other.data(), static_cast<int>(other.size()),
                           signature.data(), 128),
              kMismatch);
    // A signature value above the modulus (as from another, larger key) is
    // a mismatch, not an error of the RSA operation.
    const Bytes aboveModulus(128, 0xFF);
    EXPECT_EQ(vkVerifyData(modulus, 128, data.data(), static_cast<int>(data.size()),
                           aboveModulus.data(), 128),
              kMismatch);
    // Flips one bit of the good signature in place, so any check that needs the intact signature
    // has to come before this line.
    signature[77] ^= 0x04;
    EXPECT_EQ(vkVerifyData(modulus, 128, data.data(), static_cast<int>(data.size()),
                           signature.data(), 128),
              kMismatch);
    EVP_PKEY_free(key);
}

TEST_F(Verification, ServerCheckNeedsNoCard) {
    EVP_PKEY* key = test::LoadPrivateKey(Fixture("server-key.pem"));
    ASSERT_NE(key, nullptr);
    const Bytes root = ReadFileBytes(Fixture("root.der"));
    const Bytes server = ReadFileBytes(Fixture("server1s.cer"));
    const Bytes expired = ReadFileBytes(Fixture("verify-expired.der"));
    const Bytes challenge = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Bytes signature = test::SignSha1(key, challenge);
    // Every call uses the one signature made over challenge, so passing other data must break the
    // match, while another certificate or time tests the certificate check.
    const auto verifyServer = [&](const Bytes& cert, const Bytes& data, const char* atTime) {
        return vkVerifyServer(root.data(), static_cast<int>(root.size()), cert.data(),
                              static_cast<int>(cert.size()), atTime, data.data(),
                              static_cast<int>(data.size()), signature.data(),
                              static_cast<int>(signature.size()));
    };
    EXPECT_EQ(verifyServer(server, challenge, nullptr), 0);
    EXPECT_EQ(verifyServer(server, Bytes{9, 9}, nullptr), kMismatch);
    // The reason the certificate fails comes through as its own code and is not folded into a
    // general mismatch.
    EXPECT_EQ(verifyServer(expired, challenge, nullptr), kExpired);
    EXPECT_EQ(verifyServer(server, challenge, "20990101000000"), kExpired);
    EVP_PKEY_free(key);
}

TEST_F(Verification, MalformedCertificatesGiveClearCodes) {
    const Bytes root = ReadFileBytes(Fixture("root.der"));
    const Bytes good = ReadFileBytes(Fixture("server1s.cer"));
    // Half of the bytes are gone while the outer header still announces the full length.
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes oversized = good;
    // With the header 30 82 LL LL, byte 2 is the high byte of the length, which becomes at least
    // 0x7F00, or 32512 bytes.
    oversized[2] = 0x7F;  // outer length far beyond the bytes given
    // 0x84 announces four length bytes, here 0xFFFFFFF0. That is 4294967280 bytes, or -16 if it
    // ends up in a signed 32-bit integer, so a bounds check that adds to it or compares it
    // carelessly would let it through.
    Bytes hugeLength = {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xF0, 0x30, 0x00};
    Bytes garbage(300, 0xA5);
    // The outer length of 6 fits the 8 bytes exactly; it is the inner SEQUENCE that claims 65535
    // bytes where 2 are left. A check of the outer header alone does not catch this.
    Bytes tinyTbs = {0x30, 0x06, 0x30, 0x82, 0xFF, 0xFF, 0x00, 0x00};
    for (const Bytes* cert : {&truncated, &oversized, &hugeLength, &garbage, &tinyTbs}) {
        const int rc = vkVerifyCert(root.data(), static_cast<int>(root.size()), cert->data(),
                                    static_cast<int>(cert->size()), "20261214120000");
        // Any error code will do, as the five inputs break at different points of the parsing.
        EXPECT_NE(rc, 0);
        char value[512];
        // Set anew for each certificate, because the call may overwrite it.
        unsigned valueLength = sizeof value;
        EXPECT_NE(vkGetInfoFromCert(cert->data(), static_cast<int>(cert->size()), 27, value,
                                    &valueLength),
                  0);
        // The certificate as issuer: its key cannot be read.
        EXPECT_NE(vkVerifyCert(cert->data(), static_cast<int>(cert->size()), good.data(),
                               static_cast<int>(good.size()), nullptr),
                  0);
    }
}

}  // namespace
