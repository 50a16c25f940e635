// SPDX-License-Identifier: Apache-2.0
// The parts of the card export tests that need no PC/SC service: fixture
// files, the OpenSSL check of a card's signature and the simulated driver
// libraries' reader table.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/FileBytes.h"
#include "support/OpenSslHandles.h"
#include "vkVeskaApp.h"

namespace test {

using test_support::Bytes;
using test_support::ReadFileBytes;

inline std::string Fixture(const std::string& name) {
    return std::string(VESKA_FIXTURE_DIR) + "/" + name;
}

// True when `signature` is a PKCS#1 v1.5 SHA-1 signature of `data` by the key
// of the DER certificate.
inline bool VerifiesWithCertificate(const Bytes& certificate, const Bytes& data,
                                    const unsigned char* signature, std::size_t signatureLength) {
    const unsigned char* p = certificate.data();
    const test_support::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(certificate.size())));
    if (!x509) return false;
    const test_support::PkeyPtr key(X509_get_pubkey(x509.get()));
    const test_support::MdCtxPtr ctx(EVP_MD_CTX_new());
    return key && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature, signatureLength, data.data(), data.size()) == 1;
}

// The card's signature of `data` (vkSignData with `pin`); empty, with the
// code in *result, when signing fails.
inline Bytes CardSignature(const Bytes& data, const char* pin, int* result) {
    Bytes signature(128);
    unsigned length = static_cast<unsigned>(signature.size());
    *result =
        vkSignData(data.data(), static_cast<int>(data.size()), signature.data(), &length, pin);
    signature.resize(*result == 0 ? length : 0);
    return signature;
}

inline std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The simulated driver libraries with the reader table `conf` (ini text) in
// force, for the life of the object.
class ScopedSimDrivers {
  public:
    explicit ScopedSimDrivers(const std::string& conf)
        : path_("/tmp/veska-card-exports-" + std::to_string(getpid()) + ".ini") {
        std::ofstream(path_) << conf;
        setenv("VESKA_SIMDRIVER_CONF", path_.c_str(), 1);
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
    }
    ~ScopedSimDrivers() {
        setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
        std::remove(path_.c_str());
    }
    ScopedSimDrivers(const ScopedSimDrivers&) = delete;
    ScopedSimDrivers& operator=(const ScopedSimDrivers&) = delete;

  private:
    std::string path_;
};

}  // namespace test
