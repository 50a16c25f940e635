// SPDX-License-Identifier: Apache-2.0
#include "CardTestSupport.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/IniFile.h"
#include "support/OpenSslHandles.h"

namespace cardtest {
namespace {

using test_support::CipherCtxPtr;
using test_support::MdCtxPtr;
using test_support::PkeyCtxPtr;
using test_support::PkeyPtr;
using test_support::X509Ptr;

PkeyPtr PublicKeyOf(const Bytes& certificateDer) {
    const unsigned char* p = certificateDer.data();
    X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(certificateDer.size())));
    if (!certificate) throw std::runtime_error("certificate does not parse");
    return PkeyPtr(X509_get_pubkey(certificate.get()));
}

}  // namespace

Bytes Reversed(Bytes bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

std::string FixturePath(const std::string& fileName) {
    return std::string(VESKA_FIXTURE_DIR) + "/" + fileName;
}

std::string ExpectedItem(const std::string& section, const std::string& key) {
    return platform::ReadIniString(FixturePath("expected-items.ini"), section, key, "");
}

bool VerifySha1Signature(const Bytes& certificateDer, const Bytes& data, const Bytes& signature) {
    PkeyPtr key = PublicKeyOf(certificateDer);
    MdCtxPtr context(EVP_MD_CTX_new());
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(),
                            data.size()) == 1;
}

Bytes EncryptToCertificate(const Bytes& certificateDer, const Bytes& plain) {
    PkeyPtr key = PublicKeyOf(certificateDer);
    PkeyCtxPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
    std::size_t length = 0;
    if (EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &length, plain.data(), plain.size()) != 1) {
        throw std::runtime_error("cannot encipher to the certificate");
    }
    Bytes block(length);
    if (EVP_PKEY_encrypt(context.get(), block.data(), &length, plain.data(), plain.size()) != 1) {
        throw std::runtime_error("cannot encipher to the certificate");
    }
    block.resize(length);
    return block;
}

Bytes DesEcbEncrypt(const Bytes& key, const Bytes& plain) {
    // Two-key triple DES with K1 = K2 is single DES (the default provider has no DES).
    Bytes doubled = key;
    doubled.insert(doubled.end(), key.begin(), key.end());
    CipherCtxPtr context(EVP_CIPHER_CTX_new());
    Bytes cipher(plain.size() + 8);
    int length = 0;
    int tail = 0;
    if (EVP_EncryptInit_ex(context.get(), EVP_des_ede_ecb(), nullptr, doubled.data(), nullptr) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher.data(), &length, plain.data(),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher.data() + length, &tail) != 1) {
        throw std::runtime_error("DES failed");
    }
    cipher.resize(static_cast<std::size_t>(length + tail));
    return cipher;
}

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/veska-card-tests.XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScratchProfile::ScratchProfile(const std::string& fixtureStem,
                               const std::map<std::string, Bytes>& files)
    : path_(directory_.File(fixtureStem + ".ini")) {
    std::ifstream in(FixturePath(fixtureStem + ".ini"));
    std::ostringstream profile;
    bool inFiles = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[') inFiles = line == "[files]";
        const std::string key = line.substr(0, line.find_first_of(" ="));
        if (inFiles && files.count(key) != 0) continue;
        const auto equals = line.find(" = ");
        if (!line.empty() && line.front() != '[' && line.front() != ';' &&
            equals != std::string::npos && (key == "private" || inFiles)) {
            // Paths relative to the fixture folder.
            line = key + " = " + FixturePath(line.substr(equals + 3));
        }
        profile << line << "\n";
        if (line == "[files]") {
            for (const auto& [fileId, contents] : files) {
                const std::string path = directory_.File(fileId + ".bin");
                WriteFileBytes(path, contents);
                profile << fileId << " = " << path << "\n";
            }
        }
    }
    std::ofstream(path_) << profile.str();
}

ScopedSettings::ScopedSettings(const std::string& lines) {
    const std::string path = directory_.File("vkveska.conf");
    std::ofstream(path) << "[vkVeskaApp]\n" << lines << "\n";
    setenv("VKVESKA_CONFIG", path.c_str(), 1);
}

ScopedSettings::~ScopedSettings() { UseFixtureSettings(); }

void UseFixtureSettings() { setenv("VKVESKA_CONFIG", FixturePath("vkveska.conf").c_str(), 1); }

}  // namespace cardtest
