// SPDX-License-Identifier: Apache-2.0
// Finding objects and reading their attributes. The private key is seen
// only while the user is logged in.
#include "Attributes.h"
#include "Module.h"

namespace p11 {

// Lets a session search the token's objects and read their attributes. A search runs in three
// steps: FindObjectsInit stores the handles of all matches in the session, FindObjects hands them
// out in portions, and FindObjectsFinal ends it. The calls start with Lookup, so a changed card is
// noticed before its objects are used. Visible is the single test of what a session may see, and
// it goes by the slot's login, not the session's.
const TokenObject* Module::Visible(const Slot& slot, CK_OBJECT_HANDLE handle) const {
    for (const TokenObject& object : slot.token.objects) {
        if (object.handle == handle && (!object.isPrivate || slot.loggedIn)) return &object;
    }
    return nullptr;
}

CK_RV Module::FindObjectsInit(CK_SESSION_HANDLE handle, CK_ATTRIBUTE_PTR search, CK_ULONG count) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    if (search == nullptr && count > 0) return CKR_ARGUMENTS_BAD;
    // One search per session: a second one has to wait for FindObjectsFinal, even when the first
    // has handed out all its handles.
    if (session->finding) return CKR_OPERATION_ACTIVE;
    std::vector<Attribute> wanted;
    for (CK_ULONG i = 0; i < count; ++i) {
        // A null value is accepted only with length 0 and then stands for an empty value; with any
        // other length the copy below would read from null.
        if (search[i].pValue == nullptr && search[i].ulValueLen > 0) return CKR_ARGUMENTS_BAD;
        const auto* bytes = static_cast<const std::uint8_t*>(search[i].pValue);
        wanted.push_back(Attribute{search[i].type, Bytes(bytes, bytes + search[i].ulValueLen)});
    }
    session->found.clear();
    session->nextFound = 0;
    for (const TokenObject& object : slot->token.objects) {
        if (Visible(*slot, object.handle) != nullptr && Matches(object, wanted)) {
            session->found.push_back(object.handle);
        }
    }
    // Set last, so a search template refused above leaves no search active.
    session->finding = true;
    return CKR_OK;
}

CK_RV Module::FindObjects(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE_PTR objects, CK_ULONG maximum,
                          CK_ULONG_PTR count) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    if (objects == nullptr || count == nullptr) return CKR_ARGUMENTS_BAD;
    if (!session->finding) return CKR_OPERATION_NOT_INITIALIZED;
    CK_ULONG given = 0;
    // The position is kept between calls: with 5 matches and a maximum of 2, successive calls give
    // 2, 2, 1 and then 0 handles. A count of 0 still returns CKR_OK and tells the caller that the
    // search is exhausted.
    while (given < maximum && session->nextFound < session->found.size()) {
        objects[given++] = session->found[session->nextFound++];
    }
    *count = given;
    return CKR_OK;
}

CK_RV Module::FindObjectsFinal(CK_SESSION_HANDLE handle) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    if (!session->finding) return CKR_OPERATION_NOT_INITIALIZED;
    session->finding = false;
    session->found.clear();
    return CKR_OK;
}

CK_RV Module::GetAttributeValue(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object,
                                CK_ATTRIBUTE_PTR attributes, CK_ULONG count) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    if (attributes == nullptr && count > 0) return CKR_ARGUMENTS_BAD;
    const TokenObject* found = Visible(*slot, object);
    // A private object without a login gets the same answer as a handle that does not exist.
    if (found == nullptr) return CKR_OBJECT_HANDLE_INVALID;
    return ReadAttributes(*found, attributes, count);
}

CK_RV Module::GetObjectSize(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object, CK_ULONG_PTR size) {
    Session* session = nullptr;
    Slot* slot = nullptr;
    if (CK_RV rv = Lookup(handle, &session, &slot); rv != CKR_OK) return rv;
    if (size == nullptr) return CKR_ARGUMENTS_BAD;
    // The handle is still checked, although no size is worked out for an object that exists.
    if (Visible(*slot, object) == nullptr) return CKR_OBJECT_HANDLE_INVALID;
    *size = CK_UNAVAILABLE_INFORMATION;
    return CKR_OK;
}

}  // namespace p11
