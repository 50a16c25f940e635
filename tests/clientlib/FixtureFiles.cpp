// SPDX-License-Identifier: Apache-2.0
#include "FixtureFiles.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/IniFile.h"
#include "support/FileBytes.h"
#include "support/GbkText.h"
#include "support/RsaValues.h"

namespace clienttest {
namespace {

// Gives the card client tests their input and the reference results to compare with. The file
// helpers resolve names under VESKA_FIXTURE_DIR, and ExpectedItem looks values up in the ini file
// by section and item number. The signing and decryption helpers run OpenSSL on a caller's key and
// report failure as an empty result, so callers have to check for that. PrivateOperation and
// PrivateDecrypt share one routine and differ only in padding.
constexpr char kMissing[] = "\x01<missing>";
// The block size of a 1024-bit RSA key, 1024 / 8 bytes. It is also the output capacity offered to
// OpenSSL, so a longer key does not fit.
constexpr std::size_t kRsaLength = 128;

}  // namespace

std::string Fixture(const std::string& name) { return std::string(VESKA_FIXTURE_DIR) + "/" + name; }

Bytes FixtureBytes(const std::string& name) { return test_support::ReadFileBytes(Fixture(name)); }

std::vector<std::string> CertificateFiles() {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code overload, a directory that cannot be opened gives an empty range instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(VESKA_FIXTURE_DIR, error)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".der" || extension == ".cer") {
            files.push_back(entry.path().filename().string());
        }
    }
    // Directory iteration has no specified order; sorting keeps the order of test messages stable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string SectionOf(const std::string& certificateFile) {
    return std::filesystem::path(certificateFile).stem().string();
}

const std::vector<int>& ProfileItems() {
    static const std::vector<int> items = {1, 21, 22, 27, 52, 53, 54, 57, 69, 70, 71, 72, 74};
    return items;
}

std::optional<std::string> ExpectedItem(const std::string& section, int item, Encoding encoding) {
    std::string value = platform::ReadIniString(Fixture("expected-items.ini"), section,
                                                std::to_string(item), kMissing);
    // The default begins with a control character, so a missing key is not confused with ordinary
    // item text.
    if (value == kMissing) return std::nullopt;
    return encoding == Encoding::kGbk ? test_support::Utf8ToGbk(value) : value;
}

X509Ptr ParseCertificate(const Bytes& der) {
    // d2i_X509 moves the pointer it is given past the bytes it parsed, hence a separate cursor.
    // The result is null when parsing fails.
    const unsigned char* cursor = der.data();
    return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

PkeyPtr LoadPrivateKey(const std::string& name) {
    std::FILE* file = std::fopen(Fixture(name).c_str(), "r");
    if (file == nullptr) return nullptr;
    PkeyPtr key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    return key;
}

Bytes Modulus(EVP_PKEY* key) { return test_support::PaddedModulus(key); }

Bytes SignSha1(EVP_PKEY* key, const Bytes& data) {
    Bytes signature(kRsaLength);
    // Goes in as the room available and comes back as the number of bytes written; the resize
    // below trims to that.
    std::size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, key) == 1 &&
        EVP_DigestSign(context, signature.data(), &length, data.data(), data.size()) == 1;
    EVP_MD_CTX_free(context);
    signature.resize(ok ? length : 0);
    return signature;
}

namespace {

Bytes PrivateKeyOperation(EVP_PKEY* key, const Bytes& block, int padding) {
    Bytes out(kRsaLength);
    std::size_t length = out.size();
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    // The chain stops at the first step that fails, so a null context is never used;
    // EVP_PKEY_CTX_free accepts null.
    const bool ok = context != nullptr && EVP_PKEY_decrypt_init(context) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(context, padding) == 1 &&
                    EVP_PKEY_decrypt(context, out.data(), &length, block.data(), block.size()) == 1;
    EVP_PKEY_CTX_free(context);
    // Without padding the result is the full 128-byte block, leading zeros included. With PKCS#1
    // padding it is only the message, at most 128 - 11 = 117 bytes.
    out.resize(ok ? length : 0);
    return out;
}

}  // namespace

Bytes PrivateOperation(EVP_PKEY* key, const Bytes& block) {
    return PrivateKeyOperation(key, block, RSA_NO_PADDING);
}

Bytes PrivateDecrypt(EVP_PKEY* key, const Bytes& block) {
    return PrivateKeyOperation(key, block, RSA_PKCS1_PADDING);
}

Bytes RandomBytes(std::size_t count) {
    Bytes bytes(count);
    if (count > 0) RAND_bytes(bytes.data(), static_cast<int>(count));
    return bytes;
}

Bytes Sha1(const Bytes& data) {
    Bytes digest(20);
    unsigned int length = 0;
    // data() of an empty vector may be null, so an empty input is hashed from a valid address with
    // size 0.
    static const std::uint8_t kNothing = 0;
    EVP_Digest(data.empty() ? &kNothing : data.data(), data.size(), digest.data(), &length,
               EVP_sha1(), nullptr);
    return digest;
}

}  // namespace clienttest
