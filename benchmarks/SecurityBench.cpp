// SPDX-License-Identifier: Apache-2.0
// vkVerifyData against OpenSSL's own RSA-1024 SHA-1 verification; sealing
// and opening 8 MiB envelopes against raw AES-128-CBC over the same bytes,
// and the peak memory of sealing and opening.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "RatioReporter.h"
#include "testbench/Bench.h"
#include "vkVeskaApp.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::size_t kEnvelopeData = 8u << 20;
std::unique_ptr<testbench::Bench> testBench;

std::string Fixture(const std::string& name) { return std::string(VESKA_FIXTURE_DIR) + "/" + name; }

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes RandomBytes(std::size_t n) {
    Bytes bytes(n);
    RAND_bytes(bytes.data(), static_cast<int>(n));
    return bytes;
}

// The server's key, its modulus and a signature of 1 KiB of data.
struct SignedData {
    EVP_PKEY* key = nullptr;
    Bytes modulus = Bytes(128);
    Bytes data = RandomBytes(1024);
    Bytes signature = Bytes(128);

    SignedData() {
        FILE* file = std::fopen(Fixture("server-key.pem").c_str(), "r");
        if (file != nullptr) {
            key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
            std::fclose(file);
        }
        const Bytes cert = ReadFile(Fixture("server1s.cer"));
        unsigned length = 128;
        vkGetPubKeyFromCert(cert.data(), modulus.data(), &length);
        std::size_t signatureLength = signature.size();
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key);
        EVP_DigestSign(ctx, signature.data(), &signatureLength, data.data(), data.size());
        EVP_MD_CTX_free(ctx);
    }
};

const SignedData& Signed() {
    static const SignedData signedData;
    return signedData;
}

void LibraryVerify(benchmark::State& state) {
    const SignedData& s = Signed();
    for (auto _ : state) {
        if (vkVerifyData(s.modulus.data(), 128, s.data.data(), static_cast<int>(s.data.size()),
                         s.signature.data(), 128) != 0) {
            state.SkipWithError("verification failed");
            break;
        }
    }
}

void OpenSslVerify(benchmark::State& state) {
    const SignedData& s = Signed();
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        const bool ok =
            EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, s.key) == 1 &&
            EVP_DigestVerify(ctx, s.signature.data(), 128, s.data.data(), s.data.size()) == 1;
        EVP_MD_CTX_free(ctx);
        if (!ok) {
            state.SkipWithError("verification failed");
            break;
        }
    }
}

Bytes EncryptionModulus() {
    const Bytes cert = ReadFile(Fixture("card300-enc.der"));
    Bytes modulus(128);
    unsigned length = 128;
    vkGetPubKeyFromCert(cert.data(), modulus.data(), &length);
    return modulus;
}

void SetThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEnvelopeData));
}

void LibrarySeal(benchmark::State& state) {
    const Bytes modulus = EncryptionModulus();
    const Bytes data = RandomBytes(kEnvelopeData);
    Bytes envelope(kEnvelopeData + 256);
    for (auto _ : state) {
        unsigned length = static_cast<unsigned>(envelope.size());
        if (vkSealEnvelope(modulus.data(), data.data(), static_cast<int>(data.size()),
                           envelope.data(), &length) != 0) {
            state.SkipWithError("sealing failed");
            break;
        }
    }
    SetThroughput(state);
}

void LibraryOpen(benchmark::State& state) {
    const Bytes modulus = EncryptionModulus();
    const Bytes data = RandomBytes(kEnvelopeData);
    Bytes envelope(kEnvelopeData + 256);
    unsigned envelopeLength = static_cast<unsigned>(envelope.size());
    vkSealEnvelope(modulus.data(), data.data(), static_cast<int>(data.size()), envelope.data(),
                   &envelopeLength);
    std::vector<char> opened(envelopeLength);
    for (auto _ : state) {
        unsigned length = static_cast<unsigned>(opened.size());
        if (vkOpenEnvelope(envelope.data(), envelopeLength, opened.data(), &length) != 0) {
            state.SkipWithError("opening failed");
            break;
        }
    }
    SetThroughput(state);
}

void RawAes128Cbc(benchmark::State& state) {
    const Bytes key = RandomBytes(16);
    const unsigned char iv[16] = {};
    const Bytes data = RandomBytes(kEnvelopeData);
    Bytes out(kEnvelopeData + 16);
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int length = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &length, data.data(), static_cast<int>(data.size()));
        EVP_CIPHER_CTX_free(ctx);
    }
    SetThroughput(state);
}

BENCHMARK(LibraryVerify)->UseRealTime();
BENCHMARK(OpenSslVerify)->UseRealTime();
BENCHMARK(LibrarySeal)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryOpen)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RawAes128Cbc)->UseRealTime()->Unit(benchmark::kMillisecond);

void ReportPeakMemory() {
    const Bytes modulus = EncryptionModulus();
    Bytes data = RandomBytes(kEnvelopeData);
    Bytes envelope(kEnvelopeData + 256, 1);
    std::vector<char> opened(kEnvelopeData + 256, 1);
    unsigned envelopeLength = static_cast<unsigned>(envelope.size());
    const long sealExtra = benchsupport::PeakDuring([&] {
        vkSealEnvelope(modulus.data(), data.data(), static_cast<int>(data.size()), envelope.data(),
                       &envelopeLength);
    });
    const long openExtra = benchsupport::PeakDuring([&] {
        unsigned length = static_cast<unsigned>(opened.size());
        vkOpenEnvelope(envelope.data(), envelopeLength, opened.data(), &length);
    });
    const double dataKb = static_cast<double>(kEnvelopeData) / 1024.0;
    // The caller's input and output buffers count as well: data and envelope.
    std::printf("\nPeak memory for 8 MiB (caller's input and output buffers + the call's own):\n");
    std::printf("  seal: %.2f x data size (the call itself: %ld KiB)\n",
                2.0 + static_cast<double>(sealExtra) / dataKb, sealExtra);
    std::printf("  open: %.2f x data size (the call itself: %ld KiB)\n",
                2.0 + static_cast<double>(openExtra) / dataKb, openExtra);
    std::printf("  goal: at most 3.00 x data size\n");
}

}  // namespace

int main(int argc, char** argv) {
    setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
    setenv("VESKA_SYSTEM_DIR", VESKA_SYSTEM_DIR_BUILD, 1);
    std::string error;
    testBench = testbench::Bench::Start(&error);
    if (testBench == nullptr || !testBench->Insert(0, Fixture("card300.ini"), &error) ||
        vkOpenCpuCard(VK_READER_PCSC, 1) != 0) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return 1;
    }
    const int rc = benchsupport::RunWithRatios(
        argc, argv,
        {{"LibraryVerify/real_time", "OpenSslVerify/real_time", benchsupport::kVerificationRate},
         {"LibrarySeal/real_time", "RawAes128Cbc/real_time", benchsupport::kCipherThroughput},
         {"LibraryOpen/real_time", "RawAes128Cbc/real_time", benchsupport::kCipherThroughput}});
    ReportPeakMemory();
    vkCloseCpuCard();
    testBench.reset();
    return rc;
}
