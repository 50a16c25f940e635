// SPDX-License-Identifier: Apache-2.0
// The function list, the module's one export. Each entry forwards to the
// module under its lock; what the card cannot do answers
// CKR_FUNCTION_NOT_SUPPORTED.
#include <chrono>
#include <cstring>
#include <thread>

#include "Module.h"
#include "Runtime.h"
#include "Version.h"
#include "platform/ExportVisibility.h"

namespace p11 {
namespace {

// Builds the table of C entry points that a host program obtains through C_GetFunctionList and
// then calls for everything else. Entries that need the card or the sessions go through Forward,
// which turns a Module method into a plain function and runs it inside Call. The remaining ones
// answer by themselves: GetInfo fills in fixed data, while SeedRandom, NotSupported and
// NotParallel refuse with the code that fits. These check CheckInitialized first, so a host that
// has not called C_Initialize learns that before anything else. WaitForSlotEvent is the one entry
// that can block, and it does so by repeated short calls.
constexpr auto kSlotEventPoll = std::chrono::milliseconds(100);

CK_RV GetInfo(CK_INFO_PTR info) {
    if (CK_RV rv = CheckInitialized(); rv != CKR_OK) return rv;
    if (info == nullptr) return CKR_ARGUMENTS_BAD;
    // Fields not set below, such as the flags, read as zero.
    std::memset(info, 0, sizeof *info);
    info->cryptokiVersion = CK_VERSION{CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR};
    // The standard's text fields have a fixed width, are padded with blanks and carry no
    // terminating null. So each is filled with blanks first and the text is laid over its start.
    std::memset(info->manufacturerID, ' ', sizeof info->manufacturerID);
    std::memcpy(info->manufacturerID, "Veska", 5);
    std::memset(info->libraryDescription, ' ', sizeof info->libraryDescription);
    constexpr char kDescription[] = "Veska smart-card module";
    // sizeof counts the terminating null, which must not land in the field: the array has 24
    // bytes, 23 are copied, and the other 9 of the field's 32 stay blank.
    std::memcpy(info->libraryDescription, kDescription, sizeof kDescription - 1);
    info->libraryVersion = ModuleVersion();
    return CKR_OK;
}

// Forwards an entry of the list to the module's call of the same
// arguments, under the lock.
template <auto Member>
struct Forward;
// The argument types are taken from the method pointer itself, so To gets the same parameter list
// as the method: for Module::CloseSession it is CK_RV To(CK_SESSION_HANDLE). A method whose
// parameters drift from those of its C function therefore stops the table below from compiling.
template <typename... Arguments, CK_RV (Module::*Member)(Arguments...)>
struct Forward<Member> {
    static CK_RV To(Arguments... arguments) {
        // The arguments are passed on as they came, null pointers included.
        return Call([&](Module& m) { return (m.*Member)(arguments...); });
    }
};

// Kept apart from NotSupported because the standard has its own answer for a token that takes no
// seed.
CK_RV SeedRandom(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG) {
    if (CK_RV rv = CheckInitialized(); rv != CKR_OK) return rv;
    return CKR_RANDOM_SEED_NOT_SUPPORTED;
}

// Blocking waits poll outside the lock, so other threads' calls go on, and
// end with CKR_CRYPTOKI_NOT_INITIALIZED once C_Finalize has run.
CK_RV WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved) {
    // The refusal goes through Call as well, so that a module not initialized is reported ahead of
    // the bad argument.
    if (slot == nullptr || reserved != nullptr)
        return Call([](Module&) { return CKR_ARGUMENTS_BAD; });
    for (;;) {
        const CK_RV rv = Call([&](Module& m) { return m.PollSlotEvent(slot); });
        // An event and an error both end the wait. With CKF_DONT_BLOCK the loop runs once, and
        // CKR_NO_EVENT goes back to the caller.
        if (rv != CKR_NO_EVENT || (flags & CKF_DONT_BLOCK) != 0) return rv;
        // An event can be reported about 100 ms late, the price of polling. A shorter pause would
        // take the lock and refresh the slots more often.
        std::this_thread::sleep_for(kSlotEventPoll);
    }
}

// What neither the card nor the module offers (object writing, keys of
// other kinds, verification, random data, operation state).
template <typename... Arguments>
CK_RV NotSupported(Arguments...) {
    // The arguments have no names and are not looked at, so an invalid session handle gets the
    // same answer as a valid one.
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

// Designated initializers must follow the order in which CK_FUNCTION_LIST declares its members. An
// entry left out would compile as a null pointer, which a host would then call, so an unsupported
// function still needs its line here. The types given to NotSupported must match the entry's
// signature.
CK_FUNCTION_LIST functionList = {
    .version = {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR},
    .C_Initialize = Initialize,
    .C_Finalize = Finalize,
    .C_GetInfo = GetInfo,
    .C_GetFunctionList = C_GetFunctionList,
    .C_GetSlotList = Forward<&Module::GetSlotList>::To,
    .C_GetSlotInfo = Forward<&Module::GetSlotInfo>::To,
    .C_GetTokenInfo = Forward<&Module::GetTokenInfo>::To,
    .C_GetMechanismList = Forward<&Module::GetMechanismList>::To,
    .C_GetMechanismInfo = Forward<&Module::GetMechanismInfo>::To,
    .C_InitToken = NotSupported<CK_SLOT_ID, CK_UTF8CHAR_PTR, Length, CK_UTF8CHAR_PTR>,
    .C_InitPIN = NotSupported<H, CK_UTF8CHAR_PTR, Length>,
    .C_SetPIN = Forward<&Module::SetPin>::To,
    .C_OpenSession = Forward<&Module::OpenSession>::To,
    .C_CloseSession = Forward<&Module::CloseSession>::To,
    .C_CloseAllSessions = Forward<&Module::CloseAllSessions>::To,
    .C_GetSessionInfo = Forward<&Module::GetSessionInfo>::To,
    .C_GetOperationState = NotSupported<H, Bytes, LengthOut>,
    .C_SetOperationState = NotSupported<H, Bytes, Length, Object, Object>,
    .C_Login = Forward<&Module::Login>::To,
    .C_Logout = Forward<&Module::Logout>::To,
    .C_CreateObject = NotSupported<H, Template, Length, CK_OBJECT_HANDLE_PTR>,
    .C_CopyObject = NotSupported<H, Object, Template, Length, CK_OBJECT_HANDLE_PTR>,
    .C_DestroyObject = NotSupported<H, Object>,
    .C_GetObjectSize = Forward<&Module::GetObjectSize>::To,
    .C_GetAttributeValue = Forward<&Module::GetAttributeValue>::To,
    .C_SetAttributeValue = NotSupported<H, Object, Template, Length>,
    .C_FindObjectsInit = Forward<&Module::FindObjectsInit>::To,
    .C_FindObjects = Forward<&Module::FindObjects>::To,
    .C_FindObjectsFinal = Forward<&Module::FindObjectsFinal>::To,
    .C_EncryptInit = NotSupported<H, Mechanism, Object>,
    .C_Encrypt = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_EncryptUpdate = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_EncryptFinal = NotSupported<H, Bytes, LengthOut>,
    .C_DecryptInit = Forward<&Module::DecryptInit>::To,
    .C_Decrypt = Forward<&Module::Decrypt>::To,
    .C_DecryptUpdate = NotSupported<H, Bytes, Length, Bytes, LengthOut>,
    .C_DecryptFinal = NotSupported<H, Bytes, LengthOut>,
    .C_DigestInit = Forward<&Module::DigestInit>::To,
    .C_Digest = Forward<&Module::Digest>::To,
    .C_DigestUpdate = Forward<&Module::DigestUpdate>::To,
    .C_DigestKey = NotSupported<H, Object>,
    .C_DigestFinal = Forward<&Module::DigestFinal>::To,
    .C_SignInit = Forward<&Module::SignInit>::To,
    .C_Sign = Forward<&Module::Sign>::To,
    .C_SignUpdate = Forward<&Module::SignUpdate>::To,
    .C_SignFinal = Forward<&Module::SignFinal>::To,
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
    .C_GenerateRandom = Forward<&Module::GenerateRandom>::To,
    .C_GetFunctionStatus = NotParallel<H>,
    .C_CancelFunction = NotParallel<H>,
    .C_WaitForSlotEvent = WaitForSlotEvent,
};

}  // namespace
}  // namespace p11

// There is no check for initialization here, since a host needs this list to reach C_Initialize in
// the first place. The table is static: the caller does not free it, and the pointer holds as long
// as the library stays loaded.
extern "C" VESKA_EXPORT_VISIBILITY CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (list == nullptr) return CKR_ARGUMENTS_BAD;
    *list = &p11::functionList;
    return CKR_OK;
}
