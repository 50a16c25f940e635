// SPDX-License-Identifier: Apache-2.0
#include "DemoFixtures.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace demo {
namespace {

// Finds and reads the fixture files, and signs as the server with OpenSSL. A key file that cannot
// be opened or parsed gives null, which ServerSigns turns into an empty signature.
EVP_PKEY* LoadKey(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return nullptr;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return key;
}

}  // namespace

Bytes ServerSigns(const Bytes& data) {
    EVP_PKEY* key = LoadKey(Fixture("server-key.pem"));
    // Room for a signature by an RSA key of up to 2048 bits; EVP_DigestSign replaces the length
    // with the bytes used, 128 for a 1024-bit key.
    Bytes signature(256);
    std::size_t length = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The chain stops at the first failure, so a null key never reaches the signing calls.
    const bool ok = key != nullptr &&
                    EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
                    EVP_DigestSign(ctx, signature.data(), &length, data.data(), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    signature.resize(ok ? length : 0);
    return signature;
}

std::string Fixture(const std::string& name) { return std::string(VESKA_FIXTURE_DIR) + "/" + name; }

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace demo
