// SPDX-License-Identifier: Apache-2.0
// The secure module's VerifyData against OpenSSL: the certificate checked by
// the card client library under its configured root at the given moment,
// then the signature of the text by the certificate's key. Random
// certificates and signatures, some changed byte by byte.
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include "Certificates.h"
#include "MirexSecure.h"
#include "support/FileBytes.h"
#include "testbench/BenchEnvironment.h"

namespace {

using diff::Bytes;
using diff::Pick;

constexpr int kModuleCases = 600;
// The card client library reads a leaf's notAfter as OpenSSL does.
constexpr diff::NotAfter kRules = diff::NotAfter::kPast;

std::string Fixture(const std::string& name) { return std::string(VESKA_FIXTURE_DIR) + "/" + name; }

class SecureModuleDifferential : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
        setenv("VESKA_CLIENT_ROOT", rootPath_.c_str(), 1);
        std::string error;
        ASSERT_TRUE(testbench::BenchEnvironment::Get().Insert(0, Fixture("card300.ini"), &error))
            << error;
        ASSERT_EQ(InitCpuCard(), 0);
    }
    void TearDown() override {
        CloseCpuCard();
        std::remove(rootPath_.c_str());
    }

    // The process id keeps test programs that run at the same time from overwriting each other's
    // root; tests within one process run in turn and can share the name.
    const std::string rootPath_ = "/tmp/veska-diff-root-" + std::to_string(getpid()) + ".der";
};

// Printable ASCII without a NUL, so the C string handed to VerifyData is the same text, byte for
// byte, as the data that is signed and judged.
std::string RandomText() {
    std::string text(Pick(1, 200), 'a');
    for (auto& c : text) c = static_cast<char>(Pick(0x20, 0x7E));
    return text;
}

TEST_F(SecureModuleDifferential, VerifyDataNeverPassesWhereOpenSslRefuses) {
    int accepted = 0;
    for (int i = 0; i < kModuleCases; ++i) {
        const diff::Root root =
            diff::MakeRoot(diff::PoolKey(0), "module root", diff::RandomRootRecipe());
        const diff::LeafRecipe recipe = diff::RandomLeafRecipe();
        Bytes leaf = diff::MakeLeaf(root, recipe);
        Bytes rootDer = root.der;
        if (diff::OneIn(4)) leaf = diff::Mutated(leaf);
        if (diff::OneIn(10)) rootDer = diff::Mutated(rootDer);
        ASSERT_TRUE(test_support::WriteFileBytes(rootPath_, rootDer));
        const std::string text = RandomText();
        const Bytes data(text.begin(), text.end());
        Bytes signature = diff::Sign(recipe.subjectKey, data);
        if (diff::OneIn(4)) signature = diff::Mutated(signature);
        const std::int64_t moment = diff::RandomMoment(recipe);
        const std::string at = diff::TimeText(moment);

        const int rc = VerifyData(text.c_str(), diff::OpenSslBase64(signature).c_str(),
                                  diff::OpenSslBase64(leaf).c_str(), at.c_str());
        const diff::SignedTextVerdict verdict =
            diff::JudgeSignedText(rootDer, leaf, data, signature, moment, kRules);
        const std::string what = "case " + std::to_string(i) + " at " + at +
                                 " OpenSSL:" + diff::Describe(verdict.chain) + " " +
                                 diff::ReplayHint();
        if (rc == 0) {
            ASSERT_TRUE(verdict.Good()) << "VerifyData accepted what OpenSSL refuses, " << what;
            ++accepted;
        } else {
            // The module checks certificates of any digest OpenSSL checks.
            ASSERT_FALSE(verdict.chain.errors.empty() && verdict.Good())
                << "VerifyData " << rc << " refused what OpenSSL accepts, " << what;
        }
    }
    // Some of them pass: about one in thirteen, as most roots, leaves,
    // moments and signatures here have something OpenSSL holds against them.
    EXPECT_GT(accepted, kModuleCases / 25);
}

// The moments around both bounds of the leaf's validity period, with the
// leaf's times in UTCTime and in GeneralizedTime: inside, and at notBefore,
// the text verifies; at notAfter and outside it does not, as OpenSSL says.
TEST_F(SecureModuleDifferential, ValidityBoundsDecideAsOpenSslDecides) {
    const diff::Root root = diff::MakeRoot(diff::PoolKey(0), "module root");
    ASSERT_TRUE(test_support::WriteFileBytes(rootPath_, root.der));
    constexpr std::int64_t kNotBefore = 1262304000 + 12345;  // 2010-01-01 03:25:45
    constexpr std::int64_t kNotAfter = 2524608000 - 54321;   // 2049-12-31 08:54:39
    const std::string text = "text signed by the leaf";
    const Bytes data(text.begin(), text.end());
    const struct {
        const char* what;
        std::int64_t moment;
        bool valid;
    } moments[] = {
        {"long before notBefore", kNotBefore - 86400 * 400, false},
        {"a second before notBefore", kNotBefore - 1, false},
        {"at notBefore", kNotBefore, true},
        {"a second after notBefore", kNotBefore + 1, true},
        {"inside", (kNotBefore + kNotAfter) / 2, true},
        {"a second before notAfter", kNotAfter - 1, true},
        {"at notAfter", kNotAfter, false},
        {"a second after notAfter", kNotAfter + 1, false},
        {"long after notAfter", kNotAfter + 86400 * 400, false},
    };
    for (const bool generalized : {false, true}) {
        diff::LeafRecipe recipe;
        recipe.notBefore = kNotBefore;
        recipe.notAfter = kNotAfter;
        recipe.generalizedTime = generalized;
        recipe.subjectKey = diff::PoolKey(1);
        const Bytes leaf = diff::MakeLeaf(root, recipe);
        const Bytes signature = diff::Sign(recipe.subjectKey, data);
        for (const auto& m : moments) {
            const std::string at = diff::TimeText(m.moment);
            const diff::SignedTextVerdict verdict =
                diff::JudgeSignedText(root.der, leaf, data, signature, m.moment, kRules);
            const std::string what = std::string(m.what) + " (" + at + ")" +
                                     (generalized ? " GeneralizedTime" : " UTCTime") +
                                     " OpenSSL:" + diff::Describe(verdict.chain);
            ASSERT_EQ(verdict.Good(), m.valid) << what;
            ASSERT_EQ(verdict.chain.errors.empty(), m.valid) << what;
            const int rc = VerifyData(text.c_str(), diff::OpenSslBase64(signature).c_str(),
                                      diff::OpenSslBase64(leaf).c_str(), at.c_str());
            EXPECT_EQ(rc == 0, m.valid) << "VerifyData " << rc << ", " << what;
        }
    }
}

}  // namespace

namespace {

// A certificate with a critical extension nobody knows once passed the card
// client library's certificate check; its well-formed twin passes.
TEST_F(SecureModuleDifferential, UnknownCriticalExtensionIsRefused) {
    const diff::Root root = diff::MakeRoot(diff::PoolKey(0), "module root");
    ASSERT_TRUE(test_support::WriteFileBytes(rootPath_, root.der));
    // The first seconds of 2020 and of 2040 in UTC; the check at the start of 2030 falls well
    // inside, so the validity period cannot cause the refusal.
    constexpr std::int64_t k2020 = 1577836800;
    constexpr std::int64_t k2040 = 2208988800;
    const std::string text = "text signed by the leaf";
    const Bytes data(text.begin(), text.end());
    // The two leaves differ in this flag alone. The run without it must pass, which shows that a
    // refusal in the second run comes from the extension and not from the root, the times or the
    // signature.
    for (const bool critical : {false, true}) {
        diff::LeafRecipe recipe;
        recipe.notBefore = k2020;
        recipe.notAfter = k2040;
        recipe.subjectKey = diff::PoolKey(1);
        recipe.criticalUnknownExtension = critical;
        const Bytes leaf = diff::MakeLeaf(root, recipe);
        const int rc = VerifyData(text.c_str(),
                                  diff::OpenSslBase64(diff::Sign(recipe.subjectKey, data)).c_str(),
                                  diff::OpenSslBase64(leaf).c_str(), "20300101000000");
        EXPECT_EQ(rc == 0, !critical) << "critical extension " << critical << ": " << rc;
    }
}

}  // namespace

namespace {

// The roots OpenSSL holds something against, as the configured root of the
// card client library: the text verifies under exactly the ones OpenSSL
// accepts.
TEST_F(SecureModuleDifferential, RootsAreJudgedToo) {
    EVP_PKEY* key = diff::PoolKey(0);
    const Bytes leaf = diff::LeafUnderJudgedRoots(key);
    const std::string text = "text signed by the leaf";
    const std::string signature =
        diff::OpenSslBase64(diff::Sign(diff::PoolKey(1), Bytes(text.begin(), text.end())));
    const std::string at = diff::TimeText(diff::kJudgedRootMoment);
    for (const auto& c : diff::JudgedRoots(key)) {
        ASSERT_TRUE(test_support::WriteFileBytes(rootPath_, c.der));
        const int rc = VerifyData(text.c_str(), signature.c_str(),
                                  diff::OpenSslBase64(leaf).c_str(), at.c_str());
        EXPECT_EQ(rc == 0, c.openSslAccepts) << "VerifyData " << rc << ", " << c.what;
    }
}

}  // namespace
