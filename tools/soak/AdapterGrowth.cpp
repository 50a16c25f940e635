// SPDX-License-Identifier: Apache-2.0
#include "AdapterGrowth.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "TKVC.h"

namespace soak {
namespace {

struct AdapterCall {
    const char* what;
    std::size_t blockBytes;  // what the adapter's header promises to keep
    bool succeeds;
    // Makes the call; the blocks it hands out go to `kept`.
    std::function<int(std::vector<char*>* kept)> run;
};

int SignOnce(std::vector<char*>* kept) {
    char* signature = nullptr;
    unsigned length = 0;
    char* error = nullptr;
    const int rc = TKVSignDataNet("soak run", &signature, &length, &error);
    kept->push_back(rc == 0 ? signature : error);
    return rc;
}

int IcCodeOnce(std::vector<char*>* kept) {
    char* code = nullptr;
    char* error = nullptr;
    const int rc = TKVGetICCodeNet(&code, &error);
    kept->push_back(rc == 0 ? code : error);
    return rc;
}

// The provider's own call, for comparison: it keeps nothing by contract.
int ProviderIcCodeOnce(std::vector<char*>*) {
    char code[16] = {};
    char error[TKV_ERR_TEXT_MAX] = {};
    return TKVGetICCode(code, error);
}

int FailOnce(std::vector<char*>* kept) {
    char* error = nullptr;
    // A PIN of another length than 8 is refused before the card is asked.
    const int rc = TKVVerifyPasswordNet("1", &error);
    kept->push_back(error);
    return rc == 0 ? -1 : 0;
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator is not glibc's: its heap figures mean nothing.
constexpr bool kHeapFiguresMeanSomething = false;
#else
constexpr bool kHeapFiguresMeanSomething = true;
#endif

// What glibc's allocator takes for a block of `bytes` on x86-64: the
// block and its size word, rounded up to 16 bytes, at least 32.
double ChunkBytes(std::size_t bytes) {
    if (bytes == 0) return 0;
    const std::size_t chunk = (bytes + sizeof(std::size_t) + 15) & ~static_cast<std::size_t>(15);
    return static_cast<double>(chunk < 32 ? 32 : chunk);
}

// The heap a call keeps against its contract: the block it hands out and
// nothing more (a few bytes per call of slack for a rare internal block).
bool KeepsWhatItsContractSays(const AdapterCall& call, double perCall) {
    constexpr double kSlackPerCall = 8;
    const double expected = ChunkBytes(call.blockBytes);
    if (!kHeapFiguresMeanSomething || perCall <= expected + kSlackPerCall) return true;
    std::fprintf(stderr, "%s keeps %.1f bytes per call, its block takes %.0f\n", call.what, perCall,
                 expected);
    return false;
}

// Heap in use grows by this much over `calls` calls of `call`.
bool Measure(const AdapterCall& call, int calls, bool giveBack) {
    std::vector<char*> kept;
    kept.reserve(static_cast<std::size_t>(calls) + 1);
    // One call first, its block given back: what the libraries set up once
    // (OpenSSL's ciphers, say) is no growth per call.
    call.run(&kept);
    for (char* block : kept) std::free(block);
    kept.clear();
    const std::size_t before = mallinfo2().uordblks;
    int failures = 0;
    for (int i = 0; i < calls; ++i) failures += call.run(&kept) != 0 ? 1 : 0;
    const std::size_t after = mallinfo2().uordblks;
    const double perCall = calls > 0 ? static_cast<double>(after - before) / calls : 0.0;
    std::printf("  %-32s %7.1f bytes of heap per call (a block of %zu bytes)\n", call.what, perCall,
                call.blockBytes);
    if (giveBack) {
        for (char* block : kept) std::free(block);
    }
    if (failures > 0) std::fprintf(stderr, "%s failed %d times\n", call.what, failures);
    return failures == 0 && KeepsWhatItsContractSays(call, perCall);
}

}  // namespace

bool ReportAdapterGrowth(int calls, bool giveBack) {
    if (calls == 0) return true;
    char* error = nullptr;
    if (TKVInitCardNet(&error) != 0 || TKVVerifyPasswordNet("12345678", &error) != 0) {
        std::fprintf(stderr, "the adapter cannot open the card: %s\n", error ? error : "");
        std::free(error);
        return false;
    }
    const AdapterCall adapterCalls[] = {
        {"TKVSignDataNet (success)", 300, true, SignOnce},
        {"TKVGetICCodeNet (success)", 14, true, IcCodeOnce},
        {"TKVGetICCode (provider alone)", 0, true, ProviderIcCodeOnce},
        {"TKVVerifyPasswordNet (failure)", 100, false, FailOnce},
    };
    std::printf("adapter TKVC, %d calls each, blocks kept by contract:\n", calls);
    bool ok = true;
    for (const auto& call : adapterCalls) ok = Measure(call, calls, giveBack) && ok;
    TKVCloseCardNet(&error);
    return ok;
}

}  // namespace soak
