// SPDX-License-Identifier: Apache-2.0
#include "CertificateItems.h"

#include <openssl/objects.h>

#include <cstdint>

#include "OpenSslPointers.h"
#include "ResultCodes.h"
#include "platform/HexText.h"

namespace client {
namespace {

enum class ItemHome { kSerialNumber, kNotBefore, kNotAfter, kSubject, kHolderExtension };

// The row alone decides which reader runs, so another subject attribute or holder item needs a new
// row and no new code.
struct ItemPlace {
    int itemId;
    ItemHome home;
    // NID_undef in the other rows, whose readers do not look at it.
    int subjectNid;  // for kSubject
};

constexpr ItemPlace kItemPlaces[] = {
    {CPUCARD_ITEM_NUMBER, ItemHome::kSerialNumber, NID_undef},
    {CPUCARD_ITEM_VALID_FROM, ItemHome::kNotBefore, NID_undef},
    {CPUCARD_ITEM_VALID_TO, ItemHome::kNotAfter, NID_undef},
    {CPUCARD_ITEM_HOLDER_NAME, ItemHome::kSubject, NID_commonName},
    {CPUCARD_ITEM_ENTERPRISE_NAME, ItemHome::kSubject, NID_organizationName},
    {CPUCARD_ITEM_INSURANCE_NUMBER, ItemHome::kHolderExtension, NID_undef},
    {CPUCARD_ITEM_ID_TYPE, ItemHome::kHolderExtension, NID_undef},
    {CPUCARD_ITEM_ACCEPTANCE_POINT, ItemHome::kHolderExtension, NID_undef},
    {CPUCARD_ITEM_ID_NUMBER, ItemHome::kSubject, NID_serialNumber},
    {CPUCARD_ITEM_CARD_NUMBER, ItemHome::kHolderExtension, NID_undef},
    {CPUCARD_ITEM_ENTERPRISE_CODE, ItemHome::kSubject, NID_organizationIdentifier},
    {CPUCARD_ITEM_ENTERPRISE_TYPE, ItemHome::kSubject, NID_businessCategory},
    {CPUCARD_ITEM_HOLDER_EXTRA, ItemHome::kHolderExtension, NID_undef},
};

// The private extension of the holder items: SEQUENCE OF SEQUENCE { item
// INTEGER, value UTF8String }.
constexpr char kHolderExtensionOid[] = "1.3.6.1.4.1.59871.1";
// MatchHolderItem treats an item with more or fewer fields as malformed.
constexpr int kHolderItemFields = 2;

constexpr int kAsn1HeaderError = 0x80;  // the error flag of ASN1_get_object
// YYMMDDHHMMSS; the encoded value is one character longer because of the Z.
constexpr std::size_t kUtcTimeDigits = 12;
constexpr std::size_t kGeneralizedTimeDigits = 14;

// The result points into the static table, so it stays valid; null stands for an unknown item
// number.
const ItemPlace* FindPlace(int itemId) {
    for (const ItemPlace& place : kItemPlaces) {
        if (place.itemId == itemId) return &place;
    }
    return nullptr;
}

// Any string type in UTF-8; an empty value counts as missing.
int StringToUtf8(const ASN1_STRING* value, std::string* text) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) return kBadCertificate;
    const OpenSslBytesPtr owned(utf8);  // freed however the copy ends
    // Copied by length, because an ASN.1 string may contain zero bytes and a copy up to the first
    // one would cut it short.
    text->assign(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    return text->empty() ? kNoItem : kOk;
}

// The content bytes of the serial number's DER encoding.
int ReadSerialNumber(X509* certificate, std::string* text) {
    unsigned char* der = nullptr;
    // With a null target pointer OpenSSL allocates the buffer and writes the whole encoding: tag,
    // length and content. Serial number 128 is encoded as 02 02 00 80 and ends up as the text 80.
    const int derLength = i2d_ASN1_INTEGER(X509_get0_serialNumber(certificate), &der);
    if (derLength <= 0) return kBadCertificate;
    const OpenSslBytesPtr owned(der);
    const unsigned char* content = der;
    long contentLength = 0;
    int tag = 0;
    int tagClass = 0;
    // Moves content past the tag and length to the first content byte; der keeps the start of the
    // buffer, which is what has to be freed.
    const int flags = ASN1_get_object(&content, &contentLength, &tag, &tagClass, derLength);
    int rc = kBadCertificate;
    if ((flags & kAsn1HeaderError) == 0 && tag == V_ASN1_INTEGER && contentLength > 0) {
        // A leading 00 is there only to keep the next byte from reading as a sign.
        if (contentLength > 1 && content[0] == 0x00) {
            // Serial number 0 has 00 as its single content byte; the length test above keeps it,
            // so the text is 00 and not empty.
            ++content;
            --contentLength;
        }
        *text = platform::ToHex(content, static_cast<std::size_t>(contentLength));
        rc = kOk;
    }
    return rc;
}

bool IsDigits(const unsigned char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// The digits of a UTCTime or GeneralizedTime in the Z form, without the Z.
int ReadTime(const ASN1_TIME* time, std::string* text) {
    if (time == nullptr) return kNoItem;
    const int type = ASN1_STRING_type(time);
    const std::size_t digits = type == V_ASN1_UTCTIME           ? kUtcTimeDigits
                               : type == V_ASN1_GENERALIZEDTIME ? kGeneralizedTimeDigits
                                                                : 0;
    const unsigned char* data = ASN1_STRING_get0_data(time);
    // The length is compared before the digits are read, so IsDigits stays inside the value.
    // 250131120000Z has 13 characters and gives 250131120000; a time without seconds or with an
    // offset in place of Z is malformed. Just the form is checked, not whether month or day exist.
    if (digits == 0 || static_cast<std::size_t>(ASN1_STRING_length(time)) != digits + 1 ||
        !IsDigits(data, digits) || data[digits] != 'Z') {
        return kBadCertificate;
    }
    text->assign(reinterpret_cast<const char*>(data), digits);
    return kOk;
}

// The first attribute of that type in the subject.
int ReadSubjectAttribute(X509* certificate, int nid, std::string* text) {
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0) return kNoItem;
    return StringToUtf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)), text);
}

// The DirectoryString choices and IA5String: the types whose value is text.
bool IsTextType(int type) {
    switch (type) {
        case V_ASN1_UTF8STRING:
        case V_ASN1_PRINTABLESTRING:
        case V_ASN1_IA5STRING:
        case V_ASN1_T61STRING:
        case V_ASN1_BMPSTRING:
        case V_ASN1_UNIVERSALSTRING:
            return true;
        default:
            return false;
    }
}

// Splits a SEQUENCE into its elements, whatever their types. OpenSSL advances the pointer it is
// given, which here is the local parameter, so the caller's pointer does not move.
Asn1SequencePtr ParseSequence(const unsigned char* der, int length) {
    if (der == nullptr || length <= 0) return nullptr;
    return Asn1SequencePtr(d2i_ASN1_SEQUENCE_ANY(nullptr, &der, length));
}

// One HolderItem: kOk with its text when it is the item asked for, kNoItem
// when it is another one, kBadCertificate when it is malformed.
int MatchHolderItem(const ASN1_TYPE* element, int itemId, std::string* text) {
    if (ASN1_TYPE_get(element) != V_ASN1_SEQUENCE) return kBadCertificate;
    // For a SEQUENCE the element holds the complete encoding, tag and length included, so
    // ParseSequence can take it apart one level further down.
    const ASN1_STRING* encoded = element->value.sequence;
    const Asn1SequencePtr fields =
        ParseSequence(ASN1_STRING_get0_data(encoded), ASN1_STRING_length(encoded));
    if (fields == nullptr || sk_ASN1_TYPE_num(fields.get()) != kHolderItemFields) {
        return kBadCertificate;
    }
    const ASN1_TYPE* number = sk_ASN1_TYPE_value(fields.get(), 0);
    const ASN1_TYPE* value = sk_ASN1_TYPE_value(fields.get(), 1);
    std::int64_t found = 0;
    // A number that does not fit in 64 bits fails the conversion and counts as malformed, so it
    // cannot match an item by truncation.
    if (ASN1_TYPE_get(number) != V_ASN1_INTEGER ||
        ASN1_INTEGER_get_int64(&found, number->value.integer) != 1) {
        return kBadCertificate;
    }
    if (found != itemId) return kNoItem;
    // Tested after the number, so a value of another type in an item nobody asked for does not
    // spoil this search. It must come before the union is read as a string, which it does not hold
    // for a type such as BOOLEAN.
    if (!IsTextType(ASN1_TYPE_get(value))) return kBadCertificate;
    return StringToUtf8(value->value.asn1_string, text);
}

int ReadHolderItem(X509* certificate, int itemId, std::string* text) {
    // The 1 admits dotted numbers only, no object names. The text is a constant, so a failure here
    // is the library's and not the certificate's.
    const Asn1ObjectPtr oid(OBJ_txt2obj(kHolderExtensionOid, 1));
    if (oid == nullptr) return kCryptoFailure;
    const int index = X509_get_ext_by_OBJ(certificate, oid.get(), -1);
    if (index < 0) return kNoItem;
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(certificate, index));
    const Asn1SequencePtr items =
        ParseSequence(ASN1_STRING_get0_data(value), ASN1_STRING_length(value));
    if (items == nullptr) return kBadCertificate;
    for (int i = 0; i < sk_ASN1_TYPE_num(items.get()); ++i) {
        const int rc = MatchHolderItem(sk_ASN1_TYPE_value(items.get(), i), itemId, text);
        // A malformed item ends the search when it stands before the wanted one; behind it, it is
        // never looked at. An item with the right number but empty text gives kNoItem, so a later
        // one with the same number can still supply the text.
        if (rc != kNoItem) return rc;
    }
    return kNoItem;
}

}  // namespace

int ReadCertificateItem(X509* certificate, int itemId, std::string* utf8) {
    const ItemPlace* place = FindPlace(itemId);
    if (certificate == nullptr || utf8 == nullptr || place == nullptr) return kNoItem;
    switch (place->home) {
        case ItemHome::kSerialNumber:
            return ReadSerialNumber(certificate, utf8);
        case ItemHome::kNotBefore:
            return ReadTime(X509_get0_notBefore(certificate), utf8);
        case ItemHome::kNotAfter:
            return ReadTime(X509_get0_notAfter(certificate), utf8);
        case ItemHome::kSubject:
            return ReadSubjectAttribute(certificate, place->subjectNid, utf8);
        case ItemHome::kHolderExtension:
            return ReadHolderItem(certificate, itemId, utf8);
    }
    return kNoItem;
}

}  // namespace client
