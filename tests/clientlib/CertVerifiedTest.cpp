// SPDX-License-Identifier: Apache-2.0
// GetCertVerified on the fixture verification table: the root comes from
// VESKA_CLIENT_ROOT or root.der in the system directory, the time from the
// text argument or the clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "EachBuild.h"
#include "FixtureFiles.h"
#include "support/CertificateChanges.h"
#include "support/FileBytes.h"
#include "support/ScopedEnvironment.h"

namespace clienttest {
namespace {

using test_support::ScopedEnvironment;

class CertVerified : public EachBuild {
  public:
    int Check(const Bytes& cert, const char* atTime) {
        return Api().getCertVerified(0, static_cast<int>(cert.size()), cert.data(), atTime);
    }
    int Check(const std::string& file, const char* atTime) {
        return Check(FixtureBytes(file), atTime);
    }

  private:
    // As a member it is set up before a test's body runs. Tests that need another root put their
    // own ScopedEnvironment over it for a block.
    ScopedEnvironment root_{"VESKA_CLIENT_ROOT", Fixture("root.der").c_str()};
};

TEST_P(CertVerified, StatusesOfTheVerificationTableNow) {
    // These statuses depend on the clock, since an empty text and a null pointer both mean now.
    // The server1s.cer row, for example, holds only from the start of 2025 to the end of 2045, the
    // bounds tested below.
    const struct {
        const char* file;
        int status;
    } cases[] = {
        {"server1s.cer", CPUCARD_CERT_VALID},
        {"card300-sign.der", CPUCARD_CERT_VALID},
        {"generic-enc.der", CPUCARD_CERT_VALID},
        {"root.der", CPUCARD_CERT_VALID},
        {"verify-mixed-time.der", CPUCARD_CERT_VALID},
        {"verify-expired.der", CPUCARD_CERT_EXPIRED},
        {"verify-not-yet-valid.der", CPUCARD_CERT_NOT_YET},
        {"verify-generalized-time.der", CPUCARD_CERT_NOT_YET},
        {"verify-other-issuer.der", CPUCARD_CERT_INVALID},
        {"other-ca.der", CPUCARD_CERT_INVALID},
        {"verify-tampered.der", CPUCARD_CERT_TAMPERED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.file, ""), c.status) << c.file;
        EXPECT_EQ(Check(c.file, nullptr), c.status) << c.file;
    }
}

// The fixture root with its own key, name and key identifier, changed and
// signed again, in a file of its own that VESKA_CLIENT_ROOT names while the
// object lives.
class ChangedRoot {
  public:
    template <typename Change>
    explicit ChangedRoot(Change change) {
        const X509Ptr root = ParseCertificate(FixtureBytes("root.der"));
        const PkeyPtr key = LoadPrivateKey("root-key.pem");
        change(root.get());
        made_ = root && key && X509_sign(root.get(), key.get(), EVP_sha256()) != 0;
        unsigned char* der = nullptr;
        const int length = made_ ? i2d_X509(root.get(), &der) : 0;
        made_ = length > 0 && test_support::WriteFileBytes(path_, Bytes(der, der + length));
        OPENSSL_free(der);
    }
    ~ChangedRoot() { std::remove(path_.c_str()); }
    bool Made() const { return made_; }

  private:
    const std::string path_ = (std::filesystem::temp_directory_path() /
                               ("clientlib-changed-root-" + std::to_string(getpid()) + ".der"))
                                  .string();
    bool made_ = false;
    ScopedEnvironment variable_{"VESKA_CLIENT_ROOT", path_.c_str()};
};

void SetValidity(X509* certificate, const char* notBefore, const char* notAfter) {
    ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate), notBefore);
    ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate), notAfter);
}

struct MomentCase {
    const char* file;
    const char* at;
    int status;
};

void ExpectStatuses(CertVerified& test, std::initializer_list<MomentCase> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(test.Check(c.file, c.at), c.status) << c.file << " " << c.at;
    }
}

// The leaves' bounds, under a root valid far beyond them: notBefore belongs
// to the period, notAfter is past it, as OpenSSL reads a period.
TEST_P(CertVerified, ValidityAtAGivenTimeHoldsNotBeforeNotNotAfter) {
    const ChangedRoot wideRoot(
        [](X509* root) { SetValidity(root, "19500101000000Z", "21000101000000Z"); });
    ASSERT_TRUE(wideRoot.Made());
    ExpectStatuses(*this,
                   {
                       {"server1s.cer", "20241231235959", CPUCARD_CERT_NOT_YET},
                       {"server1s.cer", "20250101000000", CPUCARD_CERT_VALID},
                       {"server1s.cer", "20451231235958", CPUCARD_CERT_VALID},
                       {"server1s.cer", "20451231235959", CPUCARD_CERT_EXPIRED},
                       {"server1s.cer", "20460101000000", CPUCARD_CERT_EXPIRED},
                       {"verify-expired.der", "20120615120000", CPUCARD_CERT_VALID},
                       {"verify-expired.der", "20091231235959", CPUCARD_CERT_NOT_YET},
                       {"verify-generalized-time.der", "20500101000000", CPUCARD_CERT_VALID},
                       {"verify-generalized-time.der", "20991231235958", CPUCARD_CERT_VALID},
                       {"verify-generalized-time.der", "20991231235959", CPUCARD_CERT_EXPIRED},
                       {"verify-mixed-time.der", "20511231235958", CPUCARD_CERT_VALID},
                       {"verify-mixed-time.der", "20511231235959", CPUCARD_CERT_EXPIRED},
                       // Issuer and signature come before the dates.
                       {"verify-other-issuer.der", "20100101000000", CPUCARD_CERT_INVALID},
                       {"verify-tampered.der", "20990101000000", CPUCARD_CERT_TAMPERED},
                   });
}

// The fixture root (2020 to 2049) at moments inside its leaves' periods but
// outside its own: the chain fails as it fails for the leaf.
TEST_P(CertVerified, TheRootMustBeValidAtTheMomentToo) {
    ExpectStatuses(*this,
                   {
                       {"verify-expired.der", "20100101000000", CPUCARD_CERT_NOT_YET},
                       {"verify-expired.der", "20120615120000", CPUCARD_CERT_NOT_YET},
                       {"verify-mixed-time.der", "20491231235958", CPUCARD_CERT_VALID},
                       {"verify-mixed-time.der", "20491231235959", CPUCARD_CERT_EXPIRED},
                       {"verify-generalized-time.der", "20500101000000", CPUCARD_CERT_EXPIRED},
                   });
}

// A root that cannot stand for a chain, as OpenSSL's chain verification
// refuses it, makes every certificate under it abnormal; the same root
// signed again (its own signature is never checked) still serves.
TEST_P(CertVerified, RootsThatCannotStandForAChainAreAbnormal) {
    for (const auto& c : test_support::RootChanges()) {
        const ChangedRoot root(c.change);
        ASSERT_TRUE(root.Made()) << c.what;
        EXPECT_EQ(Check("server1s.cer", "20300101000000"),
                  c.stillARoot ? CPUCARD_CERT_VALID : CPUCARD_CERT_ABNORMAL)
            << c.what;
    }
}

TEST_P(CertVerified, AChangedByteBreaksTheSignature) {
    Bytes signatureChanged = FixtureBytes("server1s.cer");
    // A certificate ends with its signature value, so flipping the lowest bit of the last byte
    // changes only the signature and leaves the structure readable.
    signatureChanged.back() ^= 0x01;
    EXPECT_EQ(Check(signatureChanged, ""), CPUCARD_CERT_TAMPERED);

    // One digit of the holder's social insurance number, inside the signed part.
    Bytes contentChanged = FixtureBytes("card300-sign.der");
    // The first digit turns from 1 into 2. The length stays the same, so the certificate still
    // parses and only the signature can show the change: the status is "tampered", not "abnormal".
    const std::string digits = "1100851203";
    const auto at =
        std::search(contentChanged.begin(), contentChanged.end(), digits.begin(), digits.end());
    // Stops the test before the write below would go through the end iterator.
    ASSERT_NE(at, contentChanged.end());
    *at = '2';
    EXPECT_EQ(Check(contentChanged, ""), CPUCARD_CERT_TAMPERED);
}

TEST_P(CertVerified, TimeTextMustBeFourteenDigitsOfARealMoment) {
    // In turn: too short, one digit too many, a letter in last place, month 13, day 32, hour 25,
    // and fourteen digits after a blank. The certificate itself is valid now, so the status can
    // only come from the text.
    for (const char* at : {"2025", "202501010000000", "2025010100000X", "20251301000000",
                           "20250132000000", "20250101250000", " 20250101000000"}) {
        EXPECT_EQ(Check("server1s.cer", at), CPUCARD_CERT_ABNORMAL) << at;
    }
}

TEST_P(CertVerified, UnreadableCertificatesAreAbnormal) {
    const Bytes cert = FixtureBytes("server1s.cer");
    // The outer DER length still promises the full certificate, so half of the bytes cannot be
    // parsed.
    const Bytes truncated(cert.begin(), cert.begin() + static_cast<long>(cert.size() / 2));
    EXPECT_EQ(Check(truncated, ""), CPUCARD_CERT_ABNORMAL);
    EXPECT_EQ(Check(RandomBytes(300), ""), CPUCARD_CERT_ABNORMAL);
    // Sizes 0 and -1 come with a valid pointer and size 100 with a null one, so the size and the
    // pointer are tested apart.
    EXPECT_EQ(Api().getCertVerified(0, 0, cert.data(), ""), CPUCARD_CERT_ABNORMAL);
    EXPECT_EQ(Api().getCertVerified(0, -1, cert.data(), ""), CPUCARD_CERT_ABNORMAL);
    EXPECT_EQ(Api().getCertVerified(0, 100, nullptr, ""), CPUCARD_CERT_ABNORMAL);
}

TEST_P(CertVerified, RootFromTheVariableElseFromTheSystemDirectory) {
    {
        // With the other root the two results swap: the certificate that was invalid under
        // root.der becomes valid, and server1s.cer becomes invalid.
        ScopedEnvironment otherRoot("VESKA_CLIENT_ROOT", Fixture("other-ca.der").c_str());
        EXPECT_EQ(Check("verify-other-issuer.der", ""), CPUCARD_CERT_VALID);
        EXPECT_EQ(Check("server1s.cer", ""), CPUCARD_CERT_INVALID);
    }
    {
        ScopedEnvironment noVariable("VESKA_CLIENT_ROOT", nullptr);
        // The fixture directory serves as system directory because it holds a file named root.der,
        // the name looked for there.
        ScopedEnvironment systemDirectory("VESKA_SYSTEM_DIR", VESKA_FIXTURE_DIR);
        EXPECT_EQ(Check("server1s.cer", ""), CPUCARD_CERT_VALID);
        EXPECT_EQ(Check("verify-other-issuer.der", ""), CPUCARD_CERT_INVALID);
    }
    {
        ScopedEnvironment noVariable("VESKA_CLIENT_ROOT", nullptr);
        // No root can be found at all, which counts as abnormal and not as an invalid certificate.
        ScopedEnvironment systemDirectory("VESKA_SYSTEM_DIR", "/nonexistent");
        EXPECT_EQ(Check("server1s.cer", ""), CPUCARD_CERT_ABNORMAL);
    }
    const std::string garbage = "/tmp/clientlib-root-" + std::to_string(getpid()) + ".der";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the check reads it.
    std::ofstream(garbage, std::ios::binary) << "not a certificate";
    {
        ScopedEnvironment brokenRoot("VESKA_CLIENT_ROOT", garbage.c_str());
        EXPECT_EQ(Check("server1s.cer", ""), CPUCARD_CERT_ABNORMAL);
    }
    std::remove(garbage.c_str());
}

// A root named relatively would be read from the working directory, where
// anyone who may write there could put a root of their own: such a name, and
// a relative system directory, are ignored as if unset.
TEST_P(CertVerified, RelativeRootSettingsAreIgnored) {
    // The directory holds the other CA under the name root.der. If a relative setting were
    // followed, verify-other-issuer.der would come out valid, so any other status passes.
    const std::filesystem::path planted =
        std::filesystem::temp_directory_path() / ("clientlib-planted-" + std::to_string(getpid()));
    std::filesystem::create_directories(planted);
    std::filesystem::copy_file(Fixture("other-ca.der"), planted / "root.der");
    {
        test_support::ScopedWorkingDirectory here(planted);
        // With no root in the system directory either, the fallback cannot decide the outcome.
        ScopedEnvironment systemDirectory("VESKA_SYSTEM_DIR", "/nonexistent");
        for (const char* relative : {"root.der", "./root.der"}) {
            ScopedEnvironment plantedRoot("VESKA_CLIENT_ROOT", relative);
            EXPECT_NE(Check("verify-other-issuer.der", ""), CPUCARD_CERT_VALID) << relative;
        }
        ScopedEnvironment noVariable("VESKA_CLIENT_ROOT", nullptr);
        // Followed literally, "." would lead to the same root.der in the working directory.
        ScopedEnvironment relativeSystemDirectory("VESKA_SYSTEM_DIR", ".");
        EXPECT_NE(Check("verify-other-issuer.der", ""), CPUCARD_CERT_VALID);
    }
    // Removed only after the block has ended and the process has left the directory.
    std::filesystem::remove_all(planted);
}

INSTANTIATE_TEST_SUITE_P(Builds, CertVerified, testing::ValuesIn(kBuilds), BuildParamName);

}  // namespace
}  // namespace clienttest
