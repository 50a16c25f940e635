// SPDX-License-Identifier: Apache-2.0
// The PKCS#11 module as an outside program meets it: the built file loaded
// with dlopen and reached through C_GetFunctionList only, on the bench's
// emulated cards; OpenSSL judges every signature against the certificate
// the card holds.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>

#include <cstring>
#include <string>
#include <vector>

#include "ExportFixtures.h"
#include "support/Bytes.h"
#include "support/FileBytes.h"
#include "testbench/BenchEnvironment.h"

namespace pkcs11_test {

using test_support::Bytes;

inline constexpr char kUserPin[] = "12345678";
inline constexpr char kWrongPin[] = "87654321";

using test::Fixture;

inline Bytes FixtureBytes(const std::string& name) {
    return test_support::ReadFileBytes(Fixture(name));
}

// The function list of the built module, loaded once for the program.
inline CK_FUNCTION_LIST* Functions() {
    static CK_FUNCTION_LIST* list = [] {
        void* module = dlopen(VESKA_PKCS11_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return static_cast<CK_FUNCTION_LIST*>(nullptr);
        auto get = reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"));
        CK_FUNCTION_LIST* functions = nullptr;
        if (get == nullptr || get(&functions) != CKR_OK)
            return static_cast<CK_FUNCTION_LIST*>(nullptr);
        return functions;
    }();
    return list;
}

inline CK_UTF8CHAR_PTR Text(const char* text) {
    return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(text));
}

// A blank-padded field of an info structure, without its padding.
template <std::size_t N>
std::string Field(const CK_UTF8CHAR (&field)[N]) {
    std::string text(reinterpret_cast<const char*>(field), N);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// True when the signature is a PKCS#1 v1.5 SHA-1 signature of the data by
// the key of the DER certificate (OpenSSL's verdict).
inline bool Verifies(const Bytes& certificate, const Bytes& data, const Bytes& signature) {
    return test::VerifiesWithCertificate(certificate, data, signature.data(), signature.size());
}

// Every test starts with the module initialised, a fresh 300-family card in
// the first plain reader and a 600-family token in the first token reader,
// and ends with the module finalised.
class Module : public ::testing::Test {
  protected:
    static testbench::Bench& Bench() { return testbench::BenchEnvironment::Get(); }

    static void SetUpTestSuite() {
        setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
        setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
    }

    void SetUp() override {
        ASSERT_NE(f, nullptr) << dlerror();
        InsertFresh(0, "card300.ini");
        if (Bench().HasEmulator(1)) Bench().Eject(1);
        InsertFresh(2, "card600-950.ini");
        if (Bench().HasEmulator(3)) Bench().Eject(3);
        ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
    }

    void TearDown() override { f->C_Finalize(nullptr); }

    static void InsertFresh(int benchSlot, const std::string& profile) {
        std::string error;
        ASSERT_TRUE(Bench().Insert(benchSlot, Fixture(profile), &error)) << error;
    }

    // The module's slot of the bench's reader.
    CK_SLOT_ID SlotOf(int benchSlot) {
        CK_SLOT_ID slots[16];
        CK_ULONG count = 16;
        EXPECT_EQ(f->C_GetSlotList(CK_FALSE, slots, &count), CKR_OK);
        for (CK_ULONG i = 0; i < count; ++i) {
            CK_SLOT_INFO info{};
            f->C_GetSlotInfo(slots[i], &info);
            if (Field(info.slotDescription) == Bench().ReaderName(benchSlot)) return slots[i];
        }
        ADD_FAILURE() << "no slot for " << Bench().ReaderName(benchSlot);
        return 0;
    }

    CK_SESSION_HANDLE Open(int benchSlot = 0, CK_FLAGS flags = CKF_SERIAL_SESSION) {
        CK_SESSION_HANDLE session = 0;
        EXPECT_EQ(f->C_OpenSession(SlotOf(benchSlot), flags, nullptr, nullptr, &session), CKR_OK);
        return session;
    }

    CK_RV Login(CK_SESSION_HANDLE session, const char* pin = kUserPin) {
        return f->C_Login(session, CKU_USER, Text(pin), std::strlen(pin));
    }

    CK_TOKEN_INFO TokenInfo(int benchSlot = 0) {
        CK_TOKEN_INFO info{};
        EXPECT_EQ(f->C_GetTokenInfo(SlotOf(benchSlot), &info), CKR_OK);
        return info;
    }

    // The handles that match the template.
    std::vector<CK_OBJECT_HANDLE> Find(CK_SESSION_HANDLE session,
                                       std::vector<CK_ATTRIBUTE> search) {
        EXPECT_EQ(f->C_FindObjectsInit(session, search.data(), search.size()), CKR_OK);
        std::vector<CK_OBJECT_HANDLE> found;
        CK_OBJECT_HANDLE batch[2];
        CK_ULONG count = 0;
        while (f->C_FindObjects(session, batch, 2, &count) == CKR_OK && count > 0) {
            found.insert(found.end(), batch, batch + count);
        }
        EXPECT_EQ(f->C_FindObjectsFinal(session), CKR_OK);
        return found;
    }

    CK_OBJECT_HANDLE PrivateKey(CK_SESSION_HANDLE session) {
        CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
        const auto found = Find(session, {{CKA_CLASS, &keyClass, sizeof keyClass}});
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? CK_INVALID_HANDLE : found[0];
    }

    Bytes Attribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
        CK_ATTRIBUTE query{type, nullptr, 0};
        EXPECT_EQ(f->C_GetAttributeValue(session, object, &query, 1), CKR_OK);
        Bytes value(query.ulValueLen);
        query.pValue = value.data();
        EXPECT_EQ(f->C_GetAttributeValue(session, object, &query, 1), CKR_OK);
        return value;
    }

    // C_SignInit + C_Sign with the mechanism; the signature, or empty with
    // the result in *rv.
    Bytes Sign(CK_SESSION_HANDLE session, CK_MECHANISM_TYPE type, const Bytes& data, CK_RV* rv) {
        CK_MECHANISM mechanism{type, nullptr, 0};
        *rv = f->C_SignInit(session, &mechanism, PrivateKey(session));
        if (*rv != CKR_OK) return {};
        Bytes signature(256);
        CK_ULONG length = signature.size();
        *rv = f->C_Sign(session, const_cast<CK_BYTE_PTR>(data.data()), data.size(),
                        signature.data(), &length);
        signature.resize(*rv == CKR_OK ? length : 0);
        return signature;
    }

    CK_FUNCTION_LIST* f = Functions();
};

}  // namespace pkcs11_test
