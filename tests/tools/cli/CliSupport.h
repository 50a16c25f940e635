// SPDX-License-Identifier: Apache-2.0
// The bench line-up of the tool's tests and checks against OpenSSL.
#pragma once

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "VeskaRunner.h"
#include "support/Bytes.h"
#include "support/FileBytes.h"
#include "support/OpenSslHandles.h"
#include "testbench/BenchEnvironment.h"

namespace cli_test {

using test_support::Bytes;
using test_support::ReadFileBytes;
using test_support::WriteFileBytes;

constexpr char kPin[] = "12345678";
constexpr int kUsage = 2, kCard = 3, kPinStatus = 4, kVerification = 5, kIo = 6, kConfiguration = 7;

inline std::string Fixture(const std::string& name) {
    return std::string(VESKA_FIXTURE_DIR) + "/" + name;
}

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline test_support::X509Ptr ParseDer(const Bytes& der) {
    const unsigned char* p = der.data();
    return test_support::X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// The start (or end) of the DER certificate's validity as ISO 8601 in UTC,
// as OpenSSL reads it; empty when it cannot.
inline std::string OpenSslValidity(const Bytes& der, bool end) {
    const test_support::X509Ptr cert = ParseDer(der);
    std::tm time{};
    if (!cert) return {};
    const ASN1_TIME* at = end ? X509_get0_notAfter(cert.get()) : X509_get0_notBefore(cert.get());
    if (ASN1_TIME_to_tm(at, &time) != 1) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &time);
    return text;
}

// True when the signature is a PKCS#1 v1.5 SHA-1 signature of the data by
// the certificate's key, as OpenSSL sees it.
inline bool OpenSslVerifies(const Bytes& certificate, const Bytes& data, const Bytes& signature) {
    const test_support::X509Ptr x509 = ParseDer(certificate);
    if (!x509) return false;
    const test_support::PkeyPtr key(X509_get_pubkey(x509.get()));
    const test_support::MdCtxPtr ctx(EVP_MD_CTX_new());
    return key && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(),
                            data.size()) == 1;
}

inline Bytes DecodeBase64(const std::string& text) {
    Bytes bytes(text.size());
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (length < 0) return {};
    bytes.resize(static_cast<std::size_t>(length) - std::count(text.begin(), text.end(), '='));
    return bytes;
}

// A folder of its own for each test, and the library settings of the
// emulated cards in the environment the tool inherits.
class TempFilesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
    }

    void SetUp() override {
        directory_ =
            std::filesystem::temp_directory_path() / ("veska-cli-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory_);
    }

    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string TempFile(const std::string& name, const Bytes& contents = {}) const {
        const std::filesystem::path path = directory_ / name;
        EXPECT_TRUE(WriteFileBytes(path, contents));
        return path.string();
    }
    std::string TempPath(const std::string& name) const { return (directory_ / name).string(); }

  private:
    std::filesystem::path directory_;
};

// Slot 0: a 300-family card, slot 1 empty, slot 2 a token with the 950
// mark, slot 3 one with the 900 mark. Every test starts with fresh cards.
class VeskaTest : public TempFilesTest {
  protected:
    static testbench::Bench& Bench() { return testbench::BenchEnvironment::Get(); }

    void SetUp() override {
        TempFilesTest::SetUp();
        InsertFresh(0, "card300.ini");
        if (Bench().HasEmulator(1)) Bench().Eject(1);
        InsertFresh(2, "card600-950.ini");
        InsertFresh(3, "card600-900.ini");
    }

    static void InsertFresh(int slot, const std::string& profile) {
        std::string error;
        ASSERT_TRUE(Bench().Insert(slot, Fixture(profile), &error)) << error;
    }

    static void EjectAll() {
        for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
            if (Bench().HasEmulator(slot)) Bench().Eject(slot);
        }
    }
};

}  // namespace cli_test
