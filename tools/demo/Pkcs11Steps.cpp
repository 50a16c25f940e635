// SPDX-License-Identifier: Apache-2.0
// The PKCS#11 module on the holder's card, as any program that speaks the
// token interface meets it: the token listed, a declaration signed with
// CKM_SHA1_RSA_PKCS, the signature checked by OpenSSL with the signing
// certificate read from the token.
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DemoSteps.h"

namespace demo {
namespace {

constexpr char kPin[] = "12345678";
constexpr char kDeclaration[] = "2026-12 declaration of enterprise 91110108MA01C3XK2P";

bool Report(const char* step, CK_RV rv, const std::string& detail = "") {
    if (rv == CKR_OK) {
        std::printf("  %-46s ok %s\n", step, detail.c_str());
    } else {
        std::printf("  %-46s FAILED: CK_RV 0x%08lX\n", step, static_cast<unsigned long>(rv));
    }
    return rv == CKR_OK;
}

template <std::size_t N>
std::string Field(const CK_UTF8CHAR (&field)[N]) {
    std::string text(reinterpret_cast<const char*>(field), N);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

CK_FUNCTION_LIST* LoadModule() {
    void* library = dlopen(VESKA_PKCS11_MODULE, RTLD_NOW | RTLD_LOCAL);
    auto get = library != nullptr
                   ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"))
                   : nullptr;
    CK_FUNCTION_LIST* functions = nullptr;
    return get != nullptr && get(&functions) == CKR_OK ? functions : nullptr;
}

void ShowToken(CK_FUNCTION_LIST* p11, CK_SLOT_ID slot) {
    CK_TOKEN_INFO info;
    if (p11->C_GetTokenInfo(slot, &info) != CKR_OK) {
        std::printf("    slot %lu     : no token info\n", static_cast<unsigned long>(slot));
        return;
    }
    std::printf("    slot %lu     : %s (%s, serial %s)\n", static_cast<unsigned long>(slot),
                Field(info.label).c_str(), Field(info.model).c_str(),
                Field(info.serialNumber).c_str());
}

// Every slot with a token printed; the first of them in slot. False without one.
bool ListTokens(CK_FUNCTION_LIST* p11, CK_SLOT_ID* slot) {
    CK_ULONG count = 0;
    const CK_RV counted = p11->C_GetSlotList(CK_TRUE, nullptr, &count);
    if (!Report("count the slots with a token", counted, std::to_string(count)) || count == 0)
        return false;
    std::vector<CK_SLOT_ID> slots(count);
    if (!Report("list them", p11->C_GetSlotList(CK_TRUE, slots.data(), &count)) || count == 0)
        return false;
    for (CK_ULONG i = 0; i < count; ++i) ShowToken(p11, slots[i]);
    *slot = slots[0];
    return true;
}

// The one object of the class with the label; 0 when there is none.
CK_OBJECT_HANDLE FindObject(CK_FUNCTION_LIST* p11, CK_SESSION_HANDLE session,
                            CK_OBJECT_CLASS objectClass, const std::string& label) {
    CK_ATTRIBUTE query[] = {{CKA_CLASS, &objectClass, sizeof objectClass},
                            {CKA_LABEL, const_cast<char*>(label.data()), label.size()}};
    CK_OBJECT_HANDLE object = 0;
    CK_ULONG found = 0;
    if (p11->C_FindObjectsInit(session, query, 2) == CKR_OK) {
        if (p11->C_FindObjects(session, &object, 1, &found) != CKR_OK) found = 0;
        p11->C_FindObjectsFinal(session);
    }
    return found == 1 ? object : 0;
}

std::vector<unsigned char> ObjectValue(CK_FUNCTION_LIST* p11, CK_SESSION_HANDLE session,
                                       CK_OBJECT_HANDLE object) {
    CK_ATTRIBUTE value{CKA_VALUE, nullptr, 0};
    if (p11->C_GetAttributeValue(session, object, &value, 1) != CKR_OK) return {};
    std::vector<unsigned char> bytes(value.ulValueLen);
    value.pValue = bytes.data();
    if (p11->C_GetAttributeValue(session, object, &value, 1) != CKR_OK) return {};
    return bytes;
}

// OpenSSL's verdict on a SHA-1 signature by the certificate's key.
bool OpenSslVerifies(const std::vector<unsigned char>& certificate,
                     const std::vector<unsigned char>& signature) {
    const unsigned char* der = certificate.data();
    X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate.size()));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok =
        x509 != nullptr && ctx != nullptr &&
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, X509_get0_pubkey(x509)) == 1 &&
        EVP_DigestVerify(ctx, signature.data(), signature.size(),
                         reinterpret_cast<const unsigned char*>(kDeclaration),
                         sizeof kDeclaration - 1) == 1;
    EVP_MD_CTX_free(ctx);
    X509_free(x509);
    return ok;
}

bool SignAndVerify(CK_FUNCTION_LIST* p11, CK_SESSION_HANDLE session) {
    const CK_OBJECT_HANDLE key = FindObject(p11, session, CKO_PRIVATE_KEY, "holder-key");
    CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
    std::vector<unsigned char> signature(128);
    CK_ULONG length = signature.size();
    auto* data = reinterpret_cast<CK_BYTE_PTR>(const_cast<char*>(kDeclaration));
    if (!Report("C_SignInit with CKM_SHA1_RSA_PKCS",
                key == 0 ? CKR_KEY_HANDLE_INVALID : p11->C_SignInit(session, &mechanism, key)) ||
        !Report("C_Sign the declaration",
                p11->C_Sign(session, data, sizeof kDeclaration - 1, signature.data(), &length),
                std::to_string(length) + " bytes"))
        return false;
    signature.resize(length);
    const CK_OBJECT_HANDLE cert = FindObject(p11, session, CKO_CERTIFICATE, "signing-cert");
    const std::vector<unsigned char> certificate = ObjectValue(p11, session, cert);
    const bool verified = !certificate.empty() && OpenSslVerifies(certificate, signature);
    return Report("OpenSSL verifies it with the signing cert",
                  verified ? CKR_OK : CKR_SIGNATURE_INVALID);
}

bool LoggedInFlow(CK_FUNCTION_LIST* p11, CK_SLOT_ID slot) {
    CK_SESSION_HANDLE session = 0;
    if (!Report("open a session",
                p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session)))
        return false;
    auto* pin = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(kPin));
    bool ok = Report("log in", p11->C_Login(session, CKU_USER, pin, sizeof kPin - 1)) &&
              SignAndVerify(p11, session);
    p11->C_Logout(session);
    return Report("close the session", p11->C_CloseSession(session)) && ok;
}

}  // namespace

bool RunPkcs11Flow() {
    std::printf("\nThe PKCS#11 module (%s)\n", VESKA_PKCS11_MODULE);
    CK_FUNCTION_LIST* p11 = LoadModule();
    if (!Report("load the module", p11 != nullptr ? CKR_OK : CKR_GENERAL_ERROR) ||
        !Report("C_Initialize", p11->C_Initialize(nullptr)))
        return false;
    CK_SLOT_ID slot = 0;
    const bool ok = ListTokens(p11, &slot) && LoggedInFlow(p11, slot);
    return Report("C_Finalize", p11->C_Finalize(nullptr)) && ok;
}

}  // namespace demo
