// SPDX-License-Identifier: Apache-2.0
// The secure module on an emulated 300-family card behind the bench's pcscd:
// SignData of one segment against CpuCard_GetCardInfo + CpuCard_Double_SignProc
// + EncodePEMBlock called directly on the build the module binds for that
// card, and the time of InitCpuCard + CloseCpuCard with the card client libraries loaded and
// unloaded per cycle.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "MirexSecure.h"
#include "RatioReporter.h"
#include "cpucard_client.h"
#include "testbench/Bench.h"

namespace {

std::unique_ptr<testbench::Bench> testBench;
constexpr char kText[] = "declaration 2026-12 of enterprise 4711";
constexpr char kPin[] = "12345678";
constexpr char kBoundBuild[] = "libcpucard_client1pcsc.so";

// Card client libraries the module loads and unloads, counted by standing
// in for the loader's dlopen and dlclose.
struct LoadCounts {
    long loaded = 0;
    long unloaded = 0;
    std::set<void*> clientHandles;
} g_counts;

}  // namespace

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
    static const auto real =
        reinterpret_cast<void* (*)(const char*, int)>(dlsym(RTLD_NEXT, "dlopen"));
    void* handle = real(file, mode);
    if (handle != nullptr && file != nullptr && std::strstr(file, "cpucard_client") != nullptr) {
        ++g_counts.loaded;
        g_counts.clientHandles.insert(handle);
    }
    return handle;
}

extern "C" __attribute__((visibility("default"))) int dlclose(void* handle) {
    static const auto real = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
    if (g_counts.clientHandles.count(handle) != 0) ++g_counts.unloaded;
    return real(handle);
}

namespace {

void ModuleSignData(benchmark::State& state) {
    if (InitCpuCard() != 0 || VerifyPwd(kPin) != 0) {
        state.SkipWithError("cannot open the card");
        CloseCpuCard();
        return;
    }
    char signature[512];
    char certId[64];
    for (auto _ : state) {
        if (SignData(kText, signature, sizeof signature, certId, sizeof certId) != 0) {
            state.SkipWithError("SignData failed");
            break;
        }
    }
    CloseCpuCard();
}

void DirectSignAndEncode(benchmark::State& state) {
    const std::string path = std::string(VESKA_SYSTEM_DIR_BUILD) + "/" + kBoundBuild;
    void* library = dlopen(path.c_str(), RTLD_NOW);
    const auto initEnv =
        reinterpret_cast<decltype(&CpuCard_InitEnv)>(dlsym(library, "CpuCard_InitEnv1"));
    const auto clearEnv =
        reinterpret_cast<decltype(&CpuCard_ClearEnv)>(dlsym(library, "CpuCard_ClearEnv1"));
    const auto signProc = reinterpret_cast<decltype(&CpuCard_Double_SignProc)>(
        dlsym(library, "CpuCard_Double_SignProc1"));
    const auto encodePem =
        reinterpret_cast<decltype(&EncodePEMBlock)>(dlsym(library, "EncodePEMBlock1"));
    // SignData reads the certificate ID from the card at every call: so does
    // the direct side, so that the ratio shows the module's own share.
    const auto getCardInfo =
        reinterpret_cast<decltype(&CpuCard_GetCardInfo)>(dlsym(library, "CpuCard_GetCardInfo1"));
    int handle = -1;
    if (initEnv == nullptr || clearEnv == nullptr || signProc == nullptr || encodePem == nullptr ||
        getCardInfo == nullptr || initEnv(1, &handle) != 0) {
        state.SkipWithError("cannot open the card through the build");
        if (library != nullptr) dlclose(library);
        return;
    }
    unsigned char signature[512];
    char pem[512];
    char cardInfo[512];
    for (auto _ : state) {
        int length = sizeof signature;
        int pemLength = sizeof pem;
        int cardInfoLength = sizeof cardInfo;
        if (getCardInfo(handle, cardInfo, &cardInfoLength) != 0 ||
            signProc(handle, CPUCARD_ALG_SHA1_RSA_SIGN,
                     reinterpret_cast<const unsigned char*>(kText), sizeof kText - 1, signature,
                     &length, kPin) != 0 ||
            encodePem(signature, length, pem, &pemLength) != 0) {
            state.SkipWithError("signing failed");
            break;
        }
    }
    clearEnv(&handle);
    dlclose(library);
}

void OpenAndClose(benchmark::State& state) {
    const LoadCounts before{g_counts.loaded, g_counts.unloaded, {}};
    long cycles = 0;
    for (auto _ : state) {
        if (InitCpuCard() != 0) {
            state.SkipWithError("cannot open the card");
            break;
        }
        CloseCpuCard();
        ++cycles;
    }
    if (cycles > 0) {
        state.counters["loaded_per_cycle"] =
            static_cast<double>(g_counts.loaded - before.loaded) / static_cast<double>(cycles);
        state.counters["unloaded_per_cycle"] =
            static_cast<double>(g_counts.unloaded - before.unloaded) / static_cast<double>(cycles);
    }
}

BENCHMARK(ModuleSignData)->UseRealTime()->MinTime(2.0);
BENCHMARK(DirectSignAndEncode)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenAndClose)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    setenv("VKVESKA_CONFIG", (std::string(VESKA_FIXTURE_DIR) + "/vkveska.conf").c_str(), 1);
    setenv("VESKA_SYSTEM_DIR", VESKA_SYSTEM_DIR_BUILD, 1);
    std::string error;
    testBench = testbench::Bench::Start(&error);
    if (testBench == nullptr ||
        !testBench->Insert(0, std::string(VESKA_FIXTURE_DIR) + "/card300.ini", &error)) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return 1;
    }
    const int rc = benchsupport::RunWithRatios(
        argc, argv,
        {{"ModuleSignData/min_time:2.000/real_time", "DirectSignAndEncode/min_time:2.000/real_time",
          benchsupport::kLayerShare},
         {"OpenAndClose/min_time:2.000/real_time", "", benchsupport::kReportedBeside}});
    testBench.reset();
    return rc;
}
