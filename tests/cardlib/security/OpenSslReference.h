// SPDX-License-Identifier: Apache-2.0
// The outside reference for the security exports: OpenSSL's own RSA, AES and
// certificate code, and the openssl program for certificate checks.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ExportFixtures.h"
#include "support/CertificateFields.h"
#include "support/RsaValues.h"

namespace test {

using test_support::WriteFileBytes;

inline EVP_PKEY* LoadPrivateKey(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return nullptr;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return key;
}

inline EVP_PKEY* CertificateKey(const Bytes& der) {
    const unsigned char* p = der.data();
    const test_support::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!x509) return nullptr;
    return X509_get_pubkey(x509.get());
}

// RSA with PKCS#1 v1.5 padding, encrypt (public key) or decrypt (private key).
inline Bytes RsaPkcs1(EVP_PKEY* key, const Bytes& input, bool encrypt) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    Bytes out(256);
    std::size_t length = out.size();
    const bool ok =
        ctx != nullptr &&
        (encrypt ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx)) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        (encrypt ? EVP_PKEY_encrypt(ctx, out.data(), &length, input.data(), input.size())
                 : EVP_PKEY_decrypt(ctx, out.data(), &length, input.data(), input.size())) == 1;
    EVP_PKEY_CTX_free(ctx);
    out.resize(ok ? length : 0);
    return out;
}

// AES-128-CBC with a zero IV and no padding.
inline Bytes Aes128Cbc(const Bytes& key, const Bytes& input, bool encrypt) {
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(input.size() + 16);
    int length = 0;
    int final = 0;
    const bool ok =
        EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
        EVP_CipherUpdate(ctx, out.data(), &length, input.data(), static_cast<int>(input.size())) ==
            1 &&
        EVP_CipherFinal_ex(ctx, out.data() + length, &final) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(ok ? static_cast<std::size_t>(length + final) : 0);
    return out;
}

inline Bytes SignSha1(EVP_PKEY* key, const Bytes& data) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Bytes signature(256);
    std::size_t length = signature.size();
    const bool ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
                    EVP_DigestSign(ctx, signature.data(), &length, data.data(), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    signature.resize(ok ? length : 0);
    return signature;
}

using test_support::DerOf;

// The certificate changed by `change` and signed again (SHA-1 with RSA) by
// issuerKey; empty on failure.
inline Bytes Resigned(const Bytes& der, EVP_PKEY* issuerKey,
                      const std::function<bool(X509*)>& change) {
    const unsigned char* p = der.data();
    const test_support::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!x509 || !change(x509.get()) || X509_sign(x509.get(), issuerKey, EVP_sha1()) == 0) {
        return {};
    }
    return DerOf(x509.get());
}

// OpenSSL's verdict on the certificate's signature under issuerKey: the DER
// parses and X509_verify accepts it.
inline bool OpenSslVerifiesSignature(const Bytes& der, EVP_PKEY* issuerKey) {
    const unsigned char* p = der.data();
    const test_support::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    return x509 && p == der.data() + der.size() && X509_verify(x509.get(), issuerKey) == 1;
}

using test_support::PaddedModulus;

// A fresh RSA key of `bits` bits with the exponent 65537.
inline test_support::PkeyPtr FreshRsaKey(unsigned bits) {
    return test_support::PkeyPtr(EVP_RSA_gen(bits));
}

// Runs a shell command and returns what it printed (stdout and stderr).
inline std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
    return output;
}

}  // namespace test
