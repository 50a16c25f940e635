// SPDX-License-Identifier: Apache-2.0
// The module between C_Initialize and C_Finalize: its card layer, slots and
// sessions, and the calls of the token interface after their arguments and
// the module's state is checked by the function list (FunctionList.cpp),
// which runs every call under the module's one lock; each call checks its
// own pointers.
#pragma once

#include "CardLink.h"
#include "Cryptoki.h"
#include "Sessions.h"
#include "Slots.h"

namespace p11 {

class Module {
  public:
    Module() : slots_(link_) { slots_.Refresh(); }

    // Slots and tokens (ModuleSlots.cpp).
    CK_RV GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count);
    CK_RV GetSlotInfo(CK_SLOT_ID id, CK_SLOT_INFO_PTR info);
    CK_RV GetTokenInfo(CK_SLOT_ID id, CK_TOKEN_INFO_PTR info);
    CK_RV GetMechanismList(CK_SLOT_ID id, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count);
    CK_RV GetMechanismInfo(CK_SLOT_ID id, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info);
    // CKR_NO_EVENT when no card came or went since the last call.
    CK_RV PollSlotEvent(CK_SLOT_ID_PTR slot);

    // Sessions and login (ModuleSessions.cpp).
    // Notification callbacks are not used: the module never calls back.
    CK_RV OpenSession(CK_SLOT_ID id, CK_FLAGS flags, CK_VOID_PTR application, CK_NOTIFY notify,
                      CK_SESSION_HANDLE_PTR session);
    CK_RV CloseSession(CK_SESSION_HANDLE session);
    CK_RV CloseAllSessions(CK_SLOT_ID id);
    CK_RV GetSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info);
    CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG length);
    CK_RV Logout(CK_SESSION_HANDLE session);
    CK_RV SetPin(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength,
                 CK_UTF8CHAR_PTR newPin, CK_ULONG newLength);

    // Objects (ModuleObjects.cpp).
    CK_RV FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR search, CK_ULONG count);
    CK_RV FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG maximum,
                      CK_ULONG_PTR count);
    CK_RV FindObjectsFinal(CK_SESSION_HANDLE session);
    CK_RV GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                            CK_ATTRIBUTE_PTR attributes, CK_ULONG count);
    CK_RV GetObjectSize(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ULONG_PTR size);

    // Signing, decryption and digests (Signing.cpp).
    CK_RV SignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key);
    CK_RV Sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG length, CK_BYTE_PTR signature,
               CK_ULONG_PTR signatureLength);
    CK_RV SignUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR part, CK_ULONG length);
    CK_RV SignFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR signature, CK_ULONG_PTR signatureLength);
    CK_RV DecryptInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key);
    CK_RV Decrypt(CK_SESSION_HANDLE session, CK_BYTE_PTR input, CK_ULONG length, CK_BYTE_PTR output,
                  CK_ULONG_PTR outputLength);
    CK_RV DigestInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism);
    CK_RV Digest(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG length, CK_BYTE_PTR digest,
                 CK_ULONG_PTR digestLength);
    CK_RV DigestUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR part, CK_ULONG length);
    CK_RV DigestFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR digest, CK_ULONG_PTR digestLength);
    CK_RV GenerateRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG length);

  private:
    // How a call learns that the session's card has gone: by looking at the
    // reader first, or, for a call whose work ends on the card, from the
    // card's own answer while the slot holds the card (one round trip to the
    // resource manager less per call).
    enum class Watch { kReader, kCard };
    // The session and its slot; CKR_DEVICE_REMOVED (and the session closed)
    // when its card has gone since it opened.
    CK_RV Lookup(CK_SESSION_HANDLE handle, Session** session, Slot** slot,
                 Watch watch = Watch::kReader);
    // The answer of the session's card call: a card found gone closes the
    // session as Lookup would have.
    CK_RV Answer(CK_SESSION_HANDLE handle, CK_RV rv);
    CK_RV LookupSlot(CK_SLOT_ID id, Slot** slot);
    // The object of the slot's token that the session may see, or null.
    const TokenObject* Visible(const Slot& slot, CK_OBJECT_HANDLE handle) const;
    void CloseSessionOf(Slot& slot, CK_SESSION_HANDLE handle);

    // One kind of operation of a session with an output of fixed length:
    // its single-part, update and final calls share the checks and the
    // length-query convention, and differ in how they finish.
    using Finisher = CK_RV (Module::*)(Slot& slot, Operation& operation, CK_BYTE_PTR out,
                                       CK_ULONG_PTR outLength);
    struct Step {
        Operation Session::*operation;
        CK_ULONG outputLength;
        Finisher finish;
        Watch watch;
    };
    static const Step kSignStep;
    static const Step kDigestStep;
    static const Step kDecryptStep;
    // The step's operation of the session, which must be active.
    CK_RV Active(CK_SESSION_HANDLE handle, const Step& step, Operation** operation, Slot** slot);
    CK_RV SinglePart(CK_SESSION_HANDLE handle, const Step& step, CK_BYTE_PTR data, CK_ULONG length,
                     CK_BYTE_PTR out, CK_ULONG_PTR outLength);
    CK_RV UpdatePart(CK_SESSION_HANDLE handle, const Step& step, CK_BYTE_PTR part, CK_ULONG length);
    CK_RV FinalPart(CK_SESSION_HANDLE handle, const Step& step, CK_BYTE_PTR out,
                    CK_ULONG_PTR outLength);
    CK_RV FinishSign(Slot& slot, Operation& operation, CK_BYTE_PTR signature,
                     CK_ULONG_PTR signatureLength);
    CK_RV FinishDecrypt(Slot& slot, Operation& operation, CK_BYTE_PTR out, CK_ULONG_PTR outLength);
    CK_RV CheckPrivateKey(const Slot& slot, CK_OBJECT_HANDLE key) const;
    CK_RV FinishDigest(Slot& slot, Operation& operation, CK_BYTE_PTR digest,
                       CK_ULONG_PTR digestLength);

    CardLink link_;
    SlotTable slots_;
    SessionTable sessions_;
};

}  // namespace p11
