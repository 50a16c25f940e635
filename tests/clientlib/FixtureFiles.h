// The fixture tool's files (certificates, keys, expected item values) as the
// card client tests use them, and OpenSSL's own reading of them.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clienttest {

using Bytes = std::vector<std::uint8_t>;

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string Fixture(const std::string& name);
Bytes ReadBytes(const std::string& path);
Bytes FixtureBytes(const std::string& name);

// Every certificate file of the fixtures (*.der, *.cer), sorted.
std::vector<std::string> CertificateFiles();
// The section of expected-items.ini for a certificate file: its name without
// the extension.
std::string SectionOf(const std::string& certificateFile);

// The 13 item numbers of the certificate profile.
const std::vector<int>& ProfileItems();

enum class Encoding { kUtf8, kGbk };
// The value expected-items.ini gives, as UTF-8 or converted to GBK by the
// iconv program (iconv -f UTF-8 -t GBK); nullopt when the certificate does
// not carry the item.
std::optional<std::string> ExpectedItem(const std::string& section, int item, Encoding encoding);

X509Ptr ParseCertificate(const Bytes& der);
PkeyPtr LoadPrivateKey(const std::string& name);
// The key's modulus, 128 bytes big-endian.
Bytes Modulus(EVP_PKEY* key);

// PKCS#1 v1.5 SHA-1 signature with the private key.
Bytes SignSha1(EVP_PKEY* key, const Bytes& data);
// The raw private-key operation (no padding) on a 128-byte block.
Bytes PrivateOperation(EVP_PKEY* key, const Bytes& block);
// PKCS#1 v1.5 type 2 decryption with the private key; empty on failure.
Bytes PrivateDecrypt(EVP_PKEY* key, const Bytes& block);

Bytes RandomBytes(std::size_t count);
Bytes Sha1(const Bytes& data);

}  // namespace clienttest
