// SPDX-License-Identifier: Apache-2.0
// C_Initialize's arguments, calls before and after the module's life, fork,
// and calls from several threads at once.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "ModuleSupport.h"

namespace pkcs11_test {
namespace {

// Mutex callbacks of the caller's own that count their use.
std::atomic<int> locks{0};
// The four callbacks agree that the opaque pointer is a std::mutex on the heap. This one allocates
// it and DestroyMutex deletes it, so another type here needs the same change in the casts of the
// other three.
CK_RV CreateMutex(CK_VOID_PTR_PTR mutex) {
    *mutex = new std::mutex;
    return CKR_OK;
}
CK_RV DestroyMutex(CK_VOID_PTR mutex) {
    delete static_cast<std::mutex*>(mutex);
    return CKR_OK;
}
CK_RV LockMutex(CK_VOID_PTR mutex) {
    static_cast<std::mutex*>(mutex)->lock();
    // Counted once the lock is held, so the number stands for locks taken, not for attempts. It is
    // atomic because threads holding different mutexes may count at the same time.
    ++locks;
    return CKR_OK;
}
CK_RV UnlockMutex(CK_VOID_PTR mutex) {
    static_cast<std::mutex*>(mutex)->unlock();
    return CKR_OK;
}

class Lifecycle : public Module {
  protected:
    // Finalizes right after the base fixture's set-up, so that each test begins with the module
    // uninitialised and can pass C_Initialize arguments of its own.
    void SetUp() override {
        Module::SetUp();
        ASSERT_EQ(f->C_Finalize(nullptr), CKR_OK);
    }
};

// Walks a table of argument sets. Callbacks must come as a full set or not at all, and the
// reserved pointer must be null. The refused sets stand last: the second of them must still get
// CKR_ARGUMENTS_BAD, so a refusal may not leave the module half initialised.
TEST_F(Lifecycle, InitializeArguments) {
    int reserved = 0;
    struct Case {
        const char* what;
        CK_C_INITIALIZE_ARGS args;
        CK_RV expected;
    } cases[] = {
        {"OS locking", {nullptr, nullptr, nullptr, nullptr, CKF_OS_LOCKING_OK, nullptr}, CKR_OK},
        {"OS locking and callbacks",
         {CreateMutex, DestroyMutex, LockMutex, UnlockMutex, CKF_OS_LOCKING_OK, nullptr},
         CKR_OK},
        {"callbacks only", {CreateMutex, DestroyMutex, LockMutex, UnlockMutex, 0, nullptr}, CKR_OK},
        {"no locking asked", {nullptr, nullptr, nullptr, nullptr, 0, nullptr}, CKR_OK},
        {"some callbacks",
         {CreateMutex, nullptr, LockMutex, UnlockMutex, 0, nullptr},
         CKR_ARGUMENTS_BAD},
        {"reserved pointer", {nullptr, nullptr, nullptr, nullptr, 0, &reserved}, CKR_ARGUMENTS_BAD},
    };
    for (Case& c : cases) {
        EXPECT_EQ(f->C_Initialize(&c.args), c.expected) << c.what;
        // An accepted set must give a module that works, so the slots are counted. It must also be
        // finalized here, or the next case would get CKR_CRYPTOKI_ALREADY_INITIALIZED instead of
        // its own result.
        if (c.expected == CKR_OK) {
            CK_ULONG count = 0;
            EXPECT_EQ(f->C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK) << c.what;
            EXPECT_EQ(count, 2u) << c.what;
            EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK) << c.what;
        }
    }
}

TEST_F(Lifecycle, CallbacksOnlyAreTheLockOfEveryCall) {
    CK_C_INITIALIZE_ARGS args{CreateMutex, DestroyMutex, LockMutex, UnlockMutex, 0, nullptr};
    ASSERT_EQ(f->C_Initialize(&args), CKR_OK);
    // Read after C_Initialize, so locks taken while initialising do not count: C_GetSlotList alone
    // has to raise the number. With callbacks given and no CKF_OS_LOCKING_OK, the module may lock
    // only through them.
    const int before = locks;
    CK_ULONG count = 0;
    EXPECT_EQ(f->C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
    EXPECT_GT(locks, before);
    EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
}

// SetUp has finalized the module already, so the first call meets one that is not running. The
// C_Finalize refused for its reserved pointer must leave the module initialised, since the plain
// one after it still succeeds.
TEST_F(Lifecycle, AlreadyAndNotInitialized) {
    EXPECT_EQ(f->C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
    ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
    EXPECT_EQ(f->C_Initialize(nullptr), CKR_CRYPTOKI_ALREADY_INITIALIZED);
    int reserved = 0;
    EXPECT_EQ(f->C_Finalize(&reserved), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
}

TEST_F(Lifecycle, EveryKindOfCallAfterFinalize) {
    ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
    // Slot and session are fetched while the module runs, so they were good once. After C_Finalize
    // the answer must be about the module's state, not about an invalid handle or slot.
    const CK_SLOT_ID slot = SlotOf(0);
    const CK_SESSION_HANDLE session = Open();
    ASSERT_EQ(f->C_Finalize(nullptr), CKR_OK);
    CK_INFO info{};
    CK_ULONG count = 0;
    CK_TOKEN_INFO token{};
    CK_SESSION_HANDLE another = 0;
    CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
    CK_BYTE data[4] = {};
    CK_BYTE random[4] = {};
    CK_SLOT_ID event = 0;
    // The calls are only stored here and run in the loop below. Some carry null arguments, such as
    // C_CreateObject with its null handle pointer: the check for an initialised module has to come
    // before the check of arguments.
    const std::vector<std::pair<const char*, std::function<CK_RV()>>> calls = {
        {"C_GetInfo", [&] { return f->C_GetInfo(&info); }},
        {"C_GetSlotList", [&] { return f->C_GetSlotList(CK_FALSE, nullptr, &count); }},
        {"C_GetTokenInfo", [&] { return f->C_GetTokenInfo(slot, &token); }},
        {"C_OpenSession",
         [&] { return f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &another); }},
        {"C_Login", [&] { return Login(session); }},
        {"C_SignInit", [&] { return f->C_SignInit(session, &mechanism, 1); }},
        {"C_Sign", [&] { return f->C_Sign(session, data, 4, nullptr, &count); }},
        {"C_FindObjectsInit", [&] { return f->C_FindObjectsInit(session, nullptr, 0); }},
        {"C_GenerateRandom", [&] { return f->C_GenerateRandom(session, random, 4); }},
        {"C_CreateObject", [&] { return f->C_CreateObject(session, nullptr, 0, nullptr); }},
        {"C_WaitForSlotEvent",
         [&] { return f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr); }},
        {"C_CloseSession", [&] { return f->C_CloseSession(session); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), CKR_CRYPTOKI_NOT_INITIALIZED) << name;
    }
    ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);  // for TearDown
}

// The child of fork must initialise again: the card connections and PC/SC
// contexts it sees are the parent's. Once it has, it works on its own.
TEST_F(Lifecycle, ChildOfForkInitialisesAgain) {
    ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
    const CK_SESSION_HANDLE session = Open();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // A failed assertion in the child would not reach the parent's test result, so the child
    // counts its failures and returns them as its exit status. Each check adds 0 or 1, at most 6
    // in all.
    if (child == 0) {
        CK_ULONG count = 0;
        int failures = 0;
        failures += f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_CRYPTOKI_NOT_INITIALIZED;
        failures += f->C_CloseSession(session) != CKR_CRYPTOKI_NOT_INITIALIZED;
        failures += f->C_Initialize(nullptr) != CKR_OK;
        failures += f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count != 2;
        CK_TOKEN_INFO info{};
        failures += f->C_GetTokenInfo(SlotOf(0), &info) != CKR_OK;
        failures += f->C_Finalize(nullptr) != CKR_OK;
        // _exit skips the exit handlers and static destructors that the child inherited from the
        // parent, and keeps it from running on into the rest of the test.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to compare, so a normal exit is checked first.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's session is untouched.
    CK_SESSION_INFO info{};
    EXPECT_EQ(f->C_GetSessionInfo(session, &info), CKR_OK);
}

// Threads that sign and read at once on their own sessions: the calls are
// serialised inside, every signature is good.
TEST_F(Lifecycle, ThreadsShareTheModule) {
    CK_C_INITIALIZE_ARGS args{nullptr, nullptr, nullptr, nullptr, CKF_OS_LOCKING_OK, nullptr};
    ASSERT_EQ(f->C_Initialize(&args), CKR_OK);
    const CK_SESSION_HANDLE first = Open();
    // One login serves all threads, because it belongs to the token and not to the session. This
    // session stays open, so the login does not end when the threads close theirs.
    ASSERT_EQ(Login(first), CKR_OK);
    const Bytes certificate = FixtureBytes("card300-sign.der");
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop changes it while threads start.
        // The rest is captured by reference and has to outlive the threads, which the join below
        // ensures.
        threads.emplace_back([&, t] {
            const CK_SESSION_HANDLE session = Open();
            for (int round = 0; round < 3; ++round) {
                // Every signature covers other data, thread 2 in round 1 signing {2, 1}, so
                // operations mixed up between sessions would fail verification. Four threads with
                // three rounds give the 12 expected below.
                const Bytes data{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(round)};
                CK_RV rv = CKR_OK;
                const Bytes signature = Sign(session, CKM_SHA1_RSA_PKCS, data, &rv);
                if (rv == CKR_OK && Verifies(certificate, data, signature)) ++good;
                TokenInfo();
            }
            f->C_CloseSession(session);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good, 12);
}

}  // namespace
}  // namespace pkcs11_test
