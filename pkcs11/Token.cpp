// SPDX-License-Identifier: Apache-2.0
#include "Token.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <memory>

#include "Attributes.h"
#include "card/AtrInfo.h"
#include "card/CosCard.h"
#include "common/ErrorCodes.h"
#include "platform/DerHeader.h"
#include "platform/HexText.h"

namespace p11 {
namespace {

// Builds a token's objects from what the card holds. ReadToken reads the two certificates, parses
// them with OpenSSL and splits out the names, serial number and RSA public key. From these parts
// it makes four objects: two certificates, a public key and a private key that carries only public
// values. The label, serial and model come from the certificate's common name, the card's ID
// record and its ATR. A certificate that cannot be parsed or has an unsuitable key makes the whole
// token unrecognised.
constexpr std::uint32_t kCertificateCapacity = 4096;
constexpr std::size_t kLabelLength = 32;

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// The certificate as its DER element says, without the file's tail.
Bytes ReadCertificate(vk::CosCard& card, bool signing, int* rc) {
    // The buffer starts at full capacity, and the size in the DER header then decides what is
    // kept. Parse and CKA_VALUE thus both see the certificate alone.
    Bytes file(kCertificateCapacity);
    std::uint32_t length = kCertificateCapacity;
    *rc = signing ? card.ReadSigningCert(file.data(), &length)
                  : card.ReadEncryptionCert(file.data(), &length);
    if (*rc != vk::err::kOk) return {};
    file.resize(platform::DerElementSize(file.data(), length));
    return file;
}

X509Ptr Parse(const Bytes& der) {
    // d2i_X509 moves the pointer it is given, so it gets a copy. Data that does not parse gives a
    // null X509Ptr, which ReadToken checks for.
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Uses OpenSSL's two-pass encoding: a null output returns the length, then the second call writes
// the bytes and moves p past them. An item that cannot be encoded gives empty bytes.
template <typename T, typename Encode>
Bytes Encoded(const T* item, Encode encode) {
    const int length = encode(item, nullptr);
    if (length <= 0) return {};
    Bytes bytes(static_cast<std::size_t>(length));
    unsigned char* p = bytes.data();
    encode(item, &p);
    return bytes;
}

// Gives big-endian bytes without leading zeros: the exponent 65537 becomes 01 00 01, and a
// 1024-bit modulus takes 128 bytes.
Bytes BigNumber(const BIGNUM* number) {
    Bytes bytes(static_cast<std::size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    return bytes;
}

// The parts of a certificate that the objects show.
struct CertParts {
    Bytes subject, issuer, serial, modulus, exponent, id;
    std::string commonName;
};

bool Split(const X509Ptr& cert, CertParts* parts) {
    parts->subject = Encoded(X509_get_subject_name(cert.get()), i2d_X509_NAME);
    parts->issuer = Encoded(X509_get_issuer_name(cert.get()), i2d_X509_NAME);
    parts->serial = Encoded(X509_get0_serialNumber(cert.get()), i2d_ASN1_INTEGER);
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    // Both start as null so that EVP_PKEY_get_bn_param allocates them, which makes this function
    // their owner. The key itself is only borrowed from the certificate and must not be freed.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    if (key == nullptr || EVP_PKEY_get_bn_param(key, "n", &n) != 1 ||
        EVP_PKEY_get_bn_param(key, "e", &e) != 1) {
        // The modulus may already be allocated when the exponent fails; BN_free accepts null if it
        // is not.
        BN_free(n);
        return false;
    }
    parts->modulus = BigNumber(n);
    parts->exponent = BigNumber(e);
    BN_free(n);
    BN_free(e);
    // The key pair's ID: SHA-1 of the modulus, the same for both certificates.
    parts->id.resize(SHA_DIGEST_LENGTH);
    SHA1(parts->modulus.data(), parts->modulus.size(), parts->id.data());
    // Without a common name the index is -1, the entry is null and commonName stays empty; that is
    // not an error.
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(
        X509_get_subject_name(cert.get()),
        X509_NAME_get_index_by_NID(X509_get_subject_name(cert.get()), NID_commonName, -1));
    if (entry != nullptr) {
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, value);
        if (length > 0) parts->commonName.assign(reinterpret_cast<char*>(utf8), length);
        OPENSSL_free(utf8);
    }
    // Counts whole bytes: a 2048-bit modulus has 256 bytes and is refused, while one of 1020 bits
    // still fills 128 bytes and passes.
    return parts->modulus.size() * 8 == 1024;
}

TokenObject Certificate(CK_OBJECT_HANDLE handle, const char* label, const CertParts& parts,
                        const Bytes& der) {
    TokenObject object{handle, false, {}};
    // The list writes into object.attributes through this pointer, so the object must exist first
    // and stay in place while attributes are added.
    AttributeList list(&object.attributes);
    list.Ulong(CKA_CLASS, CKO_CERTIFICATE);
    list.Common(label, false);
    list.Ulong(CKA_CERTIFICATE_TYPE, CKC_X_509);
    list.Bool(CKA_TRUSTED, false);
    list.Ulong(CKA_CERTIFICATE_CATEGORY, 1);  // token user
    list.Bytes(CKA_SUBJECT, parts.subject);
    list.Bytes(CKA_ID, parts.id);
    list.Bytes(CKA_ISSUER, parts.issuer);
    list.Bytes(CKA_SERIAL_NUMBER, parts.serial);
    list.Bytes(CKA_VALUE, der);
    return object;
}

void KeyCommon(AttributeList& list, CK_OBJECT_CLASS keyClass, bool isPrivate,
               const CertParts& parts) {
    list.Ulong(CKA_CLASS, keyClass);
    list.Common(kKeyLabel, isPrivate);
    list.Ulong(CKA_KEY_TYPE, CKK_RSA);
    list.Bytes(CKA_ID, parts.id);
    list.Bytes(CKA_SUBJECT, parts.subject);
    list.Bool(CKA_LOCAL, false);
    list.Bool(CKA_DERIVE, false);
    // PKCS #11 pairs this value with CKA_LOCAL false: the origin of the key is not known here.
    list.Ulong(CKA_KEY_GEN_MECHANISM, CK_UNAVAILABLE_INFORMATION);
    list.Bytes(CKA_START_DATE, {});
    list.Bytes(CKA_END_DATE, {});
    list.Bytes(CKA_MODULUS, parts.modulus);
    list.Bytes(CKA_PUBLIC_EXPONENT, parts.exponent);
}

TokenObject PublicKey(CK_OBJECT_HANDLE handle, const CertParts& parts) {
    TokenObject object{handle, false, {}};
    AttributeList list(&object.attributes);
    KeyCommon(list, CKO_PUBLIC_KEY, false, parts);
    list.Ulong(CKA_MODULUS_BITS, static_cast<CK_ULONG>(parts.modulus.size() * 8));
    list.Bool(CKA_ENCRYPT, true);
    list.Bool(CKA_VERIFY, true);
    list.Bool(CKA_VERIFY_RECOVER, false);
    list.Bool(CKA_WRAP, false);
    list.Bool(CKA_TRUSTED, false);
    return object;
}

// The true in the object is what CheckPrivateKey looks for before signing or decrypting.
// CKA_ALWAYS_AUTHENTICATE is false because one login serves any number of operations.
TokenObject PrivateKey(CK_OBJECT_HANDLE handle, const CertParts& parts) {
    TokenObject object{handle, true, {}};
    AttributeList list(&object.attributes);
    KeyCommon(list, CKO_PRIVATE_KEY, true, parts);
    list.Bool(CKA_SENSITIVE, true);
    list.Bool(CKA_ALWAYS_SENSITIVE, true);
    list.Bool(CKA_EXTRACTABLE, false);
    list.Bool(CKA_NEVER_EXTRACTABLE, true);
    list.Bool(CKA_DECRYPT, true);
    list.Bool(CKA_SIGN, true);
    list.Bool(CKA_SIGN_RECOVER, false);
    list.Bool(CKA_UNWRAP, false);
    list.Bool(CKA_WRAP_WITH_TRUSTED, false);
    list.Bool(CKA_ALWAYS_AUTHENTICATE, false);
    return object;
}

// The certificate ID record as text: its printable characters.
std::string ReadCertId(vk::CosCard& card) {
    std::uint8_t record[256] = {};
    std::uint32_t length = sizeof record;
    if (card.ReadCertId(record, &length) != vk::err::kOk) return {};
    std::string text;
    for (std::uint32_t i = 0; i < length && i < sizeof record; ++i) {
        // The blank, 0x20, is left out as well, so the bytes 41 20 42 00 give "AB".
        if (record[i] > 0x20 && record[i] < 0x7F) text += static_cast<char>(record[i]);
    }
    return text;
}

// Cut to the label field at a character boundary (UTF-8).
std::string FitLabel(std::string text) {
    if (text.size() <= kLabelLength) return text;
    // The byte at the cut, text[32], exists because shorter text has returned above. If a two-byte
    // character sits at 31 and 32, that byte is a continuation, so the cut moves back to 31 and
    // the character is dropped whole.
    std::size_t end = kLabelLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

std::string CardSerial(const vk::CosCard& card) {
    // When the card gives no identifier the serial is empty, and TokenInfo shows it as blanks.
    std::uint8_t id[16] = {};
    int idLength = sizeof id;
    if (card.Atr().GetCardIdentifier(id, &idLength) != vk::err::kOk || idLength <= 0) return {};
    return platform::ToHex(id, static_cast<std::size_t>(idLength));
}

}  // namespace

// Null means that the object has no such attribute. The pointer is into the attributes vector and
// is good only while that is unchanged.
const Attribute* TokenObject::Find(CK_ATTRIBUTE_TYPE type) const {
    for (const Attribute& attribute : attributes) {
        if (attribute.type == type) return &attribute;
    }
    return nullptr;
}

CK_RV ReadToken(vk::CosCard& card, CK_OBJECT_HANDLE firstHandle, Token* token) {
    int rc = 0;
    token->signingCert = ReadCertificate(card, true, &rc);
    if (rc != vk::err::kOk) return CKR_DEVICE_ERROR;
    token->encryptionCert = ReadCertificate(card, false, &rc);
    if (rc != vk::err::kOk) return CKR_DEVICE_ERROR;
    const X509Ptr signing = Parse(token->signingCert);
    const X509Ptr encryption = Parse(token->encryptionCert);
    CertParts signingParts;
    CertParts encryptionParts;
    if (!signing || !encryption || !Split(signing, &signingParts) ||
        !Split(encryption, &encryptionParts)) {
        return CKR_TOKEN_NOT_RECOGNIZED;
    }
    // The card holds one key pair: the encryption certificate shares its ID.
    encryptionParts.id = signingParts.id;
    // Reached only when both certificates have been read and split, so a failure before this
    // leaves the object list alone. Clearing it keeps a repeated read from adding the objects
    // twice.
    token->objects.clear();
    token->objects.push_back(
        Certificate(firstHandle, kSigningCertLabel, signingParts, token->signingCert));
    token->objects.push_back(
        Certificate(firstHandle + 1, kEncryptionCertLabel, encryptionParts, token->encryptionCert));
    // The handles follow the order of the objects: from 16, the certificates are 16 and 17, the
    // public key 18 and the private key 19. Further objects must stay within the 16 handles that
    // LoadToken leaves for each slot.
    token->objects.push_back(PublicKey(firstHandle + 2, signingParts));
    token->objects.push_back(PrivateKey(firstHandle + 3, signingParts));
    // The common name comes first, so when the text is too long the card's ID is cut before the
    // name.
    token->label = FitLabel(signingParts.commonName + " " + ReadCertId(card));
    token->serial = CardSerial(card);
    token->model = "COS " + std::to_string(card.Atr().GetCardType());
    return CKR_OK;
}

}  // namespace p11
