// SPDX-License-Identifier: Apache-2.0
// Cards that leave and come while the module is loaded (the bench's control
// lines take the card out and put it back), and the sharing of the card
// with the system's own libraries.
#include <future>

#include "ModuleSupport.h"
#include "TKV.h"

namespace pkcs11_test {
namespace {

using Removal = Module;
using Sharing = Module;

// Takes every pending event, so that a test sees only its own.
void DrainEvents(CK_FUNCTION_LIST* f) {
    CK_SLOT_ID slot = 0;
    while (f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr) == CKR_OK) {
    }
}

TEST_F(Removal, SlotAndTokenInfoFollowTheCard) {
    const CK_SLOT_ID slot = SlotOf(0);
    ASSERT_TRUE(Bench().Remove(0));
    CK_SLOT_INFO info{};
    ASSERT_EQ(f->C_GetSlotInfo(slot, &info), CKR_OK);
    EXPECT_EQ(info.flags & CKF_TOKEN_PRESENT, 0u);
    CK_TOKEN_INFO token{};
    EXPECT_EQ(f->C_GetTokenInfo(slot, &token), CKR_TOKEN_NOT_PRESENT);
    ASSERT_TRUE(Bench().Reinsert(0));
    ASSERT_EQ(f->C_GetSlotInfo(slot, &info), CKR_OK);
    EXPECT_NE(info.flags & CKF_TOKEN_PRESENT, 0u);
    EXPECT_EQ(TokenInfo(0).model[4], '3');
    EXPECT_EQ(SlotOf(0), slot);
}

// A session opened before the removal: the call that finds the card gone
// answers CKR_DEVICE_REMOVED, later calls on it CKR_SESSION_HANDLE_INVALID,
// also once a card is back.
TEST_F(Removal, SessionsOfARemovedCard) {
    const CK_SESSION_HANDLE session = Open();
    const CK_SESSION_HANDLE other = Open(2);
    ASSERT_EQ(Login(session), CKR_OK);
    ASSERT_TRUE(Bench().Remove(0));
    CK_SESSION_INFO info{};
    EXPECT_EQ(f->C_GetSessionInfo(session, &info), CKR_DEVICE_REMOVED);
    EXPECT_EQ(f->C_GetSessionInfo(session, &info), CKR_SESSION_HANDLE_INVALID);
    ASSERT_TRUE(Bench().Reinsert(0));
    EXPECT_EQ(f->C_GetSessionInfo(session, &info), CKR_SESSION_HANDLE_INVALID);
    EXPECT_EQ(f->C_GetSessionInfo(other, &info), CKR_OK);
}

// A card put in after a logged-in one left starts logged out, even when it
// is the same card put back.
TEST_F(Removal, ANewCardNeverInheritsTheLogin) {
    for (bool sameCard : {true, false}) {
        const CK_SESSION_HANDLE session = Open();
        ASSERT_EQ(Login(session), CKR_OK);
        ASSERT_TRUE(Bench().Remove(0));
        if (sameCard) {
            ASSERT_TRUE(Bench().Reinsert(0));
        } else {
            InsertFresh(0, "card300.ini");
        }
        CK_SESSION_INFO info{};
        EXPECT_EQ(f->C_GetSessionInfo(session, &info), CKR_DEVICE_REMOVED);
        const CK_SESSION_HANDLE fresh = Open();
        ASSERT_EQ(f->C_GetSessionInfo(fresh, &info), CKR_OK);
        EXPECT_EQ(info.state, CKS_RO_PUBLIC_SESSION) << sameCard;
        CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
        EXPECT_TRUE(Find(fresh, {{CKA_CLASS, &keyClass, sizeof keyClass}}).empty());
        CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
        EXPECT_EQ(f->C_SignInit(fresh, &mechanism, 1), CKR_USER_NOT_LOGGED_IN);
        f->C_CloseSession(fresh);
    }
}

// While a user is logged in, a call whose work is on the card learns of the
// removal from the card itself: it answers CKR_DEVICE_REMOVED, never a
// signature or data of a card put in meanwhile, and the session is closed.
TEST_F(Removal, CardCallsOfALoginWhoseCardWent) {
    enum class Back { kNone, kSameCard, kOtherCard };
    for (Back back : {Back::kNone, Back::kSameCard, Back::kOtherCard}) {
        for (bool sign : {true, false}) {
            const CK_SESSION_HANDLE session = Open();
            ASSERT_EQ(Login(session), CKR_OK);
            CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
            if (sign) {
                ASSERT_EQ(f->C_SignInit(session, &mechanism, PrivateKey(session)), CKR_OK);
            }
            ASSERT_TRUE(Bench().Remove(0));
            if (back == Back::kSameCard) {
                ASSERT_TRUE(Bench().Reinsert(0));
            } else if (back == Back::kOtherCard) {
                InsertFresh(0, "card300.ini");
            }
            CK_BYTE data[128] = {};
            CK_ULONG length = sizeof data;
            const auto call = [&] {
                return sign ? f->C_Sign(session, data, 20, data, &length)
                            : f->C_GenerateRandom(session, data, 16);
            };
            const int label = static_cast<int>(back) * 2 + sign;
            EXPECT_EQ(call(), CKR_DEVICE_REMOVED) << label;
            EXPECT_EQ(call(), CKR_SESSION_HANDLE_INVALID) << label;
            if (back == Back::kNone) {
                ASSERT_TRUE(Bench().Reinsert(0));
            }
            CK_SESSION_INFO info{};
            const CK_SESSION_HANDLE fresh = Open();
            ASSERT_EQ(f->C_GetSessionInfo(fresh, &info), CKR_OK);
            EXPECT_EQ(info.state, CKS_RO_PUBLIC_SESSION) << label;
            f->C_CloseSession(fresh);
        }
    }
}

TEST_F(Removal, WaitForSlotEventWithoutBlocking) {
    DrainEvents(f);
    CK_SLOT_ID slot = 99;
    EXPECT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_NO_EVENT);
    ASSERT_TRUE(Bench().Remove(0));
    ASSERT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_OK);
    EXPECT_EQ(slot, SlotOf(0));
    EXPECT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_NO_EVENT);
    ASSERT_TRUE(Bench().Reinsert(0));
    ASSERT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_OK);
    EXPECT_EQ(slot, SlotOf(0));
    EXPECT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, nullptr, nullptr), CKR_ARGUMENTS_BAD);
    int reserved = 0;
    EXPECT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, &reserved), CKR_ARGUMENTS_BAD);
}

// A program waiting in C_WaitForSlotEvent sees the card leave and come
// back; while it waits, other calls go on; C_Finalize ends a wait.
TEST_F(Removal, BlockingWaitSeesTheCardLeaveAndComeBack) {
    DrainEvents(f);
    const CK_SLOT_ID expected = SlotOf(2);
    for (bool present : {false, true}) {
        auto waiter = std::async(std::launch::async, [&] {
            CK_SLOT_ID slot = 99;
            const CK_RV rv = f->C_WaitForSlotEvent(0, &slot, nullptr);
            return std::make_pair(rv, slot);
        });
        EXPECT_EQ(TokenInfo(0).ulMinPinLen, 8u);  // not blocked by the waiter
        ASSERT_TRUE(present ? Bench().Reinsert(2) : Bench().Remove(2));
        const auto [rv, slot] = waiter.get();
        EXPECT_EQ(rv, CKR_OK);
        EXPECT_EQ(slot, expected);
    }
    auto waiter = std::async(std::launch::async, [&] {
        CK_SLOT_ID slot = 99;
        return f->C_WaitForSlotEvent(0, &slot, nullptr);
    });
    ASSERT_EQ(f->C_Finalize(nullptr), CKR_OK);
    EXPECT_EQ(waiter.get(), CKR_CRYPTOKI_NOT_INITIALIZED);
    ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
}

// The module holds the card only while it works or a user is logged in:
// the provider library opens it while the module is loaded with a session
// open, and cannot while a user of the module is logged in.
TEST_F(Sharing, TheProviderOpensTheCardWhileTheModuleIsIdle) {
    if (Bench().HasEmulator(2)) Bench().Eject(2);  // one card: the provider's probe finds it
    char errText[TKV_ERR_TEXT_MAX] = {};
    const CK_SESSION_HANDLE session = Open();
    TokenInfo();
    ASSERT_EQ(TKVInitCard(errText), 0) << errText;
    EXPECT_EQ(TKVCloseCard(errText), 0);
    ASSERT_EQ(Login(session), CKR_OK);
    EXPECT_NE(TKVInitCard(errText), 0);
    ASSERT_EQ(f->C_Logout(session), CKR_OK);
    ASSERT_EQ(TKVInitCard(errText), 0) << errText;
    // The provider holds it now: the module says so instead of hanging.
    CK_RV rv = Login(session);
    EXPECT_EQ(rv, CKR_DEVICE_ERROR);
    EXPECT_EQ(TKVCloseCard(errText), 0);
    EXPECT_EQ(Login(session), CKR_OK);
    ASSERT_EQ(f->C_CloseSession(session), CKR_OK);
    ASSERT_EQ(TKVInitCard(errText), 0) << errText;
    EXPECT_EQ(TKVCloseCard(errText), 0);
    // C_Finalize ends a login and gives the card back too.
    ASSERT_EQ(Login(Open()), CKR_OK);
    EXPECT_NE(TKVInitCard(errText), 0);
    ASSERT_EQ(f->C_Finalize(nullptr), CKR_OK);
    EXPECT_EQ(TKVInitCard(errText), 0) << errText;
    EXPECT_EQ(TKVCloseCard(errText), 0);
    ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
}

}  // namespace
}  // namespace pkcs11_test
