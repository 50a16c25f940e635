// SPDX-License-Identifier: Apache-2.0
// Login with the card's PIN counter, and signing with every way the
// standard allows to hand data in and signatures out. OpenSSL verifies each
// signature with the card's certificate.
#include <openssl/sha.h>

#include "ModuleSupport.h"

namespace pkcs11_test {
namespace {

using Pins = Module;
using Signing = Module;

// Masks the token flags down to those about the PIN tries, so that comparisons do not depend on
// the token's other flags.
constexpr CK_FLAGS kPinFlags =
    CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED;

// The fixture card allows three tries: each refusal says how many are left.
TEST_F(Pins, WrongPinCountsDownToLocked) {
    const CK_SESSION_HANDLE session = Open();
    EXPECT_EQ(TokenInfo().flags & kPinFlags, 0u);
    // Traced from three tries: the first refusal leaves two and sets only the low flag, the second
    // leaves one and adds the final-try flag, the third leaves none. Then the locked flag stands
    // alone, the other two being cleared.
    struct Step {
        CK_RV expected;
        CK_FLAGS flags;
    } steps[] = {
        {CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW},
        {CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY},
        {CKR_PIN_LOCKED, CKF_USER_PIN_LOCKED},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Login(session, kWrongPin), step.expected);
        EXPECT_EQ(TokenInfo().flags & kPinFlags, step.flags);
    }
    // Locked: the right PIN does not open it either.
    EXPECT_EQ(Login(session, kUserPin), CKR_PIN_LOCKED);
    EXPECT_EQ(TokenInfo().flags & kPinFlags, CKF_USER_PIN_LOCKED);
}

// The single wrong PIN raises the low flag, as the countdown test shows, so the zero at the end
// can only come from the successful login.
TEST_F(Pins, RightPinResetsTheFlags) {
    const CK_SESSION_HANDLE session = Open();
    ASSERT_EQ(Login(session, kWrongPin), CKR_PIN_INCORRECT);
    ASSERT_EQ(Login(session, kUserPin), CKR_OK);
    EXPECT_EQ(TokenInfo().flags & kPinFlags, 0u);
}

// PINs of the wrong length never reach the card: three of them leave the
// tries of the card untouched.
TEST_F(Pins, RefusalsBeforeTheCardIsAsked) {
    const CK_SESSION_HANDLE session = Open();
    // Each case is wrong in one respect only. The null PIN comes with the good length 8, and the
    // refused user types come with the right PIN, so the result names the pointer or the type.
    // CKU_CONTEXT_SPECIFIC is refused for want of an operation that it could authorise.
    struct Case {
        const char* what;
        CK_USER_TYPE user;
        const char* pin;
        CK_ULONG length;
        CK_RV expected;
    } cases[] = {
        {"seven digits", CKU_USER, "1234567", 7, CKR_PIN_LEN_RANGE},
        {"nine digits", CKU_USER, "123456789", 9, CKR_PIN_LEN_RANGE},
        {"empty", CKU_USER, "", 0, CKR_PIN_LEN_RANGE},
        {"null PIN", CKU_USER, nullptr, 8, CKR_ARGUMENTS_BAD},
        {"security officer", CKU_SO, kUserPin, 8, CKR_USER_TYPE_INVALID},
        {"context specific", CKU_CONTEXT_SPECIFIC, kUserPin, 8, CKR_OPERATION_NOT_INITIALIZED},
        {"unknown user", 7, kUserPin, 8, CKR_USER_TYPE_INVALID},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f->C_Login(session, c.user, c.pin == nullptr ? nullptr : Text(c.pin), c.length),
                  c.expected)
            << c.what;
    }
    EXPECT_EQ(TokenInfo().flags & kPinFlags, 0u);
    EXPECT_EQ(f->C_Logout(session), CKR_USER_NOT_LOGGED_IN);
    ASSERT_EQ(Login(session), CKR_OK);
    // Even the right PIN is refused while the user is logged in, and the refusal leaves the login
    // standing, as the session state read next shows.
    EXPECT_EQ(Login(session), CKR_USER_ALREADY_LOGGED_IN);
    CK_SESSION_INFO info{};
    ASSERT_EQ(f->C_GetSessionInfo(session, &info), CKR_OK);
    EXPECT_EQ(info.state, CKS_RO_USER_FUNCTIONS);
    // The login is the token's: a second session shares it.
    const CK_SESSION_HANDLE second = Open(0, CKF_SERIAL_SESSION | CKF_RW_SESSION);
    ASSERT_EQ(f->C_GetSessionInfo(second, &info), CKR_OK);
    // The same login reads differently by session: the first was opened read-only, this one
    // read-write. Logging out through the first must put this one back to public as well.
    EXPECT_EQ(info.state, CKS_RW_USER_FUNCTIONS);
    EXPECT_EQ(f->C_Logout(session), CKR_OK);
    ASSERT_EQ(f->C_GetSessionInfo(second, &info), CKR_OK);
    EXPECT_EQ(info.state, CKS_RW_PUBLIC_SESSION);
}

// Builds the input that CKM_RSA_PKCS takes here: a fixed prefix of 15 bytes and the 20-byte SHA-1
// hash, 35 bytes together. The hash goes to the end of the resized buffer, at offset 35 - 20 = 15.
Bytes Sha1DigestInfo(const Bytes& data) {
    Bytes info = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                  0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    info.resize(info.size() + SHA_DIGEST_LENGTH);
    SHA1(data.data(), data.size(), info.data() + info.size() - SHA_DIGEST_LENGTH);
    return info;
}

TEST_F(Signing, BothMechanismsGiveSignaturesOpenSslAccepts) {
    const Bytes certificate = FixtureBytes("card300-sign.der");
    const CK_SESSION_HANDLE session = Open();
    ASSERT_EQ(Login(session), CKR_OK);
    // No data, one byte, and 1000 bytes that span many SHA-1 blocks.
    for (const Bytes& data : {Bytes{}, Bytes{'a'}, Bytes(1000, 0x5a)}) {
        CK_RV rv = CKR_OK;
        const Bytes hashed = Sign(session, CKM_SHA1_RSA_PKCS, data, &rv);
        ASSERT_EQ(rv, CKR_OK);
        EXPECT_EQ(hashed.size(), 128u);
        EXPECT_TRUE(Verifies(certificate, data, hashed));
        const Bytes raw = Sign(session, CKM_RSA_PKCS, Sha1DigestInfo(data), &rv);
        ASSERT_EQ(rv, CKR_OK);
        // PKCS #1 v1.5 padding has no random part, so the same key and hash give the same bytes.
        // Hashing in the module and hashing by the caller must therefore agree exactly, not merely
        // both verify.
        EXPECT_EQ(raw, hashed);
    }
    // The token of the other family signs with its own key.
    const CK_SESSION_HANDLE token = Open(2);
    // Logging in to the first token does not carry over: this one needs its own login and would
    // otherwise refuse to sign.
    ASSERT_EQ(Login(token), CKR_OK);
    CK_RV rv = CKR_OK;
    const Bytes data{'t', 'o', 'k'};
    EXPECT_TRUE(Verifies(FixtureBytes("card600-950-sign.der"), data,
                         Sign(token, CKM_SHA1_RSA_PKCS, data, &rv)));
}

TEST_F(Signing, MultiPartEqualsSinglePart) {
    const CK_SESSION_HANDLE session = Open();
    ASSERT_EQ(Login(session), CKR_OK);
    const Bytes data = {'d', 'e', 'c', 'l', 'a', 'r', 'a', 't', 'i', 'o', 'n'};
    CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(f->C_SignInit(session, &mechanism, PrivateKey(session)), CKR_OK);
    // C_SignUpdate takes a pointer to non-const bytes, hence the copy of the constant data.
    Bytes copy = data;
    ASSERT_EQ(f->C_SignUpdate(session, copy.data(), 4), CKR_OK);
    // The 11 bytes go in as 4, 0 and 7. The empty part in the middle must be accepted and add
    // nothing to the hash.
    ASSERT_EQ(f->C_SignUpdate(session, copy.data() + 4, 0), CKR_OK);
    ASSERT_EQ(f->C_SignUpdate(session, copy.data() + 4, copy.size() - 4), CKR_OK);
    Bytes signature(128);
    CK_ULONG length = signature.size();
    ASSERT_EQ(f->C_SignFinal(session, signature.data(), &length), CKR_OK);
    EXPECT_TRUE(Verifies(FixtureBytes("card300-sign.der"), data, signature));
    CK_RV rv = CKR_OK;
    EXPECT_EQ(Sign(session, CKM_SHA1_RSA_PKCS, data, &rv), signature);
}

// A null output asks for the length; a short one gets CKR_BUFFER_TOO_SMALL
// and the length; both leave the operation going, so the next call signs.
TEST_F(Signing, LengthQueryThenSignature) {
    const CK_SESSION_HANDLE session = Open();
    ASSERT_EQ(Login(session), CKR_OK);
    Bytes data = {1, 2, 3};
    CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
    for (bool multiPart : {false, true}) {
        ASSERT_EQ(f->C_SignInit(session, &mechanism, PrivateKey(session)), CKR_OK);
        if (multiPart) {
            ASSERT_EQ(f->C_SignUpdate(session, data.data(), data.size()), CKR_OK);
        }
        // Gives both ways of signing one shape, so the same checks run on each. C_Sign gets the
        // whole data again at every call, while C_SignFinal relies on the C_SignUpdate above.
        auto call = [&](CK_BYTE_PTR out, CK_ULONG_PTR length) {
            return multiPart ? f->C_SignFinal(session, out, length)
                             : f->C_Sign(session, data.data(), data.size(), out, length);
        };
        CK_ULONG length = 0;
        ASSERT_EQ(call(nullptr, &length), CKR_OK);
        EXPECT_EQ(length, 128u);
        // One byte short, with a guard behind it that must stay untouched.
        Bytes buffer(128 + 16, 0xEE);
        length = 127;
        ASSERT_EQ(call(buffer.data(), &length), CKR_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, 128u);
        // All 144 bytes are compared, not just the guard: a refused call may not write even part
        // of a signature.
        EXPECT_EQ(buffer, Bytes(144, 0xEE));
        // The length is not set again here: the refused call has raised it from 127 to 128, which
        // is what lets this one succeed.
        ASSERT_EQ(call(buffer.data(), &length), CKR_OK);
        EXPECT_EQ(length, 128u);
        EXPECT_EQ(Bytes(buffer.begin() + 128, buffer.end()), Bytes(16, 0xEE));
        buffer.resize(128);
        EXPECT_TRUE(Verifies(FixtureBytes("card300-sign.der"), data, buffer)) << multiPart;
        // Only the delivered signature ends the operation. If it stayed active, C_SignInit in the
        // second round would fail with CKR_OPERATION_ACTIVE.
        EXPECT_EQ(call(buffer.data(), &length), CKR_OPERATION_NOT_INITIALIZED);
    }
}

TEST_F(Signing, RefusalsOfTheStandard) {
    const CK_SESSION_HANDLE session = Open();
    CK_MECHANISM sha1{CKM_SHA1_RSA_PKCS, nullptr, 0};
    CK_MECHANISM missing{CKM_SHA256_RSA_PKCS, nullptr, 0};
    CK_MECHANISM raw{CKM_RSA_PKCS, nullptr, 0};
    CK_BYTE parameter = 0;
    CK_MECHANISM withParameter{CKM_SHA1_RSA_PKCS, &parameter, 1};
    CK_OBJECT_CLASS publicClass = CKO_PUBLIC_KEY;
    const CK_OBJECT_HANDLE publicKey = Find(session, {{CKA_CLASS, &publicClass, 8}}).at(0);
    // The missing login is reported ahead of the unsuitable key: the same call after the login
    // gets CKR_KEY_FUNCTION_NOT_PERMITTED.
    EXPECT_EQ(f->C_SignInit(session, &sha1, publicKey), CKR_USER_NOT_LOGGED_IN);
    ASSERT_EQ(Login(session), CKR_OK);
    const CK_OBJECT_HANDLE key = PrivateKey(session);
    EXPECT_EQ(f->C_SignInit(session, &missing, key), CKR_MECHANISM_INVALID);
    EXPECT_EQ(f->C_SignInit(session, &withParameter, key), CKR_MECHANISM_PARAM_INVALID);
    EXPECT_EQ(f->C_SignInit(session, nullptr, key), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(f->C_SignInit(session, &sha1, publicKey), CKR_KEY_FUNCTION_NOT_PERMITTED);
    EXPECT_EQ(f->C_SignInit(session, &sha1, 9999), CKR_KEY_HANDLE_INVALID);
    CK_BYTE data[35] = {};
    CK_BYTE signature[128];
    CK_ULONG length = sizeof signature;
    // None of the refused C_SignInit calls above may have left an operation behind.
    EXPECT_EQ(f->C_Sign(session, data, 3, signature, &length), CKR_OPERATION_NOT_INITIALIZED);
    ASSERT_EQ(f->C_SignInit(session, &sha1, key), CKR_OK);
    EXPECT_EQ(f->C_SignInit(session, &sha1, key), CKR_OPERATION_ACTIVE);
    // The second C_SignInit did not disturb the first, so this call still finds an operation. Its
    // bad argument then ends it, unlike a length query or a short buffer, which is why each check
    // below needs a fresh C_SignInit.
    EXPECT_EQ(f->C_Sign(session, data, 3, signature, nullptr), CKR_ARGUMENTS_BAD);
    ASSERT_EQ(f->C_SignInit(session, &sha1, key), CKR_OK);
    EXPECT_EQ(f->C_Sign(session, nullptr, 3, signature, &length), CKR_ARGUMENTS_BAD);
    ASSERT_EQ(f->C_SignInit(session, &sha1, key), CKR_OK);
    EXPECT_EQ(f->C_SignUpdate(session, nullptr, 3), CKR_ARGUMENTS_BAD);
    // The failed update has ended the operation, so there is nothing left to finish.
    EXPECT_EQ(f->C_SignFinal(session, signature, &length), CKR_OPERATION_NOT_INITIALIZED);
    // CKM_RSA_PKCS signs a SHA-1 DigestInfo and nothing else.
    const Bytes good = Sha1DigestInfo({'x'});
    Bytes otherHash = good;
    // Changes one byte inside the 15-byte prefix and keeps the length at 35, so only a comparison
    // of the prefix itself can catch it.
    otherHash[10] = 0x1b;
    const Bytes shortened(good.begin(), good.end() - 1);
    // The inputs are 20 arbitrary bytes, the altered prefix, a DigestInfo cut to 34 bytes, and the
    // bare hash without its prefix.
    for (const Bytes& input :
         {Bytes(20, 1), otherHash, shortened, Bytes(good.begin() + 15, good.end())}) {
        ASSERT_EQ(f->C_SignInit(session, &raw, key), CKR_OK);
        // Offers the full buffer each time, so that a refusal can only be due to the data.
        length = sizeof signature;
        EXPECT_EQ(f->C_Sign(session, const_cast<CK_BYTE_PTR>(input.data()), input.size(), signature,
                            &length),
                  CKR_DATA_INVALID);
    }
}

// Runs without a login, because a digest needs no key.
TEST_F(Signing, DigestInSoftwareAgreesWithOpenSsl) {
    const CK_SESSION_HANDLE session = Open();
    Bytes data(300, 0x61);
    Bytes expected(SHA_DIGEST_LENGTH);
    SHA1(data.data(), data.size(), expected.data());
    CK_MECHANISM sha1{CKM_SHA_1, nullptr, 0};
    ASSERT_EQ(f->C_DigestInit(session, &sha1), CKR_OK);
    CK_ULONG length = 0;
    ASSERT_EQ(f->C_Digest(session, data.data(), data.size(), nullptr, &length), CKR_OK);
    EXPECT_EQ(length, 20u);
    Bytes digest(20);
    ASSERT_EQ(f->C_Digest(session, data.data(), data.size(), digest.data(), &length), CKR_OK);
    EXPECT_EQ(digest, expected);
    // Accepted because the finished C_Digest ended its operation; the length query before it had
    // not.
    ASSERT_EQ(f->C_DigestInit(session, &sha1), CKR_OK);
    // Parts of 100 and 200 bytes cover the same 300 bytes, so the digest must equal the
    // single-part one.
    ASSERT_EQ(f->C_DigestUpdate(session, data.data(), 100), CKR_OK);
    ASSERT_EQ(f->C_DigestUpdate(session, data.data() + 100, 200), CKR_OK);
    // One byte short of the 20 needed. The refused call keeps the operation and corrects the
    // length, so the next call can pass it on unchanged.
    length = 19;
    EXPECT_EQ(f->C_DigestFinal(session, digest.data(), &length), CKR_BUFFER_TOO_SMALL);
    ASSERT_EQ(f->C_DigestFinal(session, digest.data(), &length), CKR_OK);
    EXPECT_EQ(digest, expected);
    CK_MECHANISM sha256{CKM_SHA256, nullptr, 0};
    EXPECT_EQ(f->C_DigestInit(session, &sha256), CKR_MECHANISM_INVALID);
}

}  // namespace
}  // namespace pkcs11_test
