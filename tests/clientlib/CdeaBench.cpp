// SPDX-License-Identifier: Apache-2.0
// The CDEA cipher of the card client library on an 8 MiB envelope body
// against AES-128-CBC through OpenSSL's EVP directly on the same bytes.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

#include "ClientBuild.h"
#include "RatioReporter.h"

namespace {

// Times the library's cipher and OpenSSL's AES-128-CBC on the same 8 MiB (8,388,608 bytes) of
// random data, then hands both results to the ratio reporter. Key, input and output buffer are
// shared by the two benchmarks and made once, outside the timed loops.
constexpr std::size_t kDataSize = 8u << 20;

struct Material {
    std::vector<unsigned char> key = std::vector<unsigned char>(16);
    std::vector<unsigned char> data = std::vector<unsigned char>(kDataSize);
    std::vector<unsigned char> out = std::vector<unsigned char>(kDataSize);
    Material() {
        RAND_bytes(key.data(), static_cast<int>(key.size()));
        RAND_bytes(data.data(), static_cast<int>(data.size()));
    }
};

// Built on the first call and kept, so both sides encrypt the same bytes under the same key.
Material& Bytes() {
    static Material material;
    return material;
}

void SetThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void LibraryCdeaEncrypt(benchmark::State& state) {
    // Only the first build is measured; loading it stays outside the timing, and a load error
    // skips the benchmark.
    const clienttest::ClientBuild build(clienttest::kBuilds[0]);
    if (!build.Error().empty()) {
        state.SkipWithError(build.Error().c_str());
        return;
    }
    Material& m = Bytes();
    for (auto _ : state) {
        // Capacity in, result size out, so it is set again for each call.
        int length = static_cast<int>(kDataSize);
        build.Api().cdeaEncrypt(m.key.data(), m.data.data(), static_cast<int>(kDataSize),
                                m.out.data(), &length);
        benchmark::DoNotOptimize(m.out.data());
    }
    SetThroughput(state);
}

void OpenSslAes128Cbc(benchmark::State& state) {
    static const unsigned char kZeroIv[16] = {};
    Material& m = Bytes();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int written = 0;
        // Set up in each round because the library call also takes the raw key every time.
        EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, m.key.data(), kZeroIv);
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, m.out.data(), &written, m.data.data(),
                          static_cast<int>(kDataSize));
        benchmark::DoNotOptimize(m.out.data());
    }
    EVP_CIPHER_CTX_free(context);
    SetThroughput(state);
}

BENCHMARK(LibraryCdeaEncrypt)->UseRealTime();
BENCHMARK(OpenSslAes128Cbc)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The names must match the registered functions, with the "/real_time" that UseRealTime
    // appends.
    return benchsupport::RunWithRatios(
        argc, argv,
        {{"LibraryCdeaEncrypt/real_time", "OpenSslAes128Cbc/real_time",
          benchsupport::kCipherThroughput}});
}
