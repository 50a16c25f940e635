// SPDX-License-Identifier: Apache-2.0
// The PKCS#11 module's DLL as a Windows program loads it: by file name,
// C_GetFunctionList its one export, the module's life and lock without
// readers (Wine's smart-card service has none).
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>
#include <windows.h>

#include <cstring>
#include <mutex>

namespace {

// Loads the module by file name, takes its function list from C_GetFunctionList and drives it
// through two complete lives, first without arguments and then with mutex callbacks built on
// std::mutex. Each pass ends in C_Finalize, so the next starts from an uninitialised module. A
// load, lookup or call that fails gives a null list, which stops the test at once.
CK_FUNCTION_LIST* LoadModule() {
    HMODULE module = LoadLibraryA("veska-pkcs11.dll");
    if (module == nullptr) return nullptr;
    auto get = reinterpret_cast<CK_C_GetFunctionList>(
        reinterpret_cast<void*>(GetProcAddress(module, "C_GetFunctionList")));
    CK_FUNCTION_LIST* list = nullptr;
    return get != nullptr && get(&list) == CKR_OK ? list : nullptr;
}

// The mutex crosses the interface as a bare pointer, so the other three callbacks must cast back
// to exactly the type allocated here.
CK_RV Create(CK_VOID_PTR_PTR mutex) {
    *mutex = new std::mutex;
    return CKR_OK;
}
CK_RV Destroy(CK_VOID_PTR mutex) {
    delete static_cast<std::mutex*>(mutex);
    return CKR_OK;
}
CK_RV Lock(CK_VOID_PTR mutex) {
    static_cast<std::mutex*>(mutex)->lock();
    return CKR_OK;
}
CK_RV Unlock(CK_VOID_PTR mutex) {
    static_cast<std::mutex*>(mutex)->unlock();
    return CKR_OK;
}

TEST(Pkcs11Dll, LoadsAndLivesWithoutReaders) {
    CK_FUNCTION_LIST* f = LoadModule();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->version.major, 2);
    EXPECT_EQ(f->version.minor, 40);
    CK_INFO info{};
    EXPECT_EQ(f->C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);
    // With all four callbacks set and the flags at 0, PKCS#11 has the module lock through these
    // callbacks and not through the system's own primitives.
    CK_C_INITIALIZE_ARGS callbacksOnly{Create, Destroy, Lock, Unlock, 0, nullptr};
    for (CK_C_INITIALIZE_ARGS* args :
         {static_cast<CK_C_INITIALIZE_ARGS*>(nullptr), &callbacksOnly}) {
        ASSERT_EQ(f->C_Initialize(args), CKR_OK);
        EXPECT_EQ(f->C_Initialize(args), CKR_CRYPTOKI_ALREADY_INITIALIZED);
        ASSERT_EQ(f->C_GetInfo(&info), CKR_OK);
        EXPECT_EQ(std::memcmp(info.manufacturerID, "Veska ", 6), 0);
        // Starts at a value other than the expected 0, so the check shows that the call wrote it.
        CK_ULONG count = 99;
        EXPECT_EQ(f->C_GetSlotList(CK_FALSE, nullptr, &count), CKR_OK);
        EXPECT_EQ(count, 0u);
        CK_SLOT_ID slot = 0;
        EXPECT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_NO_EVENT);
        EXPECT_EQ(f->C_GetSlotList(CK_FALSE, nullptr, nullptr), CKR_ARGUMENTS_BAD);
        ASSERT_EQ(f->C_Finalize(nullptr), CKR_OK);
        CK_ULONG after = 0;
        EXPECT_EQ(f->C_GetSlotList(CK_FALSE, nullptr, &after), CKR_CRYPTOKI_NOT_INITIALIZED);
    }
}

}  // namespace
