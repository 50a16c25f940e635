// SPDX-License-Identifier: Apache-2.0
#include "support/CertificateChanges.h"

#include <openssl/x509v3.h>

namespace test_support {
namespace {

// The extension replaced by one made from OpenSSL's configuration text, or
// removed when value is null.
void ReplaceExtension(X509* certificate, int nid, const char* value) {
    const int at = X509_get_ext_by_NID(certificate, nid, -1);
    if (at >= 0) X509_EXTENSION_free(X509_delete_ext(certificate, at));
    if (value == nullptr) return;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (extension != nullptr) X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

void SetIssuerCommonName(X509* certificate, const char* commonName) {
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_NAME_free(name);
}

}  // namespace

void AddUnknownCriticalExtension(X509* certificate) {
    ASN1_OBJECT* oid = OBJ_txt2obj("1.3.6.1.4.1.55555.1", 1);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    const unsigned char content[] = {0x05, 0x00};
    ASN1_OCTET_STRING_set(value, content, sizeof content);
    X509_EXTENSION* extension = X509_EXTENSION_create_by_OBJ(nullptr, oid, 1, value);
    if (extension != nullptr) X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    ASN1_OCTET_STRING_free(value);
    ASN1_OBJECT_free(oid);
}

const std::vector<RootChange>& RootChanges() {
    static const std::vector<RootChange> changes = {
        {"unchanged", [](X509*) {}, true},
        {"CA:FALSE",
         [](X509* root) { ReplaceExtension(root, NID_basic_constraints, "critical,CA:FALSE"); },
         false},
        {"neither basicConstraints nor keyUsage",
         [](X509* root) {
             ReplaceExtension(root, NID_basic_constraints, nullptr);
             ReplaceExtension(root, NID_key_usage, nullptr);
         },
         false},
        {"an unknown critical extension", AddUnknownCriticalExtension, false},
        {"not self-issued", [](X509* root) { SetIssuerCommonName(root, "someone above the root"); },
         false},
    };
    return changes;
}

}  // namespace test_support
