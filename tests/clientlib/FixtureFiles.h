// SPDX-License-Identifier: Apache-2.0
// The fixture tool's files (certificates, keys, expected item values) as the
// card client tests use them, and OpenSSL's own reading of them.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <optional>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/OpenSslHandles.h"

namespace clienttest {

using test_support::Bytes;
using test_support::PkeyPtr;
using test_support::X509Ptr;

std::string Fixture(const std::string& name);
Bytes FixtureBytes(const std::string& name);

// Every certificate file of the fixtures (*.der, *.cer), sorted.
std::vector<std::string> CertificateFiles();
// The section of expected-items.ini for a certificate file: its name without
// the extension.
std::string SectionOf(const std::string& certificateFile);

// The 13 item numbers of the certificate profile.
const std::vector<int>& ProfileItems();

enum class Encoding { kUtf8, kGbk };
// The value expected-items.ini gives, as UTF-8 or converted to GBK by
// iconv(3); nullopt when the certificate does not carry the item.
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
