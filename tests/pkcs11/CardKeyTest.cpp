// SPDX-License-Identifier: Apache-2.0
// The PIN change as each card class does it (the 300 family under secure
// messaging, the others in plain), and decryption with the card's key of
// blocks OpenSSL enciphered to the encryption certificate.
#include <openssl/rsa.h>

#include "ModuleSupport.h"

namespace pkcs11_test {
namespace {

using PinChange = Module;
using Decryption = Module;

constexpr CK_FLAGS kReadWrite = CKF_SERIAL_SESSION | CKF_RW_SESSION;

struct Card {
    int benchSlot;
    const char* profile;
    const char* encryptionCertificate;
};
constexpr Card kCards[] = {{0, "card300.ini", "card300-enc.der"},
                           {2, "card600-950.ini", "card600-950-enc.der"},
                           {1, "generic.ini", "generic-enc.der"}};

CK_RV SetPin(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const char* oldPin,
             const char* newPin) {
    return f->C_SetPIN(session, Text(oldPin), std::strlen(oldPin), Text(newPin),
                       std::strlen(newPin));
}

TEST_F(PinChange, EachCardClassChangesItsPin) {
    InsertFresh(1, "generic.ini");
    for (const Card& card : kCards) {
        SCOPED_TRACE(card.profile);
        const CK_SESSION_HANDLE readOnly = Open(card.benchSlot);
        EXPECT_EQ(SetPin(f, readOnly, kUserPin, "11223344"), CKR_SESSION_READ_ONLY);
        const CK_SESSION_HANDLE session = Open(card.benchSlot, kReadWrite);
        EXPECT_EQ(SetPin(f, session, kUserPin, "1122334"), CKR_PIN_LEN_RANGE);
        EXPECT_EQ(SetPin(f, session, "1234567", "11223344"), CKR_PIN_LEN_RANGE);
        EXPECT_EQ(f->C_SetPIN(session, nullptr, 8, Text("11223344"), 8), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(SetPin(f, session, kWrongPin, "11223344"), CKR_PIN_INCORRECT);
        EXPECT_EQ(TokenInfo(card.benchSlot).flags & CKF_USER_PIN_COUNT_LOW, CKF_USER_PIN_COUNT_LOW);
        ASSERT_EQ(SetPin(f, session, kUserPin, "11223344"), CKR_OK);
        EXPECT_EQ(Login(session, kUserPin), CKR_PIN_INCORRECT);
        EXPECT_EQ(Login(session, "11223344"), CKR_OK);
        // A logged-in user signs on with the new PIN.
        CK_RV rv = CKR_OK;
        Sign(session, CKM_SHA1_RSA_PKCS, {'n', 'e', 'w'}, &rv);
        EXPECT_EQ(rv, CKR_OK);
    }
}

// PKCS#1 v1.5 encryption by OpenSSL to the certificate's key.
Bytes Encipher(const Bytes& certificate, const Bytes& plain) {
    const unsigned char* p = certificate.data();
    const test_support::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(certificate.size())));
    const test_support::PkeyPtr key(X509_get_pubkey(x509.get()));
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key.get(), nullptr);
    Bytes block(128);
    std::size_t length = block.size();
    const bool done =
        context != nullptr && EVP_PKEY_encrypt_init(context) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_encrypt(context, block.data(), &length, plain.data(), plain.size()) == 1;
    EVP_PKEY_CTX_free(context);
    block.resize(done ? length : 0);
    return block;
}

TEST_F(Decryption, TheCardOpensWhatOpenSslSealed) {
    InsertFresh(1, "generic.ini");
    const Bytes plain = {'s', 'e', 's', 's', 'i', 'o', 'n', ' ',
                         'k', 'e', 'y', ' ', '1', '2', '3', '4'};
    for (const Card& card : kCards) {
        SCOPED_TRACE(card.profile);
        const CK_SESSION_HANDLE session = Open(card.benchSlot);
        Bytes block = Encipher(FixtureBytes(card.encryptionCertificate), plain);
        ASSERT_EQ(block.size(), 128u);
        CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
        EXPECT_EQ(f->C_DecryptInit(session, &mechanism, 1), CKR_USER_NOT_LOGGED_IN);
        ASSERT_EQ(Login(session), CKR_OK);
        ASSERT_EQ(f->C_DecryptInit(session, &mechanism, PrivateKey(session)), CKR_OK);
        CK_ULONG length = 0;
        ASSERT_EQ(f->C_Decrypt(session, block.data(), block.size(), nullptr, &length), CKR_OK);
        EXPECT_GE(length, plain.size());
        Bytes out(plain.size() + 8, 0xEE);
        length = plain.size() - 1;
        ASSERT_EQ(f->C_Decrypt(session, block.data(), block.size(), out.data(), &length),
                  CKR_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, plain.size());
        EXPECT_EQ(out, Bytes(plain.size() + 8, 0xEE));
        ASSERT_EQ(f->C_Decrypt(session, block.data(), block.size(), out.data(), &length), CKR_OK);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + length), plain);
        EXPECT_EQ(Bytes(out.begin() + length, out.end()), Bytes(8, 0xEE));

        // Blocks that are no PKCS#1 v1.5 encryption of anything, and a short one.
        ASSERT_EQ(f->C_DecryptInit(session, &mechanism, PrivateKey(session)), CKR_OK);
        Bytes noise(128, 0x3C);
        length = out.size();
        EXPECT_EQ(f->C_Decrypt(session, noise.data(), noise.size(), out.data(), &length),
                  CKR_ENCRYPTED_DATA_INVALID);
        ASSERT_EQ(f->C_DecryptInit(session, &mechanism, PrivateKey(session)), CKR_OK);
        length = out.size();
        EXPECT_EQ(f->C_Decrypt(session, block.data(), 127, out.data(), &length),
                  CKR_ENCRYPTED_DATA_LEN_RANGE);
        CK_MECHANISM sha1Rsa{CKM_SHA1_RSA_PKCS, nullptr, 0};
        EXPECT_EQ(f->C_DecryptInit(session, &sha1Rsa, PrivateKey(session)), CKR_MECHANISM_INVALID);
    }
}

// Random bytes come from the card's challenge, 16 per command: lengths
// around that size are filled exactly, and no two draws are alike.
TEST_F(Decryption, RandomBytesFromTheCard) {
    const CK_SESSION_HANDLE session = Open();
    for (CK_ULONG length : {1u, 16u, 17u, 40u}) {
        Bytes out(length + 4, 0xEE);
        ASSERT_EQ(f->C_GenerateRandom(session, out.data(), length), CKR_OK) << length;
        EXPECT_EQ(Bytes(out.begin() + length, out.end()), Bytes(4, 0xEE));
    }
    Bytes first(40);
    Bytes second(40);
    ASSERT_EQ(f->C_GenerateRandom(session, first.data(), 40), CKR_OK);
    ASSERT_EQ(f->C_GenerateRandom(session, second.data(), 40), CKR_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(f->C_GenerateRandom(session, nullptr, 8), CKR_ARGUMENTS_BAD);
    CK_BYTE seed[4] = {};
    EXPECT_EQ(f->C_SeedRandom(session, seed, 4), CKR_RANDOM_SEED_NOT_SUPPORTED);
}

}  // namespace
}  // namespace pkcs11_test
