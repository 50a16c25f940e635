// SPDX-License-Identifier: Apache-2.0
// The PKCS#11 module on an emulated card: C_Sign with CKM_SHA1_RSA_PKCS in
// a logged-in session against vkSignData on the same card, and the time a
// program waits from C_Initialize to the first token info (C_Initialize,
// the slot list, C_GetTokenInfo, C_Finalize).
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CardBench.h"
#include "RatioReporter.h"
#include "testbench/Bench.h"

namespace {

// Times signing through a PKCS#11 module, signing through the card access library, and the
// module's start-up to the first token info. main loads the module into the shared function list
// and then inserts the card into testBench; the benchmarks rely on both. The module's state is
// global to the process, so each benchmark that initializes it also finalizes it, and the next
// C_Initialize starts afresh.
std::unique_ptr<testbench::Bench> testBench;
CK_FUNCTION_LIST* module = nullptr;
const unsigned char kData[] = "declaration 2026-12 of enterprise 4711";
constexpr char kPin[] = "12345678";

// The library is not closed here, since the returned function pointers are valid only while it
// stays loaded. RTLD_NOW binds its symbols at load time, outside the timed loops.
CK_FUNCTION_LIST* LoadModule() {
    void* library = dlopen(VESKA_PKCS11_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    auto get = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
    CK_FUNCTION_LIST* functions = nullptr;
    if (get == nullptr || get(&functions) != CKR_OK) return nullptr;
    return functions;
}

// C_Initialize and the first slot that holds a token; false when either fails.
bool InitializeAndFindToken(CK_SLOT_ID* slot) {
    if (module->C_Initialize(nullptr) != CKR_OK) return false;
    // On entry count is the room in slot, one entry. With two tokens present C_GetSlotList reports
    // a too small buffer, and with none count becomes 0, so exactly one token is accepted.
    CK_ULONG count = 1;
    return module->C_GetSlotList(CK_TRUE, slot, &count) == CKR_OK && count == 1;
}

// A logged-in session on the card with the handle of its private key.
bool OpenSigningSession(CK_SESSION_HANDLE* session, CK_OBJECT_HANDLE* key) {
    CK_SLOT_ID slot = 0;
    if (!InitializeAndFindToken(&slot) ||
        module->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, session) != CKR_OK)
        return false;
    auto* pin = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(kPin));
    // C_Login takes a length and no terminator: sizeof kPin is 9, so 8 characters are passed.
    if (module->C_Login(*session, CKU_USER, pin, sizeof kPin - 1) != CKR_OK) return false;
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE byClass{CKA_CLASS, &keyClass, sizeof keyClass};
    CK_ULONG found = 0;
    // At most one handle is asked for, so with several private keys the first one returned is
    // used.
    const bool ok = module->C_FindObjectsInit(*session, &byClass, 1) == CKR_OK &&
                    module->C_FindObjects(*session, key, 1, &found) == CKR_OK && found == 1;
    // Runs whether or not a key was found, so that no search stays active in the session.
    module->C_FindObjectsFinal(*session);
    return ok;
}

void ModuleSign(benchmark::State& state) {
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE key = 0;
    // The failure may come after C_Initialize succeeded, so the module is finalized on this path
    // too.
    if (!OpenSigningSession(&session, &key)) {
        state.SkipWithError("cannot open a logged-in session");
        module->C_Finalize(nullptr);
        return;
    }
    CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
    unsigned char signature[128];
    for (auto _ : state) {
        CK_ULONG length = sizeof signature;
        // C_Sign ends the signing operation, so every signature needs its own C_SignInit.
        if (module->C_SignInit(session, &mechanism, key) != CKR_OK ||
            module->C_Sign(session, const_cast<CK_BYTE_PTR>(kData), sizeof kData - 1, signature,
                           &length) != CKR_OK) {
            state.SkipWithError("signing failed");
            break;
        }
    }
    module->C_Logout(session);
    module->C_CloseSession(session);
    module->C_Finalize(nullptr);
}

void LibrarySign(benchmark::State& state) {
    benchsupport::SignThroughLibrary(state, kData, sizeof kData - 1, kPin);
}

void InitializeToTokenInfo(benchmark::State& state) {
    for (auto _ : state) {
        CK_SLOT_ID slot = 0;
        CK_TOKEN_INFO info;
        const bool ok =
            InitializeAndFindToken(&slot) && module->C_GetTokenInfo(slot, &info) == CKR_OK;
        // Finalizing is part of the measured time, and it also runs after a failure. Without it
        // the next iteration's C_Initialize would report that the module is already initialized.
        module->C_Finalize(nullptr);
        if (!ok) {
            state.SkipWithError("no token info");
            break;
        }
    }
}

BENCHMARK(ModuleSign)->UseRealTime()->MinTime(2.0);
BENCHMARK(LibrarySign)->UseRealTime()->MinTime(2.0);
BENCHMARK(InitializeToTokenInfo)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    setenv("VKVESKA_CONFIG", (std::string(VESKA_FIXTURE_DIR) + "/vkveska.conf").c_str(), 1);
    setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
    module = LoadModule();
    if (module == nullptr) {
        // dlerror gives null when the library loaded and the symbol was found but no function list
        // came back.
        const char* why = dlerror();
        std::fprintf(stderr, "cannot load %s: %s\n", VESKA_PKCS11_MODULE,
                     why != nullptr ? why : "no function list");
        return 1;
    }
    testBench = benchsupport::StartBenchWithCard(std::string(VESKA_FIXTURE_DIR) + "/card300.ini");
    if (testBench == nullptr) return 1;
    // The second row has no counterpart to divide by; RowOf prints a time alone when a goal's
    // atMost is 0.
    const int rc = benchsupport::RunWithRatios(
        argc, argv,
        {{"ModuleSign/min_time:2.000/real_time", "LibrarySign/min_time:2.000/real_time",
          benchsupport::kLayerShare},
         {"InitializeToTokenInfo/min_time:2.000/real_time", "", benchsupport::kReportedBeside}});
    testBench.reset();
    return rc;
}
