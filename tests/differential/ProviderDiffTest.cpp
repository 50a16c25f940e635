// SPDX-License-Identifier: Apache-2.0
// The provider's signature check against OpenSSL: TKVVerifySignData takes the
// configured certificate (checked under the configured root, now) and the
// signature of the text. Random certificates and signatures, some changed
// byte by byte, as files under the provider's default names.
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "Certificates.h"
#include "TKV.h"
#include "support/FileBytes.h"

namespace {

using diff::Bytes;
using diff::Pick;

constexpr int kProviderCases = 300;
constexpr std::int64_t kDay = 24 * 3600;

std::string RandomText() {
    std::string text(Pick(1, 200), 'a');
    for (auto& c : text) c = static_cast<char>(Pick(0x20, 0x7E));
    return text;
}

// A folder of the process's own that stands in for the system directory, one
// of the places where the provider looks for "root.cer" and "server1s.cer":
// the build's drivers and card client libraries linked into it, the
// certificates put there per case.
class CertificateFolder {
  public:
    CertificateFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veska-diff-provider-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        for (const auto& entry : std::filesystem::directory_iterator(VESKA_DRIVER_DIR)) {
            const std::filesystem::path link = path_ / entry.path().filename();
            std::error_code noLinks;  // Windows allows links to privileged users only
            std::filesystem::create_symlink(entry.path(), link, noLinks);
            if (noLinks) {
                std::filesystem::copy(entry.path(), link, std::filesystem::copy_options::recursive);
            }
        }
        setenv("VESKA_SYSTEM_DIR", path_.string().c_str(), 1);
    }
    ~CertificateFolder() {
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    CertificateFolder(const CertificateFolder&) = delete;
    CertificateFolder& operator=(const CertificateFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    void Put(const std::string& name, const Bytes& der) const {
        ASSERT_TRUE(test_support::WriteFileBytes((path_ / name).string(), der));
    }

  private:
    std::filesystem::path path_;
};

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(ProviderDifferential, SignatureChecksNeverPassWhereOpenSslRefuses) {
    const CertificateFolder folder;
    ASSERT_TRUE(folder.Made());
    const diff::Root root = diff::MakeRoot(diff::PoolKey(0), "provider root");
    int accepted = 0;
    for (int i = 0; i < kProviderCases; ++i) {
        diff::LeafRecipe recipe = diff::RandomLeafRecipe();
        // Validity around now: the provider checks at the current time.
        const std::int64_t now = Now();
        recipe.notBefore = now - static_cast<std::int64_t>(Pick(0, 400)) * kDay +
                           (diff::OneIn(8) ? 800 * kDay : 0);
        recipe.notAfter = now + static_cast<std::int64_t>(Pick(0, 400)) * kDay -
                          (diff::OneIn(8) ? 800 * kDay : 0);
        Bytes leaf = diff::MakeLeaf(root, recipe);
        Bytes rootDer = root.der;
        if (diff::OneIn(4)) leaf = diff::Mutated(leaf);
        if (diff::OneIn(10)) rootDer = diff::Mutated(rootDer);
        const std::string text = RandomText();
        const Bytes data(text.begin(), text.end());
        Bytes signature = diff::Sign(recipe.subjectKey, data);
        if (diff::OneIn(4)) signature = diff::Mutated(signature);
        folder.Put("root.cer", rootDer);
        folder.Put("server1s.cer", leaf);

        char errText[TKV_ERR_TEXT_MAX] = {};
        const int rc =
            TKVVerifySignData(text.c_str(), diff::OpenSslBase64(signature).c_str(), errText);
        const std::int64_t after = Now();
        // The provider reads the clock a moment before this.
        const diff::SignedTextVerdict verdict = diff::JudgeSignedText(
            rootDer, leaf, data, signature, after, diff::NotAfter::kBelongs, 2);
        if (rc == 0) {
            ASSERT_TRUE(verdict.Good()) << "TKVVerifySignData accepted what OpenSSL refuses, case "
                                        << i << " " << diff::ReplayHint();
            ++accepted;
        } else if (verdict.chain.errors.empty() && verdict.Good()) {
            ASSERT_NE(X509_get_signature_nid(verdict.leaf.get()), NID_sha1WithRSAEncryption)
                << "TKVVerifySignData " << rc << " refused what OpenSSL accepts, case " << i << " "
                << diff::ReplayHint();
        }
    }
    EXPECT_GT(accepted, kProviderCases / 10);
}

}  // namespace
