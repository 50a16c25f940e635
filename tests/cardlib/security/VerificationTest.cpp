// SPDX-License-Identifier: Apache-2.0
// Signature and certificate verification through the exports, no card
// needed, compared with OpenSSL on the fixture PKI.
#include <openssl/bn.h>
#include <unistd.h>

#include <ctime>

#include "CardExportsSupport.h"
#include "OpenSslReference.h"
#include "support/CertificateChanges.h"

namespace {

using test::Bytes;
using test::Fixture;
using test::ReadFileBytes;
using test_support::KeyWithRoomAboveModulus;
using test_support::PaddedModulus;
using test_support::PlusModulus;

// Exercises the exports that verify signatures and certificates, using fixture certificates,
// damaged copies and certificates altered and signed again during the test. Two helpers translate
// OpenSSL's opinion into the library's codes: OpenSslVerdict runs the command-line tool over leaf
// and root, while OpenSslValidity compares dates alone. A typical test takes DER bytes from a
// fixture, changes a field or a raw byte, signs again where the signature must stay good, and
// hands the result to an export. Where OpenSSL's answer is checked beside the library's, a wrong
// expectation shows up as well as a wrong library.
constexpr int kCardBadArgument = 51050;
constexpr int kMismatch = 51370;
constexpr int kNoPublicKey = 51660;
constexpr int kNotYetValid = 51570;
constexpr int kExpired = 51580;

class Verification : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. No card is inserted or opened here, so the
    // exports have to work without one.
    static void SetUpTestSuite() { setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1); }
};

// What `openssl verify -attime` says of the certificate under the root, in
// the library's codes.
int OpenSslVerdict(const std::string& certPath, const std::string& atTime) {
    // The process id keeps test processes running side by side apart. Calls within one process
    // share the name, which works because each call removes the directory before it returns.
    const std::string dir = "/tmp/veska-verify-" + std::to_string(getpid());
    test::RunCommand("mkdir -p " + dir);
    test::RunCommand("openssl x509 -inform DER -in " + Fixture("root.der") + " -out " + dir +
                     "/root.pem");
    test::RunCommand("openssl x509 -inform DER -in " + certPath + " -out " + dir + "/leaf.pem");
    // timegm reads the fields as UTC, so the result does not depend on the machine's time zone;
    // mktime would shift it. For example, 20261214120000 becomes 1797249600.
    std::tm tm{};
    strptime(atTime.c_str(), "%Y%m%d%H%M%S", &tm);
    const std::string epoch = std::to_string(timegm(&tm));
    // Level 0 lifts OpenSSL's minimum strength for keys and digests. The verdict then rests on
    // signature, chain and dates, not on a policy about 1024-bit keys such as the server's.
    const std::string out = test::RunCommand("openssl verify -auth_level 0 -attime " + epoch +
                                             " -CAfile " + dir + "/root.pem " + dir + "/leaf.pem");
    test::RunCommand("rm -rf " + dir);
    // The verdict is read from the printed text. The date messages match whether they concern the
    // leaf or the root, and whatever is neither OK nor a date message becomes kMismatch.
    if (out.find(": OK") != std::string::npos) return 0;
    if (out.find("certificate has expired") != std::string::npos) return kExpired;
    if (out.find("not yet valid") != std::string::npos) return kNotYetValid;
    return kMismatch;
}

// Offsets count back from the end starting at 1, so 1 is the last byte, which belongs to the
// signature; 0 would index past the end. Flipping one bit keeps the file's length. The caller
// removes the file.
std::string WithChangedByte(const std::string& file, long offsetFromEnd, const std::string& name) {
    Bytes der = ReadFileBytes(Fixture(file));
    der[der.size() - static_cast<std::size_t>(offsetFromEnd)] ^= 0x01;
    const std::string path = "/tmp/veska-" + name + "-" + std::to_string(getpid()) + ".der";
    test::WriteFileBytes(path, der);
    return path;
}

TEST_F(Verification, CertificatesAgreeWithOpenSsl) {
    const std::string signatureByte = WithChangedByte("server1s.cer", 1, "sigbyte");
    // A byte of the subject's common name, well inside the signed body.
    Bytes body = ReadFileBytes(Fixture("server1s.cer"));
    // Flipping bit 0x20 below turns the leading 'v' (0x76) into 'V' (0x56). The name keeps its
    // length and stays valid text, so the DER still parses and the change has to be caught by the
    // signature.
    const std::string cn = "veska-test-server";
    const auto at = std::search(body.begin(), body.end(), cn.begin(), cn.end());
    ASSERT_NE(at, body.end());
    *at ^= 0x20;
    const std::string bodyByte = "/tmp/veska-bodybyte-" + std::to_string(getpid()) + ".der";
    test::WriteFileBytes(bodyByte, body);

    // The library checks the signature under the root, the validity of the
    // certificate and that of the root (2020 to 2049). Where OpenSSL would
    // judge the same (not exactly on the certificate's notAfter, which the
    // library counts as inside), its verdict must agree.
    const int kValid = 0;
    // The last field tells whether OpenSSL's tool is asked too. The row at 20451231235959 sits on
    // the leaf's own notAfter, where the library says valid, so it is left out of the comparison.
    // The root's end behaves differently: at 20491231235959 the library, too, is expected to say
    // expired.
    const struct {
        std::string cert;
        std::string atTime;
        int expected;
        bool comparable;
    } cases[] = {
        {Fixture("server1s.cer"), "20261214120000", kValid, true},
        {Fixture("card300-sign.der"), "20261214120000", kValid, true},
        {Fixture("card300-sign.der"), "20451231235959", kValid, false},  // notAfter itself
        {Fixture("card300-sign.der"), "20250101000000", kValid, true},   // notBefore itself
        {Fixture("card300-sign.der"), "20460101000000", kExpired, true},
        {Fixture("card300-sign.der"), "20241231235959", kNotYetValid, true},
        {Fixture("card300-sign.der"), "20991231235959", kExpired, true},
        {Fixture("verify-expired.der"), "20261214120000", kExpired, true},
        // Inside the certificate's period, outside the root's.
        {Fixture("verify-expired.der"), "20120101000000", kNotYetValid, true},
        {Fixture("verify-not-yet-valid.der"), "20261214120000", kNotYetValid, true},
        {Fixture("verify-not-yet-valid.der"), "20450101000000", kValid, true},
        {Fixture("verify-other-issuer.der"), "20261214120000", kMismatch, true},
        {Fixture("verify-tampered.der"), "20261214120000", kMismatch, true},
        {Fixture("verify-generalized-time.der"), "20261214120000", kNotYetValid, true},
        {Fixture("verify-generalized-time.der"), "20600101000000", kExpired, true},
        {Fixture("verify-mixed-time.der"), "20481231000000", kValid, true},
        {Fixture("verify-mixed-time.der"), "20491231235959", kExpired,
         true},  // the root's notAfter
        {Fixture("verify-mixed-time.der"), "20520101000000", kExpired, true},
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
        if (c.comparable) {
            EXPECT_EQ(OpenSslVerdict(c.cert, c.atTime), c.expected)
                << "OpenSSL on " << c.cert << " at " << c.atTime;
        }
    }
    std::remove(signatureByte.c_str());
    std::remove(bodyByte.c_str());
}

TEST_F(Verification, NullOrEmptyTimeMeansNow) {
    const Bytes root = ReadFileBytes(Fixture("root.der"));
    const Bytes valid = ReadFileBytes(Fixture("server1s.cer"));
    const Bytes expired = ReadFileBytes(Fixture("verify-expired.der"));
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the loop's list without a common type to deduce. These calls use the
    // real clock, so the expected 0 holds as long as the server certificate is within its
    // validity.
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
    // The key comes back as a raw pointer owned by this test, hence the EVP_PKEY_free at the end;
    // later tests hold theirs in a PkeyPtr.
    EVP_PKEY* key = test::LoadPrivateKey(Fixture("server-key.pem"));
    ASSERT_NE(key, nullptr);
    const Bytes cert = ReadFileBytes(Fixture("server1s.cer"));
    unsigned char modulus[128];
    // Carries the buffer's size into the call and the modulus length out of it. 128 bytes means a
    // 1024-bit key, the size passed to the verify calls below.
    unsigned modulusLength = sizeof modulus;
    ASSERT_EQ(vkGetPubKeyFromCert(cert.data(), modulus, &modulusLength), 0);
    ASSERT_EQ(modulusLength, 128u);

    const Bytes data = {'s', 'e', 'r', 'v', 'e', 'r', ' ', 'd', 'a', 't', 'a'};
    Bytes signature = test::SignSha1(key, data);
    ASSERT_EQ(signature.size(), 128u);
    EXPECT_EQ(vkVerifyData(modulus, 128, data.data(), static_cast<int>(data.size()),
                           signature.data(), 128),
              0);
    // The digest is computed outside the library, so the same signature must pass both when the
    // library hashes the data and when it is given the 20-byte SHA-1 value.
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
    // With all bits set the value is 2^1024 - 1, the largest that 128 bytes can hold, so it
    // exceeds the modulus whatever key the fixture contains.
    EXPECT_EQ(vkVerifyData(modulus, 128, data.data(), static_cast<int>(data.size()),
                           aboveModulus.data(), 128),
              kMismatch);
    // A bit in the middle, far from the leading bytes that decide the comparison with the modulus.
    // This covers a value in range that decodes to the wrong block, where the case above covers
    // one out of range.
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
    // The signature is fixed to the one made over the challenge, so passing other data must fail
    // as a mismatch. In the 2099 call certificate, data and signature all belong together, which
    // leaves the date as the reason for kExpired.
    const auto verifyServer = [&](const Bytes& cert, const Bytes& data, const char* atTime) {
        return vkVerifyServer(root.data(), static_cast<int>(root.size()), cert.data(),
                              static_cast<int>(cert.size()), atTime, data.data(),
                              static_cast<int>(data.size()), signature.data(),
                              static_cast<int>(signature.size()));
    };
    EXPECT_EQ(verifyServer(server, challenge, nullptr), 0);
    EXPECT_EQ(verifyServer(server, Bytes{9, 9}, nullptr), kMismatch);
    EXPECT_EQ(verifyServer(expired, challenge, nullptr), kExpired);
    EXPECT_EQ(verifyServer(server, challenge, "20990101000000"), kExpired);
    EVP_PKEY_free(key);
}

TEST_F(Verification, MalformedCertificatesGiveClearCodes) {
    const Bytes root = ReadFileBytes(Fixture("root.der"));
    const Bytes good = ReadFileBytes(Fixture("server1s.cer"));
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes oversized = good;
    oversized[2] = 0x7F;  // outer length far beyond the bytes given
    // 0x84 announces four length bytes, here 0xFFFFFFF0, which is -16 when held in a signed 32-bit
    // integer. A bounds check done in such a type would let it through.
    Bytes hugeLength = {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xF0, 0x30, 0x00};
    Bytes garbage(300, 0xA5);
    // The outer length 6 fits the eight bytes exactly, so the damage shows one level down: the
    // inner SEQUENCE claims 0xFFFF bytes where two are left.
    Bytes tinyTbs = {0x30, 0x06, 0x30, 0x82, 0xFF, 0xFF, 0x00, 0x00};
    // Each buffer goes in with its true size, against which the bad inner lengths have to be
    // caught. It is tried as the certificate to verify, as the source of a holder name and as the
    // issuer; any non-zero code will do.
    for (const Bytes* cert : {&truncated, &oversized, &hugeLength, &garbage, &tinyTbs}) {
        const int rc = vkVerifyCert(root.data(), static_cast<int>(root.size()), cert->data(),
                                    static_cast<int>(cert->size()), "20261214120000");
        EXPECT_NE(rc, 0);
        char value[512];
        unsigned valueLength = sizeof value;
        EXPECT_NE(vkGetInfoFromCert(cert->data(), static_cast<int>(cert->size()),
                                    VK_CERT_ITEM_HOLDER_NAME, value, &valueLength),
                  0);
        // The certificate as issuer: its key cannot be read.
        EXPECT_NE(vkVerifyCert(cert->data(), static_cast<int>(cert->size()), good.data(),
                               static_cast<int>(good.size()), nullptr),
                  0);
    }
}

// Returns bool to suit the change callback of Resigned, which yields an empty result on false. The
// caller keeps ownership of the key.
bool SetPublicKey(X509* certificate, EVP_PKEY* key) {
    return X509_set_pubkey(certificate, key) == 1;
}

// Raising to the public exponent modulo n gives the same result for s and s + n, so arithmetic
// alone would accept both. With n = 33 and e = 3, 2 gives 8, and 35 gives 42875 mod 33 = 8 as
// well. A verifier must therefore refuse values not below the modulus before it calculates.
TEST_F(Verification, SignaturePlusModulusIsRefusedAsOpenSslDoes) {
    const test_support::PkeyPtr key = KeyWithRoomAboveModulus();
    ASSERT_NE(key, nullptr);
    const Bytes modulus = PaddedModulus(key.get());
    // The key certifies itself and a server certificate: the issuer and
    // server keys of vkVerifyCert and vkVerifyServer.
    const auto withKey = [&](X509* certificate) { return SetPublicKey(certificate, key.get()); };
    const Bytes root = test::Resigned(ReadFileBytes(Fixture("root.der")), key.get(), withKey);
    ASSERT_FALSE(root.empty());
    Bytes data;
    Bytes signature;
    Bytes shifted;
    // PKCS#1 v1.5 signatures are deterministic, so signing the same data again would give the same
    // value; the counter in the last byte makes each round a new attempt. The loop stops with
    // data, signature and shifted belonging together.
    for (std::uint8_t i = 0; shifted.empty() && i < 100; ++i) {
        data = {'d', 'a', 't', 'a', i};
        signature = test::SignSha1(key.get(), data);
        shifted = PlusModulus(signature, modulus);
    }
    ASSERT_FALSE(shifted.empty());
    ASSERT_TRUE(test_support::OpenSslVerifiesSha1(key.get(), data, signature));
    EXPECT_FALSE(test_support::OpenSslVerifiesSha1(key.get(), data, shifted));

    const auto verifyData = [&](const Bytes& candidate) {
        return vkVerifyData(modulus.data(), 128, data.data(), static_cast<int>(data.size()),
                            candidate.data(), 128);
    };
    EXPECT_EQ(verifyData(signature), 0);
    EXPECT_EQ(verifyData(shifted), kMismatch);
    // The boundary case: n itself is congruent to 0, so it is the smallest value that the range
    // check has to refuse.
    EXPECT_EQ(verifyData(modulus), kMismatch);
    unsigned char digest[20];
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_sha1(), nullptr);
    EXPECT_EQ(vkVerifyDataNoHash(modulus.data(), 128, digest, 20, shifted.data(), 128), kMismatch);

    Bytes server = test::Resigned(ReadFileBytes(Fixture("server1s.cer")), key.get(), withKey);
    ASSERT_FALSE(server.empty());
    const auto verifyServer = [&](const Bytes& candidate) {
        return vkVerifyServer(root.data(), static_cast<int>(root.size()), server.data(),
                              static_cast<int>(server.size()), "20261214120000", data.data(),
                              static_cast<int>(data.size()), candidate.data(), 128);
    };
    EXPECT_EQ(verifyServer(signature), 0);
    EXPECT_EQ(verifyServer(shifted), kMismatch);

    // The certificate's own signature raised by the modulus: a fresh serial
    // until s + n fits.
    Bytes shiftedCert;
    // Each round signs server again under the next serial, which changes the signed body and with
    // it the signature. On success the loop ends at once, so server remains the certificate from
    // which shiftedCert was made.
    for (long serial = 1; shiftedCert.empty() && serial < 100; ++serial) {
        server = test::Resigned(server, key.get(), [serial](X509* certificate) {
            return ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial) == 1;
        });
        // The signature is the last element of a certificate, so with a 1024-bit key it is the
        // final 128 bytes. Writing the raised value over them leaves every DER length correct.
        const Bytes certSignature(server.end() - 128, server.end());
        const Bytes raised = PlusModulus(certSignature, modulus);
        if (raised.empty()) continue;
        shiftedCert = server;
        std::copy(raised.begin(), raised.end(), shiftedCert.end() - 128);
    }
    ASSERT_FALSE(shiftedCert.empty());
    const auto verifyCert = [&](const Bytes& cert) {
        return vkVerifyCert(root.data(), static_cast<int>(root.size()), cert.data(),
                            static_cast<int>(cert.size()), "20261214120000");
    };
    // The two certificates differ in those last 128 bytes alone, so acceptance of one and refusal
    // of the other comes down to the signature value.
    EXPECT_TRUE(test::OpenSslVerifiesSignature(server, key.get()));
    EXPECT_EQ(verifyCert(server), 0);
    EXPECT_FALSE(test::OpenSslVerifiesSignature(shiftedCert, key.get()));
    EXPECT_EQ(verifyCert(shiftedCert), kMismatch);
}

// Every byte outside the signed part (the outer header, the signature
// algorithm, the BIT STRING) changed to each other value: whatever OpenSSL's
// X509_verify refuses, vkVerifyCert refuses too.
TEST_F(Verification, NoChangeOutsideTheSignedPartVerifies) {
    const Bytes root = ReadFileBytes(Fixture("root.der"));
    const Bytes cert = ReadFileBytes(Fixture("server1s.cer"));
    const test_support::PkeyPtr rootKey(test::CertificateKey(root));
    ASSERT_NE(rootKey, nullptr);
    const auto verify = [&](const Bytes& candidate) {
        return vkVerifyCert(root.data(), static_cast<int>(root.size()), candidate.data(),
                            static_cast<int>(candidate.size()), "20261214120000");
    };
    ASSERT_EQ(verify(cert), 0);
    ASSERT_TRUE(test::OpenSslVerifiesSignature(cert, rootKey.get()));
    // 30 82 LL LL, then tbsCertificate 30 82 LL LL ...
    ASSERT_EQ(cert[1], 0x82);
    ASSERT_EQ(cert[5], 0x82);
    const std::size_t signedStart = 4;
    // Four bytes of outer header, four of the inner header, then the inner length. Length bytes 01
    // F0, for instance, mean 496 and an end at 504. The inner header counts as signed, because the
    // signature covers the whole tbsCertificate element.
    const std::size_t signedEnd = signedStart + 4 + (std::size_t{cert[6]} << 8 | cert[7]);
    int changes = 0;
    for (std::size_t offset = 0; offset < cert.size(); ++offset) {
        // On reaching the signed part the offset jumps past it, and the rest of this round already
        // works on the first byte behind it.
        if (offset == signedStart) offset = signedEnd;
        for (int value = 0; value < 256; ++value) {
            if (value == cert[offset]) continue;
            Bytes changed = cert;
            changed[offset] = static_cast<std::uint8_t>(value);
            ++changes;
            if (!test::OpenSslVerifiesSignature(changed, rootKey.get())) {
                EXPECT_NE(verify(changed), 0) << "byte " << offset << " set to " << value;
            }
        }
    }
    // Each offset contributes 255 changes, so this passes only if more than 140 offsets were
    // visited. It guards against wrongly computed bounds that would leave the loop little to try.
    EXPECT_GT(changes, 255 * 140);
}

// Where the time lies in the certificate's validity as OpenSSL compares
// times (both bounds inside), in the library's codes.
int OpenSslValidity(const Bytes& der, const std::string& atTime) {
    const unsigned char* p = der.data();
    const test_support::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    ASN1_TIME* at = ASN1_TIME_new();
    // The appended Z turns a text such as 20491231235959 into the GeneralizedTime form that
    // OpenSSL parses.
    const bool ok = x509 && at != nullptr && ASN1_TIME_set_string(at, (atTime + "Z").c_str()) == 1;
    const int afterStart = ok ? ASN1_TIME_compare(at, X509_get0_notBefore(x509.get())) : -2;
    const int beforeEnd = ok ? ASN1_TIME_compare(at, X509_get0_notAfter(x509.get())) : -2;
    ASN1_TIME_free(at);
    // ASN1_TIME_compare answers -1, 0 or 1, and -2 on error, the value also used above when
    // parsing failed. It has to be tested first, or an error would pass for "not yet valid". The
    // -1 returned here matches none of the expected codes, so the caller's comparison fails.
    if (afterStart == -2 || beforeEnd == -2) return -1;
    if (afterStart < 0) return kNotYetValid;
    return beforeEnd > 0 ? kExpired : 0;
}

// The validity as UTCTime: years 50 to 99 are 1950 to 1999 (RFC 5280), 00 to
// 49 are 2000 to 2049; OpenSSL reads them the same way.
// A root that cannot stand for a chain, as OpenSSL's chain verification
// refuses it, is refused with the code of a chain that does not verify; the
// same root signed again (a root's own signature is never checked) serves.
TEST_F(Verification, RootsThatCannotStandForAChainAreRefused) {
    const test_support::PkeyPtr rootKey(test::LoadPrivateKey(Fixture("root-key.pem")));
    ASSERT_NE(rootKey, nullptr);
    const Bytes cert = ReadFileBytes(Fixture("server1s.cer"));
    for (const auto& c : test_support::RootChanges()) {
        // Signing again does not by itself replace the key inside the root, so the server
        // certificate's signature can still verify under it and the outcome hinges on the change.
        // An empty result means that parsing or signing failed.
        const Bytes root =
            test::Resigned(ReadFileBytes(Fixture("root.der")), rootKey.get(), [&](X509* r) {
                c.change(r);
                return true;
            });
        ASSERT_FALSE(root.empty()) << c.what;
        EXPECT_EQ(vkVerifyCert(root.data(), static_cast<int>(root.size()), cert.data(),
                               static_cast<int>(cert.size()), "20300101000000"),
                  c.stillARoot ? 0 : kMismatch)
            << c.what;
    }
}

TEST_F(Verification, TwoDigitYearsFollowRfc5280) {
    const test_support::PkeyPtr rootKey(test::LoadPrivateKey(Fixture("root-key.pem")));
    ASSERT_NE(rootKey, nullptr);
    // The fixture root valid over every moment below.
    const Bytes root =
        test::Resigned(ReadFileBytes(Fixture("root.der")), rootKey.get(), [](X509* certificate) {
            // The first text has a two-digit year and means 1950; the second has four digits and
            // means 2100. With the fixture's own period, 2020 to 2049, the root's dates would
            // decide cases such as 19991231235959 before the leaf's were seen.
            return ASN1_TIME_set_string(X509_getm_notBefore(certificate), "500101000000Z") == 1 &&
                   ASN1_TIME_set_string(X509_getm_notAfter(certificate), "21000101000000Z") == 1;
        });
    ASSERT_FALSE(root.empty());
    // The rows sit on both sides of the turn between 49 and 50. Reading 90 to 99 as 2090 to 2099
    // would make the first row "not yet valid" instead of expired, and reading 50 as 2050 would
    // put the start of the 50-to-49 rows after their end.
    const struct {
        const char* notBefore;  // UTCTime text
        const char* notAfter;
        const char* atTime;
        int expected;
    } cases[] = {
        {"900101000000Z", "991231235959Z", "20261214120000", kExpired},
        {"900101000000Z", "991231235959Z", "19991231235959", 0},
        {"900101000000Z", "991231235959Z", "19891231235959", kNotYetValid},
        {"500101000000Z", "491231235959Z", "20491231235959", 0},
        {"500101000000Z", "491231235959Z", "19500101000000", 0},
        {"500101000000Z", "491231235959Z", "19491231235959", kNotYetValid},
        {"500101000000Z", "491231235959Z", "20500101000000", kExpired},
        {"000101000000Z", "300101000000Z", "20261214120000", 0},
    };
    for (const auto& c : cases) {
        const Bytes cert = test::Resigned(
            ReadFileBytes(Fixture("card300-sign.der")), rootKey.get(), [&](X509* certificate) {
                return ASN1_TIME_set_string(X509_getm_notBefore(certificate), c.notBefore) == 1 &&
                       ASN1_TIME_set_string(X509_getm_notAfter(certificate), c.notAfter) == 1;
            });
        ASSERT_FALSE(cert.empty());
        EXPECT_EQ(vkVerifyCert(root.data(), static_cast<int>(root.size()), cert.data(),
                               static_cast<int>(cert.size()), c.atTime),
                  c.expected)
            << c.notBefore << " to " << c.notAfter << " at " << c.atTime;
        // The date helper is used here because some rows lie exactly on notAfter, which the
        // command-line check counts as expired, and because that check would use the fixture root
        // instead of this one.
        EXPECT_EQ(OpenSslValidity(cert, c.atTime), c.expected)
            << "OpenSSL: " << c.notBefore << " to " << c.notAfter << " at " << c.atTime;

        char info[1024];
        unsigned length = sizeof info;
        ASSERT_EQ(vkGetUserInfoFromCert(cert.data(), static_cast<int>(cert.size()), info, &length,
                                        "|", 1),
                  0);
        const std::string text(info, length);
        // Builds the expected 14 digits from the first digit of the year and drops the Z:
        // 900101000000Z becomes 19900101000000, and 491231235959Z becomes 20491231235959. The
        // search below thus also checks that the info text applies the same century rule.
        const auto fullYear = [](const char* utcTime) {
            return std::string(utcTime[0] >= '5' ? "19" : "20") + std::string(utcTime, 12);
        };
        EXPECT_NE(text.find("|" + fullYear(c.notBefore) + "|" + fullYear(c.notAfter)),
                  std::string::npos)
            << text;
    }
}

// Keys of fewer than 1024 bits are refused where a key is read from a
// certificate or used.
TEST_F(Verification, KeysShorterThan1024BitsAreRefused) {
    // 1000 bits make a 125-byte modulus, near enough to 128 bytes to be padded into the size the
    // exports expect.
    const test_support::PkeyPtr shortKey = test::FreshRsaKey(1000);
    ASSERT_NE(shortKey, nullptr);
    const auto withShortKey = [&](X509* certificate) {
        return SetPublicKey(certificate, shortKey.get());
    };
    const Bytes shortRoot =
        test::Resigned(ReadFileBytes(Fixture("root.der")), shortKey.get(), withShortKey);
    const Bytes leaf =
        test::Resigned(ReadFileBytes(Fixture("server1s.cer")), shortKey.get(), withShortKey);
    ASSERT_FALSE(shortRoot.empty());
    ASSERT_FALSE(leaf.empty());
    // The signature is good in OpenSSL's eyes, so the refusals below can be put down to the key's
    // length.
    ASSERT_TRUE(test::OpenSslVerifiesSignature(leaf, shortKey.get()));

    unsigned char modulus[128];
    unsigned modulusLength = sizeof modulus;
    EXPECT_EQ(vkGetPubKeyFromCert(leaf.data(), modulus, &modulusLength), kNoPublicKey);
    EXPECT_EQ(vkVerifyCert(shortRoot.data(), static_cast<int>(shortRoot.size()), leaf.data(),
                           static_cast<int>(leaf.size()), "20261214120000"),
              kNoPublicKey);

    // The short modulus padded to 128 bytes, with a signature it made.
    const Bytes padded = PaddedModulus(shortKey.get());
    ASSERT_EQ(padded.size(), 128u);
    const Bytes data = {'s', 'h', 'o', 'r', 't'};
    Bytes signature(128, 0);
    const Bytes shortSignature = test::SignSha1(shortKey.get(), data);
    // Aligned to the right, because the value is big-endian: the three leading zero bytes fill 125
    // up to 128 without changing the number.
    std::copy(shortSignature.begin(), shortSignature.end(),
              signature.end() - static_cast<long>(shortSignature.size()));
    // The length argument says 128 and the signature is genuine, so the short key shows only in
    // the modulus's leading zeros. The expected code is the one for a bad argument, not kMismatch.
    EXPECT_EQ(vkVerifyData(padded.data(), 128, data.data(), static_cast<int>(data.size()),
                           signature.data(), 128),
              kCardBadArgument);
}

}  // namespace
