// SPDX-License-Identifier: Apache-2.0
// Slots, token information and the objects of the card, compared with the
// certificates the fixture tool wrote onto the emulated cards (OpenSSL reads
// those).
#include <openssl/bn.h>

#include "ModuleSupport.h"

namespace pkcs11_test {
namespace {

using Token = Module;

// Checks what the module reports, from the slot list down to single attributes, against the state
// the shared fixture sets up: cards in bench slots 0 and 2, none in 1 and 3. Slots are looked up
// by reader name through SlotOf, and objects are read through Find and Attribute in a session from
// Open. That session is logged out until a test calls Login, which makes the private key visible,
// so the order of Login and the searches matters. Modulus gives the expected key value, taken by
// OpenSSL from the fixture certificates.
TEST_F(Token, SlotListFollowsTheReadersAndTheLengthQuery) {
    CK_ULONG count = 0;
    ASSERT_EQ(f->C_GetSlotList(CK_FALSE, nullptr, &count), CKR_OK);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(f->C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
    EXPECT_EQ(count, 2u);
    CK_SLOT_ID slots[4] = {};
    CK_ULONG small = 1;
    // Room for one slot with two to report: the call fails, yet writes the needed count into
    // small. The next call passes that 2 back as its buffer size.
    EXPECT_EQ(f->C_GetSlotList(CK_TRUE, slots, &small), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(small, 2u);
    ASSERT_EQ(f->C_GetSlotList(CK_TRUE, slots, &small), CKR_OK);
    EXPECT_EQ(slots[0], SlotOf(0));
    EXPECT_EQ(slots[1], SlotOf(2));
    EXPECT_EQ(f->C_GetSlotList(CK_TRUE, slots, nullptr), CKR_ARGUMENTS_BAD);

    CK_SLOT_INFO info{};
    // A reader without a card is still a valid slot: its slot information is given with the
    // present flag clear, and only the token query fails.
    ASSERT_EQ(f->C_GetSlotInfo(SlotOf(1), &info), CKR_OK);
    EXPECT_EQ(info.flags & CKF_TOKEN_PRESENT, 0u);
    EXPECT_NE(info.flags & CKF_REMOVABLE_DEVICE, 0u);
    CK_TOKEN_INFO token{};
    EXPECT_EQ(f->C_GetTokenInfo(SlotOf(1), &token), CKR_TOKEN_NOT_PRESENT);
    EXPECT_EQ(f->C_GetSlotInfo(99, &info), CKR_SLOT_ID_INVALID);
    EXPECT_EQ(f->C_GetSlotInfo(SlotOf(0), nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(f->C_GetTokenInfo(SlotOf(0), nullptr), CKR_ARGUMENTS_BAD);
}

TEST_F(Token, InformationComesFromTheHolderAndTheCard) {
    struct Case {
        int benchSlot;
        const char* label;
        const char* model;
    } cases[] = {
        {0, "张伟 5E1103000000000000A1", "COS 300"},
        {2, "王芳 5E1106950000000000C1", "COS 600"},
    };
    // Labels are UTF-8 and padded by bytes, not characters: two characters of three bytes, a blank
    // and 20 digits fill 27 of the 32 bytes, and Field strips the other five.
    for (const Case& c : cases) {
        const CK_TOKEN_INFO info = TokenInfo(c.benchSlot);
        EXPECT_EQ(Field(info.label), c.label);
        EXPECT_EQ(Field(info.model), c.model);
        // The whole field is 16 bytes, so a size of 16 after Field means the serial number does
        // not end in padding.
        EXPECT_EQ(Field(info.serialNumber).size(), 16u);
        const CK_FLAGS wanted = CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED |
                                CKF_TOKEN_INITIALIZED | CKF_WRITE_PROTECTED;
        // Compared as a whole rather than masked, so a flag too many fails as well as one missing.
        EXPECT_EQ(info.flags, wanted) << c.label;
        EXPECT_EQ(info.ulMinPinLen, 8u);
        EXPECT_EQ(info.ulMaxPinLen, 8u);
    }
    EXPECT_NE(Field(TokenInfo(0).serialNumber), Field(TokenInfo(2).serialNumber));
}

TEST_F(Token, MechanismsAreWhatTheCardCanDo) {
    CK_ULONG count = 0;
    ASSERT_EQ(f->C_GetMechanismList(SlotOf(0), nullptr, &count), CKR_OK);
    // The null query gave only the number; the vector must have that size before the second call,
    // which takes count as its capacity.
    std::vector<CK_MECHANISM_TYPE> types(count);
    ASSERT_EQ(f->C_GetMechanismList(SlotOf(0), types.data(), &count), CKR_OK);
    // Vector equality also fixes the order in which the mechanisms are listed.
    EXPECT_EQ(types, (std::vector<CK_MECHANISM_TYPE>{CKM_SHA1_RSA_PKCS, CKM_RSA_PKCS, CKM_SHA_1}));
    CK_MECHANISM_INFO info{};
    ASSERT_EQ(f->C_GetMechanismInfo(SlotOf(0), CKM_SHA1_RSA_PKCS, &info), CKR_OK);
    EXPECT_EQ(info.ulMinKeySize, 1024u);
    EXPECT_EQ(info.ulMaxKeySize, 1024u);
    EXPECT_EQ(info.flags, CKF_HW | CKF_SIGN);
    for (CK_MECHANISM_TYPE missing :
         {CKM_SHA256_RSA_PKCS, CKM_RSA_PKCS_PSS, CKM_RSA_X_509, CKM_SHA256, CKM_RSA_PKCS_OAEP}) {
        EXPECT_EQ(f->C_GetMechanismInfo(SlotOf(0), missing, &info), CKR_MECHANISM_INVALID)
            << missing;
    }
}

// The modulus of a DER certificate's key, big-endian.
Bytes Modulus(const Bytes& certificate) {
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a copy.
    const unsigned char* p = certificate.data();
    const test_support::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(certificate.size())));
    const test_support::PkeyPtr key(X509_get_pubkey(x509.get()));
    BIGNUM* n = nullptr;
    // With n null on entry, OpenSSL allocates the number and the caller owns it, hence the BN_free
    // below. A certificate without a readable key gives an empty result.
    if (!key || EVP_PKEY_get_bn_param(key.get(), "n", &n) != 1) return {};
    // BN_num_bytes counts no leading zeros, so a 1024-bit modulus is 128 bytes, without the extra
    // zero byte that DER puts before a high top bit.
    Bytes bytes(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, bytes.data());
    BN_free(n);
    return bytes;
}

TEST_F(Token, ObjectsAreFoundByClassIdLabelAndValue) {
    const CK_SESSION_HANDLE session = Open();
    const Bytes signing = FixtureBytes("card300-sign.der");
    const Bytes encryption = FixtureBytes("card300-enc.der");
    CK_OBJECT_CLASS certificate = CKO_CERTIFICATE;
    CK_OBJECT_CLASS publicKey = CKO_PUBLIC_KEY;
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
    const auto certificates = Find(session, {{CKA_CLASS, &certificate, sizeof certificate}});
    ASSERT_EQ(certificates.size(), 2u);
    const Bytes id = Attribute(session, certificates[0], CKA_ID);
    // Both certificates carry the same ID, so a search by ID cannot tell them apart; the label or
    // the value does.
    EXPECT_EQ(Attribute(session, certificates[1], CKA_ID), id);

    char signingLabel[] = "signing-cert";
    char encryptionLabel[] = "encryption-cert";
    // The lengths 12 and 15 leave out the terminating zero, which is not part of a PKCS#11 label.
    // The arrays are writable because the attribute's value pointer is not const.
    const auto bySigningLabel = Find(session, {{CKA_LABEL, signingLabel, 12}});
    const auto byEncryptionLabel = Find(session, {{CKA_LABEL, encryptionLabel, 15}});
    ASSERT_EQ(bySigningLabel.size(), 1u);
    ASSERT_EQ(byEncryptionLabel.size(), 1u);
    EXPECT_EQ(Attribute(session, bySigningLabel[0], CKA_VALUE), signing);
    EXPECT_EQ(Attribute(session, byEncryptionLabel[0], CKA_VALUE), encryption);
    const auto byValue = Find(
        session, {{CKA_VALUE, const_cast<std::uint8_t*>(encryption.data()), encryption.size()}});
    EXPECT_EQ(byValue, byEncryptionLabel);

    // Before login the ID names both certificates and the public key; the
    // private key is not seen.
    EXPECT_EQ(Find(session, {{CKA_ID, const_cast<std::uint8_t*>(id.data()), id.size()}}).size(),
              3u);
    EXPECT_TRUE(Find(session, {{CKA_CLASS, &privateKey, sizeof privateKey}}).empty());
    ASSERT_EQ(Login(session), CKR_OK);
    // The same search now also matches the private key: two certificates, one public key and one
    // private key.
    EXPECT_EQ(Find(session, {{CKA_ID, const_cast<std::uint8_t*>(id.data()), id.size()}}).size(),
              4u);
    const auto keys = Find(session, {{CKA_CLASS, &publicKey, sizeof publicKey}});
    ASSERT_EQ(keys.size(), 1u);
    // There is one public key for two certificates, and it belongs to the signing one.
    EXPECT_EQ(Attribute(session, keys[0], CKA_MODULUS), Modulus(signing));
    EXPECT_EQ(Attribute(session, PrivateKey(session), CKA_MODULUS), Modulus(signing));
    // An empty template matches every object the session may see, so the four found by ID are all
    // there are.
    EXPECT_EQ(Find(session, {}).size(), 4u);
}

TEST_F(Token, AttributesOfThePrivateKeyAndTheLengthQuery) {
    const CK_SESSION_HANDLE session = Open();
    ASSERT_EQ(Login(session), CKR_OK);
    const CK_OBJECT_HANDLE key = PrivateKey(session);
    struct Case {
        CK_ATTRIBUTE_TYPE type;
        CK_BBOOL value;
    } flags[] = {{CKA_PRIVATE, CK_TRUE},      {CKA_SENSITIVE, CK_TRUE},
                 {CKA_EXTRACTABLE, CK_FALSE}, {CKA_NEVER_EXTRACTABLE, CK_TRUE},
                 {CKA_SIGN, CK_TRUE},         {CKA_TOKEN, CK_TRUE}};
    for (const Case& c : flags) {
        // Attribute returns as many bytes as the module reports, so this also checks that a flag
        // is one byte long.
        EXPECT_EQ(Attribute(session, key, c.type), Bytes{c.value}) << c.type;
    }
    // One template: a secret the card never gives, a type the key has not,
    // a buffer too small, and a good entry, each answered on its own.
    CK_BYTE small[4];
    CK_BYTE modulus[128];
    CK_ATTRIBUTE entries[] = {{CKA_PRIVATE_EXPONENT, nullptr, 0},
                              {CKA_CERTIFICATE_TYPE, nullptr, 0},
                              {CKA_MODULUS, small, sizeof small},
                              {CKA_MODULUS, modulus, sizeof modulus}};
    const CK_RV rv = f->C_GetAttributeValue(session, key, entries, 4);
    // Three entries fail for different reasons, and PKCS#11 leaves open which of the errors the
    // call returns.
    EXPECT_TRUE(rv == CKR_ATTRIBUTE_SENSITIVE || rv == CKR_ATTRIBUTE_TYPE_INVALID ||
                rv == CKR_BUFFER_TOO_SMALL)
        << rv;
    EXPECT_EQ(entries[0].ulValueLen, CK_UNAVAILABLE_INFORMATION);
    EXPECT_EQ(entries[1].ulValueLen, CK_UNAVAILABLE_INFORMATION);
    EXPECT_EQ(entries[2].ulValueLen, CK_UNAVAILABLE_INFORMATION);
    // The good entry is filled although the call as a whole reports an error: 1024 bits are 128
    // bytes.
    EXPECT_EQ(entries[3].ulValueLen, 128u);
    EXPECT_EQ(Bytes(modulus, modulus + 128), Modulus(FixtureBytes("card300-sign.der")));
    EXPECT_EQ(f->C_GetAttributeValue(session, 12345, entries, 1), CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(f->C_GetAttributeValue(session, key, nullptr, 1), CKR_ARGUMENTS_BAD);
}

TEST_F(Token, SearchesAndSessionsRefuseMisuse) {
    CK_SESSION_HANDLE session = 0;
    // The flags lack CKF_SERIAL_SESSION, which PKCS#11 requires on every open.
    EXPECT_EQ(f->C_OpenSession(SlotOf(0), 0, nullptr, nullptr, &session),
              CKR_SESSION_PARALLEL_NOT_SUPPORTED);
    EXPECT_EQ(f->C_OpenSession(SlotOf(0), CKF_SERIAL_SESSION, nullptr, nullptr, nullptr),
              CKR_ARGUMENTS_BAD);
    EXPECT_EQ(f->C_OpenSession(SlotOf(1), CKF_SERIAL_SESSION, nullptr, nullptr, &session),
              CKR_TOKEN_NOT_PRESENT);
    session = Open();
    CK_OBJECT_HANDLE found[4];
    CK_ULONG count = 0;
    EXPECT_EQ(f->C_FindObjects(session, found, 4, &count), CKR_OPERATION_NOT_INITIALIZED);
    // A null template is refused when the count says it has an entry; with count 0, on the next
    // line, it is a search for everything.
    EXPECT_EQ(f->C_FindObjectsInit(session, nullptr, 1), CKR_ARGUMENTS_BAD);
    ASSERT_EQ(f->C_FindObjectsInit(session, nullptr, 0), CKR_OK);
    EXPECT_EQ(f->C_FindObjectsInit(session, nullptr, 0), CKR_OPERATION_ACTIVE);
    // Bad arguments do not end the search: C_FindObjectsFinal below still finds it active and
    // succeeds, and only the second one fails.
    EXPECT_EQ(f->C_FindObjects(session, nullptr, 4, &count), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(f->C_FindObjects(session, found, 4, nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(f->C_FindObjectsFinal(session), CKR_OK);
    EXPECT_EQ(f->C_FindObjectsFinal(session), CKR_OPERATION_NOT_INITIALIZED);
    EXPECT_EQ(f->C_CloseSession(session), CKR_OK);
    EXPECT_EQ(f->C_CloseSession(session), CKR_SESSION_HANDLE_INVALID);
    // The handle is already closed and the pointer is null; the answer shows that the argument is
    // checked before the handle.
    EXPECT_EQ(f->C_GetSessionInfo(session, nullptr), CKR_ARGUMENTS_BAD);
}

}  // namespace
}  // namespace pkcs11_test
