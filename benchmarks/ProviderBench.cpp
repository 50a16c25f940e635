// SPDX-License-Identifier: Apache-2.0
// The provider's signing and envelopes against the card access library's
// exports called directly: TKVSignData against vkSignData plus the text
// encoding done with OpenSSL; TKVSealEnvelope + TKVOpenEnvelope of a 1 MiB
// text against vkGetPubKeyFromCert + vkSealEnvelope + vkEncodePEM and
// vkDecodePEM + vkOpenEnvelope (the key taken from the certificate for each
// envelope, as the provider takes it from the certificate it reads for each
// call); and the peak memory of the provider's envelope calls.
#include <malloc.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "RatioReporter.h"
#include "TKV.h"
#include "testbench/Bench.h"
#include "vkVeskaApp.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t kEnvelopeText = 1u << 20;
constexpr char kPin[] = "12345678";
constexpr char kData[] = "declaration 2026-12 of enterprise 4711";
// The single encoder's alphabet (docs/provider.md).
constexpr char kAlphabetOne[] = "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm0123456789+/";
constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::unique_ptr<testbench::Bench> testBench;

std::string Fixture(const std::string& name) { return std::string(VESKA_FIXTURE_DIR) + "/" + name; }

std::string EnvelopeText() {
    std::string text(kEnvelopeText, 'a');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
    return text;
}

void ProviderSign(benchmark::State& state) {
    char signature[300];
    char errText[TKV_ERR_TEXT_MAX];
    for (auto _ : state) {
        unsigned length = sizeof signature;
        if (TKVSignData(kData, signature, &length, errText) != 0) {
            state.SkipWithError("TKVSignData failed");
            break;
        }
    }
}

void DirectSignAndEncode(benchmark::State& state) {
    std::array<char, 256> toAlphabet{};
    for (int i = 0; i < 64; ++i)
        toAlphabet[static_cast<unsigned char>(kStandard[i])] = kAlphabetOne[i];
    toAlphabet['='] = '=';
    unsigned char signature[128];
    unsigned char text[200];
    for (auto _ : state) {
        unsigned length = sizeof signature;
        if (vkSignData(reinterpret_cast<const unsigned char*>(kData), sizeof kData - 1, signature,
                       &length, kPin) != 0) {
            state.SkipWithError("vkSignData failed");
            break;
        }
        const int symbols = EVP_EncodeBlock(text, signature, static_cast<int>(length));
        for (int i = 0; i < symbols; ++i) text[i] = static_cast<unsigned char>(toAlphabet[text[i]]);
        benchmark::DoNotOptimize(text);
    }
}

void ProviderEnvelope(benchmark::State& state) {
    const std::string text = EnvelopeText();
    std::vector<char> pem(kEnvelopeText * 2);
    std::vector<char> opened(kEnvelopeText + 256);
    char errText[TKV_ERR_TEXT_MAX];
    for (auto _ : state) {
        unsigned pemLength = static_cast<unsigned>(pem.size());
        unsigned openedLength = static_cast<unsigned>(opened.size());
        if (TKVSealEnvelope(text.c_str(), pem.data(), &pemLength, errText) != 0 ||
            TKVOpenEnvelope(pem.data(), opened.data(), &openedLength, errText) != 0) {
            state.SkipWithError("provider envelope failed");
            break;
        }
    }
}

void DirectEnvelope(benchmark::State& state) {
    const std::string text = EnvelopeText();
    const Bytes cert = [] {
        std::FILE* file = std::fopen(Fixture("card300-enc.der").c_str(), "rb");
        Bytes bytes(2000);
        bytes.resize(file != nullptr ? std::fread(bytes.data(), 1, bytes.size(), file) : 0);
        if (file != nullptr) std::fclose(file);
        return bytes;
    }();
    unsigned char publicKey[512];
    Bytes envelope(kEnvelopeText + 200);
    std::vector<char> pem(kEnvelopeText * 2);
    Bytes decoded(kEnvelopeText + 400);
    std::vector<char> opened(kEnvelopeText + 256);
    for (auto _ : state) {
        unsigned publicKeyLength = sizeof publicKey;
        vkGetPubKeyFromCert(cert.data(), publicKey, &publicKeyLength);
        unsigned envelopeLength = static_cast<unsigned>(envelope.size());
        unsigned pemLength = static_cast<unsigned>(pem.size());
        unsigned decodedLength = static_cast<unsigned>(decoded.size());
        unsigned openedLength = static_cast<unsigned>(opened.size());
        if (vkSealEnvelope(publicKey, reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<int>(text.size()), envelope.data(), &envelopeLength) != 0 ||
            vkEncodePEM(envelope.data(), static_cast<int>(envelopeLength), pem.data(),
                        &pemLength) != 0 ||
            vkDecodePEM(pem.data(), static_cast<int>(pemLength), decoded.data(), &decodedLength) !=
                0 ||
            vkOpenEnvelope(decoded.data(), decodedLength, opened.data(), &openedLength) != 0) {
            state.SkipWithError("direct envelope failed");
            break;
        }
    }
}

BENCHMARK(ProviderSign)->UseRealTime()->MinTime(2.0);
BENCHMARK(DirectSignAndEncode)->UseRealTime()->MinTime(2.0);
BENCHMARK(ProviderEnvelope)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DirectEnvelope)->UseRealTime()->Unit(benchmark::kMillisecond);

// The caller's buffers (text, PEM text, opened text) exist before; what the
// provider's calls add on top is measured.
void ReportPeakMemory() {
    const std::string text = EnvelopeText();
    std::vector<char> pem(kEnvelopeText * 2, 1);
    std::vector<char> opened(kEnvelopeText + 256, 1);
    char errText[TKV_ERR_TEXT_MAX];
    unsigned pemLength = static_cast<unsigned>(pem.size());
    int sealed = -1;
    int openedRc = -1;
    const long sealExtra = benchsupport::PeakDuring(
        [&] { sealed = TKVSealEnvelope(text.c_str(), pem.data(), &pemLength, errText); });
    const long openExtra = benchsupport::PeakDuring([&] {
        unsigned length = static_cast<unsigned>(opened.size());
        openedRc = TKVOpenEnvelope(pem.data(), opened.data(), &length, errText);
    });
    if (sealed != 0 || openedRc != 0) {
        std::printf("\nenvelope calls failed: %d, %d\n", sealed, openedRc);
        return;
    }
    const double dataKb = static_cast<double>(kEnvelopeText) / 1024.0;
    std::printf("\nPeak memory of the provider's envelope calls for a 1 MiB text:\n");
    // Each call's caller buffers: the text and the PEM text (seal), the PEM
    // text and the opened text (open): 1 + 1.33 x data.
    constexpr double kCallerBuffers = 1.0 + 4.0 / 3.0;
    std::printf(
        "  TKVSealEnvelope: %.2f x data size (caller's text and PEM buffer, and the call's own %ld "
        "KiB)\n",
        kCallerBuffers + static_cast<double>(sealExtra) / dataKb, sealExtra);
    std::printf(
        "  TKVOpenEnvelope: %.2f x data size (caller's PEM text and output buffer, and the call's "
        "own %ld KiB)\n",
        kCallerBuffers + static_cast<double>(openExtra) / dataKb, openExtra);
    std::printf("  goal: at most 4.00 x data size\n");
}

// A system directory of the run's own: the build's drivers and card client
// libraries linked into it, and the certificates the provider looks up there.
std::string PrepareSystemFolder() {
    std::string folder = (fs::temp_directory_path() / "veska-bench-provider-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return {};
    for (const auto& entry : fs::directory_iterator(VESKA_SYSTEM_DIR_BUILD)) {
        fs::create_symlink(entry.path(), fs::path(folder) / entry.path().filename());
    }
    fs::copy_file(Fixture("root.der"), folder + "/root.cer");
    fs::copy_file(Fixture("server1s.cer"), folder + "/server1s.cer");
    fs::copy_file(Fixture("card300-enc.der"), folder + "/env.cer");
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
    const std::string folder = PrepareSystemFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make the system folder\n");
        return 1;
    }
    setenv("VESKA_SYSTEM_DIR", folder.c_str(), 1);
    std::string error;
    testBench = testbench::Bench::Start(&error);
    char errText[TKV_ERR_TEXT_MAX];
    if (testBench == nullptr || !testBench->Insert(0, Fixture("card300.ini"), &error) ||
        TKVInitCard(errText) != 0 || TKVVerifyPassword(kPin, errText) != 0) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return 1;
    }
    // Measured first, with large blocks always fresh from mmap so that freed
    // memory cannot hide a call's own; then large blocks come from a heap
    // that is not trimmed, as glibc's own thresholds have it after the first
    // release of such a block.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ReportPeakMemory();
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    const int rc = benchsupport::RunWithRatios(
        argc, argv,
        {{"ProviderSign/min_time:2.000/real_time", "DirectSignAndEncode/min_time:2.000/real_time",
          benchsupport::kLayerShare},
         {"ProviderEnvelope/real_time", "DirectEnvelope/real_time",
          benchsupport::kEnvelopesThroughProvider}});
    TKVCloseCard(errText);
    fs::remove_all(folder);
    testBench.reset();
    return rc;
}
