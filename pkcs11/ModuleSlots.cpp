// SPDX-License-Identifier: Apache-2.0
// Slot, token and mechanism queries.
#include <vector>

#include "Mechanisms.h"
#include "Module.h"
#include "Output.h"

namespace p11 {

// Answers what slots there are, what is in them and which mechanisms they offer. Calls that name a
// slot resolve it through LookupSlot, while GetSlotList and PollSlotEvent refresh the slot table
// first and then read from it. Lists leave through HandOut, so a null list asks only for the
// length.
CK_RV Module::LookupSlot(CK_SLOT_ID id, Slot** slot) {
    *slot = slots_.Find(id);
    return *slot == nullptr ? CKR_SLOT_ID_INVALID : CKR_OK;
}

CK_RV Module::GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
    if (count == nullptr) return CKR_ARGUMENTS_BAD;
    // The length query refreshes too, so the list can grow between the two calls; the second then
    // gets CKR_BUFFER_TOO_SMALL and the new count.
    slots_.Refresh();
    const std::vector<CK_SLOT_ID> ids = slots_.Ids(tokenPresent == CK_TRUE);
    return HandOut(ids.data(), ids.size(), list, count);
}

CK_RV Module::GetSlotInfo(CK_SLOT_ID id, CK_SLOT_INFO_PTR info) {
    if (info == nullptr) return CKR_ARGUMENTS_BAD;
    Slot* slot = nullptr;
    if (CK_RV rv = LookupSlot(id, &slot); rv != CKR_OK) return rv;
    return slots_.SlotInfo(*slot, info);
}

CK_RV Module::GetTokenInfo(CK_SLOT_ID id, CK_TOKEN_INFO_PTR info) {
    if (info == nullptr) return CKR_ARGUMENTS_BAD;
    Slot* slot = nullptr;
    if (CK_RV rv = LookupSlot(id, &slot); rv != CKR_OK) return rv;
    if (CK_RV rv = slots_.TokenInfo(*slot, info); rv != CKR_OK) return rv;
    // The slot table does not know the sessions, so their number is added after it has filled in
    // the rest.
    info->ulSessionCount = sessions_.CountFor(id);
    return CKR_OK;
}

CK_RV Module::GetMechanismList(CK_SLOT_ID id, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count) {
    if (count == nullptr) return CKR_ARGUMENTS_BAD;
    Slot* slot = nullptr;
    // The id is only checked: the mechanisms are the same for each slot.
    if (CK_RV rv = LookupSlot(id, &slot); rv != CKR_OK) return rv;
    std::vector<CK_MECHANISM_TYPE> types;
    for (const MechanismEntry& entry : Mechanisms()) types.push_back(entry.type);
    return HandOut(types.data(), types.size(), list, count);
}

CK_RV Module::GetMechanismInfo(CK_SLOT_ID id, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info) {
    if (info == nullptr) return CKR_ARGUMENTS_BAD;
    Slot* slot = nullptr;
    if (CK_RV rv = LookupSlot(id, &slot); rv != CKR_OK) return rv;
    const MechanismEntry* entry = FindMechanism(type);
    if (entry == nullptr) return CKR_MECHANISM_INVALID;
    *info = entry->info;
    return CKR_OK;
}

CK_RV Module::PollSlotEvent(CK_SLOT_ID_PTR slot) {
    slots_.Refresh();
    // The pointer is not checked here; WaitForSlotEvent has already refused null.
    return slots_.TakeEvent(slot) ? CKR_OK : CKR_NO_EVENT;
}

}  // namespace p11
