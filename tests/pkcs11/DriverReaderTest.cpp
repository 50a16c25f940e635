// SPDX-License-Identifier: Apache-2.0
// Slots for the readers behind the makers' driver libraries: the simulated
// drivers of the build play the system directory and serve emulated cards
// in process; their test hook takes a card out, puts it back or swaps it.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "ModuleSupport.h"

namespace pkcs11_test {
namespace {

constexpr char kCardReader[] = "KM4101";
constexpr char kCardSlot[] = "KM4101 via VeskaReader.dll";
constexpr char kEmptySlot[] = "WQL1 via VeskaReader.dll";

class DriverReaders : public Module {
  protected:
    static std::string ConfigurationPath() {
        return "/tmp/veska-p11-drivers-" + std::to_string(getpid()) + ".ini";
    }

    // The reader table of the simulated drivers: one card, one empty
    // reader; every other reader of the probe list is not there.
    static void WriteConfiguration(const std::string& profile) {
        std::ofstream conf(ConfigurationPath());
        conf << "[VeskaReader]\n"
             << kCardReader << " = " << Fixture(profile) << "\n"
             << "WQL1 = empty\n";
    }

    static void SetUpTestSuite() {
        Module::SetUpTestSuite();
        WriteConfiguration("card300.ini");
        setenv("VESKA_SIMDRIVER_CONF", ConfigurationPath().c_str(), 1);
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
    }

    static void TearDownTestSuite() {
        setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
        std::remove(ConfigurationPath().c_str());
    }

    void SetUp() override {
        WriteConfiguration("card300.ini");
        ASSERT_EQ(Control("reload"), 0);  // a fresh card, whatever the last test did
        Module::SetUp();
    }

    // A line for the simulated driver's test hook on the card's reader.
    static int Control(const char* line) {
        const std::string path = std::string(VESKA_DRIVER_DIR) + "/libVeskaReader.so";
        void* driver = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (driver == nullptr) return -1;
        using ControlFn = int (*)(const char*, const char*, char*, int);
        auto control = reinterpret_cast<ControlFn>(dlsym(driver, "SimDriver_Control"));
        char reply[256] = {};
        const int rc = control != nullptr ? control(kCardReader, line, reply, sizeof reply) : -1;
        dlclose(driver);
        return rc;
    }

    // The slots in list order with their descriptions.
    std::vector<std::pair<CK_SLOT_ID, std::string>> Slots(CK_BBOOL withToken) {
        CK_SLOT_ID ids[32];
        CK_ULONG count = 32;
        EXPECT_EQ(f->C_GetSlotList(withToken, ids, &count), CKR_OK);
        std::vector<std::pair<CK_SLOT_ID, std::string>> slots;
        for (CK_ULONG i = 0; i < count; ++i) {
            CK_SLOT_INFO info{};
            EXPECT_EQ(f->C_GetSlotInfo(ids[i], &info), CKR_OK);
            slots.emplace_back(ids[i], Field(info.slotDescription));
        }
        return slots;
    }

    CK_SLOT_ID DriverSlot(const std::string& description = kCardSlot) {
        for (const auto& [id, name] : Slots(CK_FALSE)) {
            if (name == description) return id;
        }
        ADD_FAILURE() << "no slot " << description;
        return 9999;
    }

    // The module looks at a driver reader at most once a second: waits
    // until its next look sees the change.
    static void AwaitNextLook() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

    bool TokenPresent(CK_SLOT_ID slot) {
        CK_SLOT_INFO info{};
        EXPECT_EQ(f->C_GetSlotInfo(slot, &info), CKR_OK);
        return (info.flags & CKF_TOKEN_PRESENT) != 0;
    }

    CK_SESSION_HANDLE OpenDriver() {
        CK_SESSION_HANDLE session = 0;
        EXPECT_EQ(f->C_OpenSession(DriverSlot(), CKF_SERIAL_SESSION, nullptr, nullptr, &session),
                  CKR_OK);
        return session;
    }
};

// The PC/SC slots come first; the driver readers that the drivers list
// follow, the one with a card as a token, each with an ID that stays.
TEST_F(DriverReaders, ListedAfterThePcscReadersWithTheirCards) {
    const auto all = Slots(CK_FALSE);
    std::vector<std::string> driverNames;
    bool driverSeen = false;
    for (const auto& [id, name] : all) {
        const bool driver = name.find(" via ") != std::string::npos;
        EXPECT_FALSE(driverSeen && !driver) << name << " after a driver reader";
        driverSeen = driverSeen || driver;
        if (driver) driverNames.push_back(name);
    }
    EXPECT_EQ(driverNames, (std::vector<std::string>{kCardSlot, kEmptySlot}));

    const CK_SLOT_ID card = DriverSlot();
    const CK_SLOT_ID empty = DriverSlot(kEmptySlot);
    EXPECT_TRUE(TokenPresent(card));
    EXPECT_FALSE(TokenPresent(empty));
    CK_TOKEN_INFO token{};
    EXPECT_EQ(f->C_GetTokenInfo(empty, &token), CKR_TOKEN_NOT_PRESENT);
    bool listedWithToken = false;
    for (const auto& [id, name] : Slots(CK_TRUE)) {
        EXPECT_NE(id, empty);
        listedWithToken = listedWithToken || id == card;
    }
    EXPECT_TRUE(listedWithToken);
    ASSERT_EQ(f->C_GetTokenInfo(card, &token), CKR_OK);
    EXPECT_EQ(Field(token.model), "COS 300");
    EXPECT_EQ(DriverSlot(), card);
}

// Signed on the driver's card, the signature judged by OpenSSL with the
// card's certificate; the certificate the token shows is that one.
TEST_F(DriverReaders, SignsWithTheCard) {
    const CK_SESSION_HANDLE session = OpenDriver();
    ASSERT_EQ(Login(session), CKR_OK);
    const Bytes data = {'d', 'r', 'i', 'v', 'e', 'r'};
    CK_RV rv = CKR_OK;
    const Bytes signature = Sign(session, CKM_SHA1_RSA_PKCS, data, &rv);
    ASSERT_EQ(rv, CKR_OK);
    EXPECT_TRUE(Verifies(FixtureBytes("card300-sign.der"), data, signature));
    const Bytes label = {'s', 'i', 'g', 'n', 'i', 'n', 'g', '-', 'c', 'e', 'r', 't'};
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    const auto found =
        Find(session, {{CKA_CLASS, &certificateClass, sizeof certificateClass},
                       {CKA_LABEL, const_cast<std::uint8_t*>(label.data()), label.size()}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Attribute(session, found[0], CKA_VALUE), FixtureBytes("card300-sign.der"));
    EXPECT_EQ(f->C_CloseSession(session), CKR_OK);
}

// The driver reports no events, and looking at a card resets it: the module
// does not look at a card it has seen while it is idle (another program may
// be using it), so a card taken out shows at the next operation on it; an
// empty reader is looked at, so a card put in shows within a second; a card
// with another ATR is a new card, which ends the sessions of the old one.
TEST_F(DriverReaders, RemovalShowsAtTheNextOperationAndAnotherCardIsNew) {
    const CK_SLOT_ID slot = DriverSlot();
    CK_SLOT_ID event = 0;
    while (f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr) == CKR_OK) {
    }
    CK_SESSION_HANDLE session = OpenDriver();
    ASSERT_EQ(Control("remove"), 0);
    AwaitNextLook();
    EXPECT_TRUE(TokenPresent(slot));  // idle: not looked at
    EXPECT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr), CKR_NO_EVENT);
    CK_BYTE random[8] = {};
    EXPECT_EQ(f->C_GenerateRandom(session, random, sizeof random), CKR_DEVICE_REMOVED);
    EXPECT_EQ(f->C_GenerateRandom(session, random, sizeof random), CKR_SESSION_HANDLE_INVALID);
    EXPECT_FALSE(TokenPresent(slot));
    CK_TOKEN_INFO token{};
    EXPECT_EQ(f->C_GetTokenInfo(slot, &token), CKR_TOKEN_NOT_PRESENT);
    ASSERT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr), CKR_OK);
    EXPECT_EQ(event, slot);
    EXPECT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr), CKR_NO_EVENT);

    ASSERT_EQ(Control("insert"), 0);
    AwaitNextLook();
    EXPECT_TRUE(TokenPresent(slot));
    ASSERT_EQ(f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr), CKR_OK);
    EXPECT_EQ(event, slot);
    ASSERT_EQ(f->C_GetTokenInfo(slot, &token), CKR_OK);
    EXPECT_EQ(Field(token.model), "COS 300");

    session = OpenDriver();
    WriteConfiguration("card400.ini");  // the next open finds the other card
    EXPECT_EQ(f->C_GenerateRandom(session, random, sizeof random), CKR_DEVICE_REMOVED);
    ASSERT_EQ(f->C_GetTokenInfo(slot, &token), CKR_OK);
    EXPECT_EQ(Field(token.model), "COS 400");
    CK_SESSION_INFO info{};
    EXPECT_EQ(f->C_GetSessionInfo(session, &info), CKR_SESSION_HANDLE_INVALID);
    EXPECT_EQ(DriverSlot(), slot);
}

// The module holds the card of a logged-in user and does not open the
// reader again; the card's removal still ends the login and the session, and
// the card put back starts logged out.
TEST_F(DriverReaders, RemovalEndsTheLoginOnAHeldCard) {
    const CK_SLOT_ID slot = DriverSlot();
    const CK_SESSION_HANDLE session = OpenDriver();
    ASSERT_EQ(Login(session), CKR_OK);
    ASSERT_EQ(Control("remove"), 0);
    AwaitNextLook();
    CK_SESSION_INFO info{};
    EXPECT_EQ(f->C_GetSessionInfo(session, &info), CKR_DEVICE_REMOVED);
    EXPECT_FALSE(TokenPresent(slot));
    ASSERT_EQ(Control("insert"), 0);
    AwaitNextLook();
    const CK_SESSION_HANDLE fresh = OpenDriver();
    ASSERT_EQ(f->C_GetSessionInfo(fresh, &info), CKR_OK);
    EXPECT_EQ(info.state, CKS_RO_PUBLIC_SESSION);
    CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
    EXPECT_EQ(f->C_SignInit(fresh, &mechanism, 1), CKR_USER_NOT_LOGGED_IN);
    // Logged in again, the card signs: the looks left its login alone.
    ASSERT_EQ(Login(fresh), CKR_OK);
    AwaitNextLook();
    EXPECT_EQ(f->C_GetSessionInfo(fresh, &info), CKR_OK);
    const Bytes data = {'h', 'e', 'l', 'd'};
    CK_RV rv = CKR_OK;
    const Bytes signature = Sign(fresh, CKM_SHA1_RSA_PKCS, data, &rv);
    ASSERT_EQ(rv, CKR_OK);
    EXPECT_TRUE(Verifies(FixtureBytes("card300-sign.der"), data, signature));
}

}  // namespace
}  // namespace pkcs11_test
