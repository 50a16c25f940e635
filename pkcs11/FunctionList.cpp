// SPDX-License-Identifier: Apache-2.0
// The function list, the module's one export. Each entry checks the
// pointers it must write through and forwards to the module under its
// lock; what the card cannot do answers CKR_FUNCTION_NOT_SUPPORTED.
#include <chrono>
#include <cstring>
#include <thread>

#include "Module.h"
#include "Runtime.h"
#include "Version.h"
#include "platform/ExportVisibility.h"

namespace p11 {
namespace {

constexpr auto kSlotEventPoll = std::chrono::milliseconds(100);

template <typename Pointer>
bool Missing(Pointer pointer) {
    return pointer == nullptr;
}

CK_RV GetInfo(CK_INFO_PTR info) {
    if (CK_RV rv = CheckInitialized(); rv != CKR_OK) return rv;
    if (Missing(info)) return CKR_ARGUMENTS_BAD;
    std::memset(info, 0, sizeof *info);
    info->cryptokiVersion = CK_VERSION{CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR};
    std::memset(info->manufacturerID, ' ', sizeof info->manufacturerID);
    std::memcpy(info->manufacturerID, "Veska", 5);
    std::memset(info->libraryDescription, ' ', sizeof info->libraryDescription);
    constexpr char kDescription[] = "Veska smart-card module";
    std::memcpy(info->libraryDescription, kDescription, sizeof kDescription - 1);
    info->libraryVersion = ModuleVersion();
    return CKR_OK;
}

CK_RV GetSlotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
    if (Missing(count)) return Call([](Module&) { return CKR_ARGUMENTS_BAD; });
    return Call([&](Module& m) { return m.GetSlotList(present, list, count); });
}

CK_RV GetSlotInfo(CK_SLOT_ID id, CK_SLOT_INFO_PTR info) {
    if (Missing(info)) return Call([](Module&) { return CKR_ARGUMENTS_BAD; });
    return Call([&](Module& m) { return m.GetSlotInfo(id, info); });
}

CK_RV GetTokenInfo(CK_SLOT_ID id, CK_TOKEN_INFO_PTR info) {
    if (Missing(info)) return Call([](Module&) { return CKR_ARGUMENTS_BAD; });
    return Call([&](Module& m) { return m.GetTokenInfo(id, info); });
}

CK_RV GetMechanismList(CK_SLOT_ID id, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count) {
    if (Missing(count)) return Call([](Module&) { return CKR_ARGUMENTS_BAD; });
    return Call([&](Module& m) { return m.GetMechanismList(id, list, count); });
}

CK_RV GetMechanismInfo(CK_SLOT_ID id, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info) {
    if (Missing(info)) return Call([](Module&) { return CKR_ARGUMENTS_BAD; });
    return Call([&](Module& m) { return m.GetMechanismInfo(id, type, info); });
}

CK_RV SetPin(CK_SESSION_HANDLE s, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength,
             CK_UTF8CHAR_PTR newPin, CK_ULONG newLength) {
    return Call([&](Module& m) { return m.SetPin(s, oldPin, oldLength, newPin, newLength); });
}

CK_RV OpenSession(CK_SLOT_ID id, CK_FLAGS flags, CK_VOID_PTR, CK_NOTIFY,
                  CK_SESSION_HANDLE_PTR session) {
    if (Missing(session)) return Call([](Module&) { return CKR_ARGUMENTS_BAD; });
    return Call([&](Module& m) { return m.OpenSession(id, flags, session); });
}

CK_RV CloseSession(CK_SESSION_HANDLE s) {
    return Call([&](Module& m) { return m.CloseSession(s); });
}

CK_RV CloseAllSessions(CK_SLOT_ID id) {
    return Call([&](Module& m) { return m.CloseAllSessions(id); });
}

CK_RV GetSessionInfo(CK_SESSION_HANDLE s, CK_SESSION_INFO_PTR info) {
    if (Missing(info)) return Call([](Module&) { return CKR_ARGUMENTS_BAD; });
    return Call([&](Module& m) { return m.GetSessionInfo(s, info); });
}

CK_RV Login(CK_SESSION_HANDLE s, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG length) {
    return Call([&](Module& m) { return m.Login(s, user, pin, length); });
}

CK_RV Logout(CK_SESSION_HANDLE s) {
    return Call([&](Module& m) { return m.Logout(s); });
}

CK_RV GetObjectSize(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object, CK_ULONG_PTR size) {
    return Call([&](Module& m) { return m.GetObjectSize(s, object, size); });
}

CK_RV GetAttributeValue(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR attributes,
                        CK_ULONG count) {
    return Call([&](Module& m) { return m.GetAttributeValue(s, object, attributes, count); });
}

CK_RV FindObjectsInit(CK_SESSION_HANDLE s, CK_ATTRIBUTE_PTR search, CK_ULONG count) {
    return Call([&](Module& m) { return m.FindObjectsInit(s, search, count); });
}

CK_RV FindObjects(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE_PTR objects, CK_ULONG maximum,
                  CK_ULONG_PTR count) {
    return Call([&](Module& m) { return m.FindObjects(s, objects, maximum, count); });
}

CK_RV FindObjectsFinal(CK_SESSION_HANDLE s) {
    return Call([&](Module& m) { return m.FindObjectsFinal(s); });
}

CK_RV DecryptInit(CK_SESSION_HANDLE s, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key) {
    return Call([&](Module& m) { return m.DecryptInit(s, mechanism, key); });
}

CK_RV Decrypt(CK_SESSION_HANDLE s, CK_BYTE_PTR in, CK_ULONG inLength, CK_BYTE_PTR out,
              CK_ULONG_PTR outLength) {
    return Call([&](Module& m) { return m.Decrypt(s, in, inLength, out, outLength); });
}

CK_RV DigestInit(CK_SESSION_HANDLE s, CK_MECHANISM_PTR mechanism) {
    return Call([&](Module& m) { return m.DigestInit(s, mechanism); });
}

CK_RV Digest(CK_SESSION_HANDLE s, CK_BYTE_PTR data, CK_ULONG length, CK_BYTE_PTR digest,
             CK_ULONG_PTR digestLength) {
    return Call([&](Module& m) { return m.Digest(s, data, length, digest, digestLength); });
}

CK_RV DigestUpdate(CK_SESSION_HANDLE s, CK_BYTE_PTR part, CK_ULONG length) {
    return Call([&](Module& m) { return m.DigestUpdate(s, part, length); });
}

CK_RV DigestFinal(CK_SESSION_HANDLE s, CK_BYTE_PTR digest, CK_ULONG_PTR digestLength) {
    return Call([&](Module& m) { return m.DigestFinal(s, digest, digestLength); });
}

CK_RV SignInit(CK_SESSION_HANDLE s, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key) {
    return Call([&](Module& m) { return m.SignInit(s, mechanism, key); });
}

CK_RV Sign(CK_SESSION_HANDLE s, CK_BYTE_PTR data, CK_ULONG length, CK_BYTE_PTR signature,
           CK_ULONG_PTR signatureLength) {
    return Call([&](Module& m) { return m.Sign(s, data, length, signature, signatureLength); });
}

CK_RV SignUpdate(CK_SESSION_HANDLE s, CK_BYTE_PTR part, CK_ULONG length) {
    return Call([&](Module& m) { return m.SignUpdate(s, part, length); });
}

CK_RV SignFinal(CK_SESSION_HANDLE s, CK_BYTE_PTR signature, CK_ULONG_PTR signatureLength) {
    return Call([&](Module& m) { return m.SignFinal(s, signature, signatureLength); });
}

CK_RV GenerateRandom(CK_SESSION_HANDLE s, CK_BYTE_PTR out, CK_ULONG length) {
    return Call([&](Module& m) { return m.GenerateRandom(s, out, length); });
}

CK_RV SeedRandom(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG) {
    if (CK_RV rv = CheckInitialized(); rv != CKR_OK) return rv;
    return CKR_RANDOM_SEED_NOT_SUPPORTED;
}

// Blocking waits poll outside the lock, so other threads' calls go on, and
// end with CKR_CRYPTOKI_NOT_INITIALIZED once C_Finalize has run.
CK_RV WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved) {
    if (Missing(slot) || reserved != nullptr)
        return Call([](Module&) { return CKR_ARGUMENTS_BAD; });
    for (;;) {
        const CK_RV rv = Call([&](Module& m) { return m.PollSlotEvent(slot); });
        if (rv != CKR_NO_EVENT || (flags & CKF_DONT_BLOCK) != 0) return rv;
        std::this_thread::sleep_for(kSlotEventPoll);
    }
}

// What neither the card nor the module offers (object writing, keys of
// other kinds, verification, random data, operation state).
template <typename... Arguments>
CK_RV NotSupported(Arguments...) {
    if (CK_RV rv = CheckInitialized(); rv != CKR_OK) return rv;
    return CKR_FUNCTION_NOT_SUPPORTED;
}

// Parallel functions of the old standard: never supported.
template <typename... Arguments>
CK_RV NotParallel(Arguments...) {
    if (CK_RV rv = CheckInitialized(); rv != CKR_OK) return rv;
    return CKR_FUNCTION_NOT_PARALLEL;
}

using H = CK_SESSION_HANDLE;
using Bytes = CK_BYTE_PTR;
using Length = CK_ULONG;
using LengthOut = CK_ULONG_PTR;
using Object = CK_OBJECT_HANDLE;
using Mechanism = CK_MECHANISM_PTR;
using Template = CK_ATTRIBUTE_PTR;

CK_FUNCTION_LIST functionList = {
    .version = {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR},
    .C_Initialize = Initialize,
    .C_Finalize = Finalize,
    .C_GetInfo = GetInfo,
    .C_GetFunctionList = C_GetFunctionList,
    .C_GetSlotList = GetSlotList,
    .C_GetSlotInfo = GetSlotInfo,
    .C_GetTokenInfo = GetTokenInfo,
    .C_GetMechanismList = GetMechanismList,
    .C_GetMechanismInfo = GetMechanismInfo,
    .C_InitToken = NotSupported<CK_SLOT_ID, CK_UTF8CHAR_PTR, Length, CK_UTF8CHAR_PTR>,
    .C_InitPIN = NotSupported<H, CK_UTF8CHAR_PTR, Length>,
    .C_SetPIN = SetPin,
    .C_OpenSession = OpenSession,
    .C_CloseSession = CloseSession,
    .C_CloseAllSessions = CloseAllSessions,
    .C_GetSessionInfo = GetSessionInfo,
    .C_GetOperationState = NotSupported<H, Bytes, LengthOut>,
    .C_SetOperationState = NotSupported<H, Bytes, Length, Object, Object>,
    .C_Login = Login,
    .C_Logout = Logout,
    .C_CreateObject = NotSupported<H, Template, Length, CK_OBJECT_HANDLE_PTR>,
    .C_CopyObject = NotSupported<H, Object, Template, Length, CK_OBJECT_HANDLE_PTR>,
    .C_DestroyObject = NotSupported<H, Object>,
    .C_GetObjectSize = GetObjectSize,
    .C_GetAttributeValue = GetAttributeValue,
    .C_SetAttributeValue = NotSupported<H, Object, Template, Length>,
    .C_FindObjectsInit = FindObjectsInit,
    .C_FindObjects = FindObjects,
    .C_FindObjectsFinal = FindObjectsFinal,
    .C_EncryptInit = NotSupported<H, Mechanism, Object>,
    .C_Encrypt = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_EncryptUpdate = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_EncryptFinal = NotSupported<H, Bytes, LengthOut>,
    .C_DecryptInit = DecryptInit,
    .C_Decrypt = Decrypt,
    .C_DecryptUpdate = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_DecryptFinal = NotSupported<H, Bytes, LengthOut>,
    .C_DigestInit = DigestInit,
    .C_Digest = Digest,
    .C_DigestUpdate = DigestUpdate,
    .C_DigestKey = NotSupported<H, Object>,
    .C_DigestFinal = DigestFinal,
    .C_SignInit = SignInit,
    .C_Sign = Sign,
    .C_SignUpdate = SignUpdate,
    .C_SignFinal = SignFinal,
    .C_SignRecoverInit = NotSupported<H, Mechanism, Object>,
    .C_SignRecover = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_VerifyInit = NotSupported<H, Mechanism, Object>,
    .C_Verify = NotSupported<H, Bytes, Length, Bytes, Length>,
    .C_VerifyUpdate = NotSupported<H, Bytes, Length>,
    .C_VerifyFinal = NotSupported<H, Bytes, Length>,
    .C_VerifyRecoverInit = NotSupported<H, Mechanism, Object>,
    .C_VerifyRecover = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_DigestEncryptUpdate = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_DecryptDigestUpdate = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_SignEncryptUpdate = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_DecryptVerifyUpdate = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_GenerateKey = NotSupported<H, Mechanism, Template, Length, CK_OBJECT_HANDLE_PTR>,
    .C_GenerateKeyPair = NotSupported<H, Mechanism, Template, Length, Template, Length,
                                      CK_OBJECT_HANDLE_PTR, CK_OBJECT_HANDLE_PTR>,
    .C_WrapKey = NotSupported<H, Mechanism, Object, Object, Bytes, LengthOut>,
    .C_UnwrapKey =
        NotSupported<H, Mechanism, Object, Bytes, Length, Template, Length, CK_OBJECT_HANDLE_PTR>,
    .C_DeriveKey = NotSupported<H, Mechanism, Object, Template, Length, CK_OBJECT_HANDLE_PTR>,
    .C_SeedRandom = SeedRandom,
    .C_GenerateRandom = GenerateRandom,
    .C_GetFunctionStatus = NotParallel<H>,
    .C_CancelFunction = NotParallel<H>,
    .C_WaitForSlotEvent = WaitForSlotEvent,
};

}  // namespace
}  // namespace p11

extern "C" VESKA_EXPORT_VISIBILITY CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (list == nullptr) return CKR_ARGUMENTS_BAD;
    *list = &p11::functionList;
    return CKR_OK;
}
