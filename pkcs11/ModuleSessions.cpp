// SPDX-License-Identifier: Apache-2.0
// Sessions, login and the PIN change.
#include "Module.h"
#include "card/CosCard.h"
#include "common/ErrorCodes.h"

namespace p11 {
namespace {

// The PIN state a refusal tells: x tries left in 51030 + x (VERIFY) or
// 51100 + x (change), 51080 when the PIN is blocked.
CK_RV PinRefusal(int code, int refusedBase, PinState* state) {
    // This has to be tested on its own: 51080 would give 50 with the base 51030 and -20 with
    // 51100, and would end as a device error below.
    if (code == vk::err::kPinLocked) {
        *state = PinState::kLocked;
        return CKR_PIN_LOCKED;
    }
    // For example, 51032 from VERIFY gives 2 tries, so kCountLow and CKR_PIN_INCORRECT; 51101 from
    // a change gives 1, so kFinalTry; a result of 0 means the PIN is now locked.
    const int tries = code - refusedBase;
    // A code outside the ten values says nothing about the PIN, so the known state is left as it
    // was.
    if (tries < 0 || tries > 9) return CKR_DEVICE_ERROR;
    *state = tries == 0   ? PinState::kLocked
             : tries == 1 ? PinState::kFinalTry
                          : PinState::kCountLow;
    return tries == 0 ? CKR_PIN_LOCKED : CKR_PIN_INCORRECT;
}

bool PinLengthFits(CK_ULONG length) { return length == kPinLength; }

}  // namespace

// Every call on a session starts here. On an error the caller must not use the two pointers, as
// the session may just have been closed.
CK_RV Module::Lookup(CK_SESSION_HANDLE handle, Session** session, Slot** slot, Watch watch) {
    *session = sessions_.Find(handle);
    if (*session == nullptr) return CKR_SESSION_HANDLE_INVALID;
    *slot = slots_.Find((*session)->slot);
    if (watch == Watch::kReader || !SlotTable::Holds(**slot)) slots_.Observe(**slot);
    // The session carries the slot's generation from the time it was opened. If it was opened at 3
    // and the slot now stands at 4, the card it belonged to is gone, even if a card is in the
    // reader again. The look at the reader has to come before this comparison.
    if ((*session)->generation != (*slot)->generation) {
        sessions_.Close(handle);
        return CKR_DEVICE_REMOVED;
    }
    return CKR_OK;
}

CK_RV Module::Answer(CK_SESSION_HANDLE handle, CK_RV rv) {
    if (rv == CKR_DEVICE_REMOVED) sessions_.Close(handle);
    return rv;
}

CK_RV Module::OpenSession(CK_SLOT_ID id, CK_FLAGS flags, CK_VOID_PTR, CK_NOTIFY,
                          CK_SESSION_HANDLE_PTR session) {
    if (session == nullptr) return CKR_ARGUMENTS_BAD;
    Slot* slot = nullptr;
    if (CK_RV rv = LookupSlot(id, &slot); rv != CKR_OK) return rv;
    if ((flags & CKF_SERIAL_SESSION) == 0) return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
    // The token is loaded before the session is entered, so a card that cannot be read leaves no
    // session behind.
    if (CK_RV rv = slots_.LoadToken(*slot); rv != CKR_OK) return rv;
    *session = sessions_.Open(id, slot->generation, flags);
    return CKR_OK;
}

void Module::CloseSessionOf(Slot& slot, CK_SESSION_HANDLE handle) {
    sessions_.Close(handle);
    // The login belongs to the slot, so it outlives a single session and ends with the last one,
    // through the same Release that Logout uses.
    if (sessions_.CountFor(slot.id) == 0) slots_.Release(slot);
}

CK_RV Module::CloseSession(CK_SESSION_HANDLE handle) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    // When the card has gone, Lookup has already closed the session, and the caller gets
    // CKR_DEVICE_REMOVED.
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    CloseSessionOf(*slot, handle);
    return CKR_OK;
}

CK_RV Module::CloseAllSessions(CK_SLOT_ID id) {
    Slot* slot = nullptr;
    if (CK_RV rv = LookupSlot(id, &slot); rv != CKR_OK) return rv;
    sessions_.CloseAll(id);
    slots_.Release(*slot);
    return CKR_OK;
}

CK_RV Module::GetSessionInfo(CK_SESSION_HANDLE handle, CK_SESSION_INFO_PTR info) {
    if (info == nullptr) return CKR_ARGUMENTS_BAD;
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    const bool readWrite = (session->flags & CKF_RW_SESSION) != 0;
    info->slotID = session->slot;
    info->flags = session->flags;
    info->ulDeviceError = 0;
    // Since the login is kept in the slot, a login through one session changes the state reported
    // for the slot's other sessions too.
    if (slot->loggedIn) {
        info->state = readWrite ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS;
    } else {
        info->state = readWrite ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
    }
    return CKR_OK;
}

CK_RV Module::Login(CK_SESSION_HANDLE handle, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin,
                    CK_ULONG length) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    // The card has no security officer and no key that asks for its PIN
    // again at each use.
    if (user == CKU_CONTEXT_SPECIFIC) return CKR_OPERATION_NOT_INITIALIZED;
    if (user != CKU_USER) return CKR_USER_TYPE_INVALID;
    if (slot->loggedIn) return CKR_USER_ALREADY_LOGGED_IN;
    if (pin == nullptr) return CKR_ARGUMENTS_BAD;
    // A PIN of the wrong length is refused before the card sees it, so it uses up none of the
    // tries. The copy of kPinLength bytes below also relies on this check.
    if (!PinLengthFits(length)) return CKR_PIN_LEN_RANGE;
    return slots_.WithCard(*slot, [&](vk::CosCard& card) {
        const int rc = card.VerifyPin(pin, static_cast<int>(length));
        // A refusal updates the token's PIN state and leaves the slot logged out.
        if (rc != vk::err::kOk) return PinRefusal(rc, vk::err::kPinWrong, &slot->token.pin);
        // An accepted PIN makes an earlier count of remaining tries obsolete.
        slot->token.pin = PinState::kUnknown;
        std::copy(pin, pin + kPinLength, slot->pin.data());
        slot->loggedIn = true;
        return CKR_OK;
    });
}

CK_RV Module::Logout(CK_SESSION_HANDLE handle) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    if (!slot->loggedIn) return CKR_USER_NOT_LOGGED_IN;
    slots_.Release(*slot);
    return CKR_OK;
}

CK_RV Module::SetPin(CK_SESSION_HANDLE handle, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength,
                     CK_UTF8CHAR_PTR newPin, CK_ULONG newLength) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    // A read/write session is required but no login: the old PIN is handed to the card along with
    // the new one.
    if ((session->flags & CKF_RW_SESSION) == 0) return CKR_SESSION_READ_ONLY;
    if (oldPin == nullptr || newPin == nullptr) return CKR_ARGUMENTS_BAD;
    if (!PinLengthFits(oldLength) || !PinLengthFits(newLength)) return CKR_PIN_LEN_RANGE;
    // Answer closes the session if the card turns out to be gone during the change.
    return Answer(handle, slots_.WithCard(*slot, [&](vk::CosCard& card) {
        const int rc = card.ChangePin(oldPin, newPin);
        // A refused change counts from another base than a refused login, so the base is passed
        // along with the code.
        if (rc != vk::err::kOk) return PinRefusal(rc, vk::err::kPinChangeFailed, &slot->token.pin);
        slot->token.pin = PinState::kUnknown;
        // The slot keeps a copy of the PIN while logged in, which must follow the change; without
        // a login there is no copy to update.
        if (slot->loggedIn) std::copy(newPin, newPin + kPinLength, slot->pin.data());
        return CKR_OK;
    }));
}

}  // namespace p11
