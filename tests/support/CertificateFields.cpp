// SPDX-License-Identifier: Apache-2.0
#include "support/CertificateFields.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include "support/Hex.h"

namespace test_support {

// Copies single fields of an OpenSSL certificate into bytes or text that tests can compare. Each
// function borrows the object it is given; whatever OpenSSL allocates on the way is copied out and
// then freed here.
Bytes DerOf(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    Bytes bytes;
    if (length > 0) bytes.assign(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

std::string SerialNumberHex(X509* certificate) {
    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
    // BN_num_bytes counts no leading zero bytes, so a serial stored as 00 80 becomes the one byte
    // 80, and a serial of zero becomes no bytes.
    Bytes bytes(static_cast<std::size_t>(BN_num_bytes(serial)));
    BN_bn2bin(serial, bytes.data());
    BN_free(serial);
    return ToHex(bytes);
}

std::string TimeText(const ASN1_TIME* time) {
    std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                     static_cast<std::size_t>(ASN1_STRING_length(time)));
    if (!text.empty() && text.back() == 'Z') text.pop_back();
    return text;
}

std::optional<std::string> SubjectEntryUtf8(X509* certificate, int nid) {
    const X509_NAME* subject = X509_get_subject_name(certificate);
    // Starting at -1 makes the search include entry 0, so the first match is found.
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0) return std::nullopt;
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (length < 0) return std::nullopt;
    std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

}  // namespace test_support
