// SPDX-License-Identifier: Apache-2.0
// SHA-1 and base64 of 8 MiB through the library against OpenSSL called
// directly on the same bytes.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

#include "RatioReporter.h"
#include "security/Digest.h"
#include "vkVeskaApp.h"

namespace {

// Times SHA-1, base64 encoding and base64 decoding through the library and through OpenSSL, and
// prints a ratio for each pair. All six benchmarks work on one shared random buffer, and the
// decoders share one text made from it, so both sides of a pair get identical input. No card or
// reader is needed.
constexpr std::size_t kDataSize = 8u << 20;

// The static is filled on the first call and reused after that, so later calls return the same
// bytes.
const std::vector<unsigned char>& Data() {
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> bytes(kDataSize);
        RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
        return bytes;
    }();
    return data;
}

const std::vector<char>& Base64Text() {
    static const std::vector<char> text = [] {
        // Base64 turns each started group of 3 bytes into 4 symbols. 8388608 / 3 + 1 = 2796203
        // groups give 11184812 symbols, and one more char leaves room for a terminator.
        std::vector<char> out(4 * (kDataSize / 3 + 1) + 1);
        unsigned length = static_cast<unsigned>(out.size());
        vkEncodePEM(Data().data(), static_cast<int>(kDataSize), out.data(), &length);
        // Cuts the buffer to the length the encoder reported, so that size() is the length of the
        // text.
        out.resize(length);
        return out;
    }();
    return text;
}

// Each iteration counts as 8 MiB of binary data. The decoders use the same figure and not the
// longer text they read, so encode and decode rates can be compared.
void SetThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void LibrarySha1(benchmark::State& state) {
    std::uint8_t digest[20];
    for (auto _ : state) {
        std::uint32_t length = sizeof digest;
        vk::Sha1(Data().data(), static_cast<std::uint32_t>(kDataSize), digest, &length);
        // Makes the compiler treat the digest as used, so it cannot drop the work.
        benchmark::DoNotOptimize(digest);
    }
    SetThroughput(state);
}

void OpenSslSha1(benchmark::State& state) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA1(Data().data(), kDataSize, digest);
        benchmark::DoNotOptimize(digest);
    }
    SetThroughput(state);
}

void LibraryBase64Encode(benchmark::State& state) {
    std::vector<char> out(Base64Text().size());
    for (auto _ : state) {
        unsigned length = static_cast<unsigned>(out.size());
        vkEncodePEM(Data().data(), static_cast<int>(kDataSize), out.data(), &length);
        benchmark::DoNotOptimize(out.data());
    }
    SetThroughput(state);
}

void OpenSslBase64Encode(benchmark::State& state) {
    // EVP_EncodeBlock writes a null after the symbols, hence the extra byte.
    std::vector<unsigned char> out(Base64Text().size() + 1);
    for (auto _ : state) {
        EVP_EncodeBlock(out.data(), Data().data(), static_cast<int>(kDataSize));
        benchmark::DoNotOptimize(out.data());
    }
    SetThroughput(state);
}

void LibraryBase64Decode(benchmark::State& state) {
    std::vector<unsigned char> out(kDataSize + 3);
    for (auto _ : state) {
        unsigned length = static_cast<unsigned>(out.size());
        vkDecodePEM(Base64Text().data(), static_cast<int>(Base64Text().size()), out.data(),
                    &length);
        benchmark::DoNotOptimize(out.data());
    }
    SetThroughput(state);
}

void OpenSslBase64Decode(benchmark::State& state) {
    // EVP_DecodeBlock writes 3 bytes for every 4 symbols and does not take off the padding:
    // 2796203 groups give 8388609 bytes, one more than the data.
    std::vector<unsigned char> out(kDataSize + 3);
    const auto* text = reinterpret_cast<const unsigned char*>(Base64Text().data());
    for (auto _ : state) {
        EVP_DecodeBlock(out.data(), text, static_cast<int>(Base64Text().size()));
        benchmark::DoNotOptimize(out.data());
    }
    SetThroughput(state);
}

// No MinTime is set here, so the run names end in "/real_time" alone, as the table in main
// expects.
BENCHMARK(LibrarySha1)->UseRealTime();
BENCHMARK(OpenSslSha1)->UseRealTime();
BENCHMARK(LibraryBase64Encode)->UseRealTime();
BENCHMARK(OpenSslBase64Encode)->UseRealTime();
BENCHMARK(LibraryBase64Decode)->UseRealTime();
BENCHMARK(OpenSslBase64Decode)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    constexpr benchsupport::Goal goal = benchsupport::kPrimitiveThroughput;
    return benchsupport::RunWithRatios(
        argc, argv,
        {{"LibrarySha1/real_time", "OpenSslSha1/real_time", goal},
         {"LibraryBase64Encode/real_time", "OpenSslBase64Encode/real_time", goal},
         {"LibraryBase64Decode/real_time", "OpenSslBase64Decode/real_time", goal}});
}
