// SPDX-License-Identifier: Apache-2.0
#include "Attributes.h"

#include <algorithm>
#include <cstring>

namespace p11 {
namespace {

// What no caller may read from a private key of the card.
bool IsSensitive(const TokenObject& object, CK_ATTRIBUTE_TYPE type) {
    // Only private objects are held back, so CKA_VALUE of a non-private object can be read.
    if (!object.isPrivate) return false;
    switch (type) {
        case CKA_PRIVATE_EXPONENT:
        case CKA_PRIME_1:
        case CKA_PRIME_2:
        case CKA_EXPONENT_1:
        case CKA_EXPONENT_2:
        case CKA_COEFFICIENT:
        case CKA_VALUE:
            return true;
        default:
            return false;
    }
}

CK_RV ReadOne(const TokenObject& object, CK_ATTRIBUTE& entry) {
    // This comes before the lookup, so these types are answered as sensitive whether or not the
    // object holds them.
    if (IsSensitive(object, entry.type)) {
        entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_ATTRIBUTE_SENSITIVE;
    }
    const Attribute* attribute = object.Find(entry.type);
    if (attribute == nullptr) {
        entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_ATTRIBUTE_TYPE_INVALID;
    }
    // A null pValue asks for the length alone, so the caller can size its buffer and call again.
    if (entry.pValue == nullptr) {
        entry.ulValueLen = attribute->value.size();
        return CKR_OK;
    }
    // Nothing is copied in part: a 4-byte buffer for an 8-byte value gets
    // CK_UNAVAILABLE_INFORMATION, not the needed length.
    if (entry.ulValueLen < attribute->value.size()) {
        entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_BUFFER_TOO_SMALL;
    }
    std::copy(attribute->value.begin(), attribute->value.end(),
              static_cast<std::uint8_t*>(entry.pValue));
    entry.ulValueLen = attribute->value.size();
    return CKR_OK;
}

}  // namespace

void AttributeList::Bytes(CK_ATTRIBUTE_TYPE type, const p11::Bytes& value) {
    // Appends without looking for an earlier entry of the same type, so each type should be added
    // once.
    attributes_->push_back(Attribute{type, value});
}

void AttributeList::Bool(CK_ATTRIBUTE_TYPE type, bool value) {
    Bytes(type, p11::Bytes{static_cast<std::uint8_t>(value ? CK_TRUE : CK_FALSE)});
}

void AttributeList::Ulong(CK_ATTRIBUTE_TYPE type, CK_ULONG value) {
    p11::Bytes bytes(sizeof value);
    // Keeps the number in the machine's own width and byte order, 8 bytes where CK_ULONG has 64
    // bits. A search value must have the same form to match.
    std::memcpy(bytes.data(), &value, sizeof value);
    Bytes(type, bytes);
}

void AttributeList::Common(const std::string& label, bool isPrivate) {
    Bool(CKA_TOKEN, true);
    Bool(CKA_PRIVATE, isPrivate);
    Bool(CKA_MODIFIABLE, false);
    Bool(CKA_COPYABLE, false);
    Bool(CKA_DESTROYABLE, false);
    Bytes(CKA_LABEL, p11::Bytes(label.begin(), label.end()));
}

CK_RV ReadAttributes(const TokenObject& object, CK_ATTRIBUTE_PTR attributes, CK_ULONG count) {
    CK_RV result = CKR_OK;
    for (CK_ULONG i = 0; i < count; ++i) {
        const CK_RV rv = ReadOne(object, attributes[i]);
        // A later success does not clear an earlier failure: sensitive, OK, too small gives
        // CKR_BUFFER_TOO_SMALL, and sensitive, OK gives CKR_ATTRIBUTE_SENSITIVE.
        if (rv != CKR_OK) result = rv;
    }
    return result;
}

bool Matches(const TokenObject& object, const std::vector<Attribute>& search) {
    // An empty search matches every object, as all_of is true for no entries.
    return std::all_of(search.begin(), search.end(), [&](const Attribute& wanted) {
        const Attribute* have = object.Find(wanted.type);
        return have != nullptr && have->value == wanted.value;
    });
}

}  // namespace p11
