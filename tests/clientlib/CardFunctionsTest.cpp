// SPDX-License-Identifier: Apache-2.0
// The card functions of every build on emulated cards: the PC/SC builds
// through the bench's private pcscd, the direct builds through the simulated
// reader drivers. Both kinds see the same line-up: port 1 a 300-family card,
// port 2 a generic card, port 3 a reader without a card.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ClientBuild.h"
#include "EachBuild.h"
#include "FixtureFiles.h"
#include "platform/IniFile.h"
#include "support/FailingAllocator.h"
#include "testbench/BenchEnvironment.h"

namespace clienttest {
namespace {

// Runs the client library's card functions once for every build in kBuilds, against emulated cards
// whose answers are known from fixture files. The suite set-up points the environment at the
// fixtures and puts the cards in place; each test then loads its build afresh and goes through
// Api(), usually as Open, some calls on the handle, Close. Helpers that touch a card choose
// between the bench and the simulated driver by the build's kind, so the test bodies stay the same
// for both. The cards outlive a single test: one that blocks a PIN or swaps a card must put the
// port back itself, while scripted answers are cleared in TearDown.
constexpr char kUserPin[] = "12345678";
constexpr char kOtherPin[] = "87654321";
constexpr char kWrongPin[] = "11111111";
// What a handle variable must hold after a failed open and after a close; Open, Close and OpenCode
// check for it.
constexpr int kNoHandle = -1;
constexpr int kPinWrong = 51030;  // the card layer's code, plus the tries left
// Ample room: the cards' signatures are 128 bytes, and Sign cuts the buffer down to the length the
// library reports.
constexpr int kSignatureCapacity = 512;

struct PortCard {
    int port;
    const char* card;  // the fixture card's name
};
constexpr PortCard kCardPorts[] = {{1, "card300"}, {2, "generic"}};
constexpr int kEmptyPort = 3;
// The direct builds: a port no driver knows; PC/SC builds: no fourth card.
constexpr int kUnknownPort = 4;

std::string DriverConfiguration() {
    // The process ID keeps test processes that run side by side from overwriting each other's
    // file.
    static const std::string path = "/tmp/clientlib-simdriver-" + std::to_string(getpid()) + ".ini";
    return path;
}

// Which card sits behind the simulated driver's ports.
void WriteDriverConfiguration(const std::string& port1Card) {
    // Opening the stream empties the file, so each call replaces the whole line-up, though only
    // port 1 can differ. The stream's destructor writes the file out before the function returns,
    // so an open that follows sees the new card.
    std::ofstream conf(DriverConfiguration());
    conf << "[cpucard]\n"
         << "COM1 = " << Fixture(port1Card + ".ini") << "\n"
         << "COM2 = " << Fixture("generic.ini") << "\n"
         << "COM3 = empty\n";
}

// A control line for the card behind a port of the simulated driver.
bool DriverControl(int port, const std::string& line) {
    // Loaded on the first call and kept for the life of the process. dlopen gives back the copy
    // already in memory if the same file is loaded elsewhere in the process, so a control line
    // reaches the state that copy holds.
    static void* driver =
        dlopen((std::string(VESKA_DRIVER_DIR) + "/libcpucard.so").c_str(), RTLD_NOW);
    using Control = int (*)(const char*, const char*, char*, int);
    auto control = reinterpret_cast<Control>(dlsym(driver, "SimDriver_Control"));
    char reply[1024] = {};
    const std::string reader = "COM" + std::to_string(port);
    // True only if the entry point was found and returned 0; the text of the reply is not looked
    // at.
    return control != nullptr && control(reader.c_str(), line.c_str(), reply, sizeof reply) == 0;
}

testbench::Bench& Bench() { return testbench::BenchEnvironment::Get(); }

// PC/SC: port n is the bench slot n - 1 (slots 2 and 3 stay empty).
int SlotOf(int port) { return port - 1; }

// A failed ASSERT leaves only this helper, not its caller, so a test goes on after a failed insert
// and is marked as failed.
void InsertIntoBench(int port, const std::string& card) {
    std::string error;
    ASSERT_TRUE(Bench().Insert(SlotOf(port), Fixture(card + ".ini"), &error)) << error;
}

class CardFunctions : public testing::TestWithParam<BuildInfo> {
  protected:
    // Runs once per suite, not once per build, and again for each of the derived suites below. The
    // variables are set before SetUp loads the first build, and the last argument 1 replaces
    // whatever the caller's environment held.
    static void SetUpTestSuite() {
        setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
        setenv("VESKA_CLIENT_ROOT", Fixture("root.der").c_str(), 1);
        setenv("VESKA_SIMDRIVER_CONF", DriverConfiguration().c_str(), 1);
        WriteDriverConfiguration("card300");
        for (const PortCard& card : kCardPorts) InsertIntoBench(card.port, card.card);
        // Slots 2 and 3 are ports 3 and 4. A card left there earlier would break the tests that
        // expect no card on them.
        for (int slot : {2, 3}) {
            if (Bench().HasEmulator(slot)) Bench().Eject(slot);
        }
    }
    static void TearDownTestSuite() { std::remove(DriverConfiguration().c_str()); }

    void SetUp() override { Load(); }
    // Unloads the build first, so that loading it runs its start afresh.
    void Load() {
        build_.reset();
        // The assignment alone would construct the new object while the old one still held the
        // library, and the library would then never leave memory.
        build_ = std::make_unique<ClientBuild>(GetParam());
        // Reached from SetUp, a failure here makes GoogleTest skip the test body, which could do
        // nothing useful with a build that did not load.
        ASSERT_EQ(build_->Error(), "") << BuildPath(GetParam());
    }
    // The build goes first, so no library code is still using a card when its script is cleared.
    // Clearing here also covers tests that stopped at a failed ASSERT before their own clear.
    void TearDown() override {
        build_.reset();
        for (const PortCard& card : kCardPorts) Control(card.port, "clear");
    }

    const ClientApi& Api() const { return build_->Api(); }
    bool Pcsc() const { return GetParam().pcsc; }

    // A control line for the emulated card on a port of this build's kind.
    bool Control(int port, const std::string& line) {
        return Pcsc() ? Bench().Control(SlotOf(port), line) : DriverControl(port, line);
    }
    // The card on the port as the fixture made it (PIN tries, PIN).
    void Refresh(int port, const std::string& card) {
        // A new insert gives the PC/SC builds a fresh card; the simulated driver is told to read
        // its card again. The PIN test closes its handle before calling this.
        if (Pcsc()) {
            InsertIntoBench(port, card);
        } else {
            ASSERT_TRUE(DriverControl(port, "reload"));
        }
    }

    // The checks do not stop the test: after a failed open the caller gets whatever the library
    // left in the handle, normally kNoHandle, and its next calls fail as well.
    int Open(int port) {
        int handle = kNoHandle;
        EXPECT_EQ(Api().initEnv(port, &handle), 0) << "port " << port;
        EXPECT_NE(handle, kNoHandle);
        return handle;
    }
    // The handle is taken by value, so the library resets this copy and the caller's variable
    // keeps the old number. The first test relies on that to close the same handle twice.
    void Close(int handle) {
        EXPECT_EQ(Api().clearEnv(&handle), 0);
        EXPECT_EQ(handle, kNoHandle);
    }
    int OpenCode(int port) {
        // A start value that is neither kNoHandle nor a likely handle shows that a failed open
        // really overwrites the variable.
        int handle = 12345;
        const int code = Api().initEnv(port, &handle);
        if (code == 0) {
            // A successful open is undone at once, so asking for the code leaves the port free for
            // the next call.
            Close(handle);
        } else {
            EXPECT_EQ(handle, kNoHandle) << "port " << port;
        }
        return code;
    }

    Bytes SignCertificate(int handle) {
        Bytes cert(4096);
        int length = static_cast<int>(cert.size());
        EXPECT_EQ(Api().getSignCert(handle, cert.data(), &length), 0);
        // A negative length would turn into a huge size when converted, so it is raised to 0
        // first.
        cert.resize(static_cast<std::size_t>(std::max(length, 0)));
        return cert;
    }
    // The fixture keys are RSA with 1024 bits, hence a modulus of 128 bytes, the size that
    // verifyProc and publicKeyEncrypt are given too.
    Bytes ModulusOf(const Bytes& cert) {
        Bytes key(128);
        int length = 128;
        EXPECT_EQ(Api().getUsrPubKey(cert.data(), key.data(), &length), 0);
        return key;
    }
    int Sign(int handle, const Bytes& data, const char* pin, Bytes* signature) {
        signature->assign(kSignatureCapacity, 0);
        int length = kSignatureCapacity;
        const int rc =
            Api().signProc(handle, CPUCARD_ALG_SHA1_RSA_SIGN, data.data(),
                           static_cast<int>(data.size()), signature->data(), &length, pin);
        // A failed signing leaves an empty vector, so leftovers of the 512 zero bytes cannot pass
        // for a signature.
        signature->resize(rc == 0 ? static_cast<std::size_t>(length) : 0);
        return rc;
    }
    int VerifyPin(int handle, const char* pin) {
        return Api().verifyPin(handle, CPUCARD_PIN_USER, pin, static_cast<int>(std::strlen(pin)));
    }

  private:
    // Api() dereferences this, so it may be used only between a successful Load and the reset in
    // TearDown.
    std::unique_ptr<ClientBuild> build_;
};

TEST_P(CardFunctions, OpensEachPortsCardAndReadsItsRecords) {
    for (const PortCard& card : kCardPorts) {
        SCOPED_TRACE(card.card);
        int handle = Open(card.port);

        char certId[512];
        // With no zero byte in the buffer beforehand, the string comparison below holds only if
        // the library writes the terminating NUL itself.
        std::memset(certId, 'x', sizeof certId);
        int length = sizeof certId;
        ASSERT_EQ(Api().getCardInfo(handle, certId, &length), 0);
        const std::string expectedId =
            platform::ReadIniString(Fixture("expected-items.ini"), card.card, "certId", "");
        EXPECT_EQ(std::string(certId), expectedId);
        // The reported length leaves the NUL out.
        EXPECT_EQ(length, static_cast<int>(expectedId.size()));

        EXPECT_EQ(SignCertificate(handle), FixtureBytes(std::string(card.card) + "-sign.der"));

        // Two draws of 10 bytes agree by chance once in 2^80, so equal ones mean the generator is
        // not running.
        unsigned char first[10] = {};
        unsigned char second[10] = {};
        int count = 10;
        ASSERT_EQ(Api().getRanum(handle, first, &count), 0);
        EXPECT_EQ(count, 10);
        ASSERT_EQ(Api().getRanum(handle, second, &count), 0);
        EXPECT_NE(std::memcmp(first, second, 10), 0);

        Close(handle);
        // The number was valid a moment ago; closing it twice must give the handle error, not
        // success.
        EXPECT_EQ(Api().clearEnv(&handle), CPUCARD_E_HANDLE);
        length = sizeof certId;
        EXPECT_EQ(Api().getCardInfo(1, certId, &length), CPUCARD_E_HANDLE);
    }
}

TEST_P(CardFunctions, TwoCardsOpenAtOnceKeepTheirOwnHandles) {
    const int first = Open(kCardPorts[0].port);
    const int second = Open(kCardPorts[1].port);
    EXPECT_NE(first, second);
    EXPECT_EQ(SignCertificate(first), FixtureBytes("card300-sign.der"));
    EXPECT_EQ(SignCertificate(second), FixtureBytes("generic-sign.der"));
    // Closing one card must leave the other's handle and connection working.
    Close(first);
    EXPECT_EQ(SignCertificate(second), FixtureBytes("generic-sign.der"));
    Close(second);
}

TEST_P(CardFunctions, RecordsNeedRoomInTheCallersBuffer) {
    const int handle = Open(1);
    char certId[20];  // the certificate ID has 20 characters: no room for a NUL
    int length = sizeof certId;
    // An exact fit succeeds: 20 characters go into 20 bytes and the NUL is dropped. With 19 the
    // call fails instead of cutting the ID short.
    EXPECT_EQ(Api().getCardInfo(handle, certId, &length), 0);
    EXPECT_EQ(length, 20);
    length = 19;
    EXPECT_EQ(Api().getCardInfo(handle, certId, &length), CPUCARD_E_BUFFER);
    Bytes cert(100);
    length = 100;
    EXPECT_NE(Api().getSignCert(handle, cert.data(), &length), 0);
    unsigned char random[8];
    int count = 0;
    EXPECT_EQ(Api().getRanum(handle, random, &count), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(Api().getRanum(handle, nullptr, &count), CPUCARD_E_ARGUMENT);
    Close(handle);
}

TEST_P(CardFunctions, SignsWithTheCardsKey) {
    for (const PortCard& card : kCardPorts) {
        SCOPED_TRACE(card.card);
        const int handle = Open(card.port);
        const Bytes cert = SignCertificate(handle);
        const Bytes modulus = ModulusOf(cert);
        const PkeyPtr key = LoadPrivateKey(std::string(card.card) + "-key.pem");
        ASSERT_EQ(VerifyPin(handle, kUserPin), 0);
        // An empty message, a single byte, and one that spans several 64-byte SHA-1 blocks (300 =
        // 4 * 64 + 44). For size 0 the data pointer may be null, which must work here, while null
        // with length 16 is refused in the next test.
        for (std::size_t size : {0u, 1u, 300u}) {
            const Bytes data = RandomBytes(size);
            Bytes signature;
            ASSERT_EQ(Sign(handle, data, kUserPin, &signature), 0) << size;
            // PKCS#1 v1.5 is deterministic: OpenSSL with the card's key signs alike.
            EXPECT_EQ(signature, SignSha1(key.get(), data)) << size;
            EXPECT_EQ(Api().verifyProc(handle, CPUCARD_ALG_SHA1_RSA_VERIFY, modulus.data(), 128,
                                       data.data(), static_cast<int>(size), signature.data(), 128),
                      0);

            // signNoHash takes the finished SHA-1 digest. Both ways pad the same 20 bytes with the
            // same key, so the signatures must be identical.
            const Bytes digest = Sha1(data);
            Bytes noHash(kSignatureCapacity);
            int length = kSignatureCapacity;
            ASSERT_EQ(Api().signNoHash(handle, digest.data(), 20, noHash.data(), &length, kUserPin),
                      0);
            noHash.resize(static_cast<std::size_t>(length));
            EXPECT_EQ(noHash, signature);
        }
        Close(handle);
    }
}

// Each call spoils one argument of an otherwise good request, so the code returned can be tied to
// that argument. PINs of 7 and 9 characters sit on either side of the accepted 8, and the empty
// and null ones are refused alike.
TEST_P(CardFunctions, SigningRefusesBadArgumentsBeforeTheCard) {
    const int handle = Open(1);
    const Bytes data = RandomBytes(16);
    Bytes signature(kSignatureCapacity);
    int length = kSignatureCapacity;
    const auto& sign = Api().signProc;
    EXPECT_EQ(sign(handle, 84, data.data(), 16, signature.data(), &length, kUserPin),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(sign(handle, 83, data.data(), 16, signature.data(), &length, "1234567"),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(sign(handle, 83, data.data(), 16, signature.data(), &length, "123456789"),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(sign(handle, 83, data.data(), 16, signature.data(), &length, ""), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(sign(handle, 83, data.data(), 16, signature.data(), &length, nullptr),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(sign(handle, 83, nullptr, 16, signature.data(), &length, kUserPin),
              CPUCARD_E_ARGUMENT);
    // One byte less than the 128-byte signature needs. The full capacity is put back afterwards,
    // so that the next refusals are not due to the buffer.
    length = 127;
    EXPECT_EQ(sign(handle, 83, data.data(), 16, signature.data(), &length, kUserPin),
              CPUCARD_E_BUFFER);
    length = kSignatureCapacity;
    // 16 bytes cannot be a SHA-1 digest, which has 20.
    EXPECT_EQ(Api().signNoHash(handle, data.data(), 16, signature.data(), &length, kUserPin),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(sign(handle + 100, 83, data.data(), 16, signature.data(), &length, kUserPin),
              CPUCARD_E_HANDLE);
    Close(handle);
}

TEST_P(CardFunctions, OpensWhatWasEncryptedForItsKey) {
    for (const PortCard& card : kCardPorts) {
        SCOPED_TRACE(card.card);
        const int handle = Open(card.port);
        // The key pair of the encryption certificate is used here, not the signing one, and no PIN
        // is verified before decrypting.
        const Bytes modulus = ModulusOf(FixtureBytes(std::string(card.card) + "-enc.der"));
        const Bytes sessionKey = RandomBytes(16);
        Bytes block(128);
        int length = 128;
        ASSERT_EQ(Api().publicKeyEncrypt(handle, modulus.data(), 128, sessionKey.data(), 16,
                                         block.data(), &length),
                  0);
        Bytes opened(128);
        // The length is capacity on the way in and result size on the way out, so it is set again
        // before each use. Decrypting removes the padding and reports 16, the size of the session
        // key.
        length = 128;
        ASSERT_EQ(Api().privateKeyDecrypt(handle, block.data(), 128, opened.data(), &length), 0);
        opened.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(opened, sessionKey);
        EXPECT_EQ(Api().privateKeyDecrypt(handle, block.data(), 127, opened.data(), &length),
                  CPUCARD_E_ARGUMENT);
        Close(handle);
    }
}

// Follows the try counter through a whole life. The first wrong PIN answers 51030 + 2 = 51032, so
// a fresh card allows three tries, and a correct PIN restores all three.
TEST_P(CardFunctions, PinIsVerifiedChangedAndBlocked) {
    for (const PortCard& card : kCardPorts) {
        SCOPED_TRACE(card.card);
        const int handle = Open(card.port);
        EXPECT_EQ(VerifyPin(handle, kWrongPin), kPinWrong + 2);
        EXPECT_EQ(VerifyPin(handle, kUserPin), 0);
        EXPECT_EQ(Api().verifyPin(handle, 2, kUserPin, 8), CPUCARD_E_ARGUMENT);

        // The first PIN is the one in force, the second the new one.
        ASSERT_EQ(Api().changePin(handle, kUserPin, kOtherPin), 0);
        EXPECT_EQ(VerifyPin(handle, kOtherPin), 0);
        // The old PIN now costs a try. Changing back and verifying correctly refills the counter,
        // which is why the next wrong PIN below leaves two again.
        EXPECT_NE(VerifyPin(handle, kUserPin), 0);
        ASSERT_EQ(Api().changePin(handle, kOtherPin, kUserPin), 0);
        EXPECT_EQ(VerifyPin(handle, kUserPin), 0);
        EXPECT_EQ(Api().changePin(handle, kUserPin, "1234567"), CPUCARD_E_ARGUMENT);
        EXPECT_EQ(Api().changePin(handle, nullptr, kUserPin), CPUCARD_E_ARGUMENT);

        // Three wrong tries in a row: 51032, 51031, then locked. From there even the right PIN is
        // answered as locked, and signing with it fails.
        EXPECT_EQ(VerifyPin(handle, kWrongPin), kPinWrong + 2);
        EXPECT_EQ(VerifyPin(handle, kWrongPin), kPinWrong + 1);
        EXPECT_EQ(VerifyPin(handle, kWrongPin), CPUCARD_PIN_LOCKED);
        EXPECT_EQ(VerifyPin(handle, kUserPin), CPUCARD_PIN_LOCKED);
        Bytes signature;
        EXPECT_NE(Sign(handle, RandomBytes(8), kUserPin, &signature), 0);
        Close(handle);
        // The card is blocked now and would fail every later test that signs, so it is put back as
        // new.
        Refresh(card.port, card.card);
    }
}

TEST_P(CardFunctions, OpenCodesNameTheCause) {
    EXPECT_EQ(OpenCode(kEmptyPort), CPUCARD_OPEN_NO_CARD);
    // Port 4 is a valid number for both kinds. For PC/SC it is an empty slot, so the card is
    // missing; the driver's configuration has no COM4, so the port itself fails.
    EXPECT_EQ(OpenCode(kUnknownPort), Pcsc() ? CPUCARD_OPEN_NO_CARD : CPUCARD_OPEN_PORT_FAILED);
    for (int port : {0, -1, 5, 100}) EXPECT_EQ(OpenCode(port), CPUCARD_OPEN_PORT_INVALID) << port;
    // A null handle pointer is answered with the invalid port code although port 1 is fine.
    EXPECT_EQ(Api().initEnv(1, nullptr), CPUCARD_OPEN_PORT_INVALID);

    // The card refuses the built-in PIN: "no card" for 6200, "other" otherwise.
    const struct {
        const char* answer;
        int code;
    } refusals[] = {{"6200", CPUCARD_OPEN_NO_CARD}, {"6300", CPUCARD_OPEN_RESET}};
    for (const auto& refusal : refusals) {
        // The script makes the card give this status to the command that starts with 0020008A,
        // until it is cleared.
        ASSERT_TRUE(Control(1, std::string("script 0020008A ") + refusal.answer));
        EXPECT_EQ(OpenCode(1), refusal.code) << refusal.answer;
        ASSERT_TRUE(Control(1, "clear"));
    }
    // The refused opens must not have kept the port, and without a script the same card opens
    // again.
    EXPECT_EQ(OpenCode(1), 0);
}

// PC/SC readers are connected exclusively.
class PcscCardFunctions : public CardFunctions {};

TEST_P(PcscCardFunctions, PortHeldByAnotherConnectionFails) {
    const int handle = Open(1);
    // The second open comes from the same process and the same build, and still must fail while
    // the first handle holds the reader.
    EXPECT_EQ(OpenCode(1), CPUCARD_OPEN_PORT_FAILED);
    Close(handle);
}

// Only the direct builds load reader drivers.
class DirectCardFunctions : public CardFunctions {};

TEST_P(DirectCardFunctions, MissingDriverLibraryIsALibraryFailure) {
    setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
    EXPECT_EQ(OpenCode(1), CPUCARD_OPEN_LIBRARY);
    // The build is not loaded again, so the directory has to be looked up at each open and the
    // earlier failure must not stick. Later tests also need the value back, as the environment
    // belongs to the whole process.
    setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
    EXPECT_EQ(OpenCode(1), 0);
}

// Only the builds 1 identify cards.
class Build1CardFunctions : public CardFunctions {};

TEST_P(Build1CardFunctions, IdentifiesThe300FamilyAndLeavesThePortFree) {
    const struct {
        const char* card;
        int result;
    } cases[] = {{"card300", CPUCARD_IDENTIFY_BUILD1},
                 {"card400", CPUCARD_IDENTIFY_BUILD1},
                 {"card600-950", CPUCARD_IDENTIFY_BUILD1},
                 {"card600-900", CPUCARD_IDENTIFY_BUILD1},
                 {"generic", CPUCARD_IDENTIFY_BASE}};
    // Only the card on port 1 changes: by an insert for PC/SC, by a rewritten configuration for
    // the direct builds, which the next access to the port must pick up.
    for (const auto& c : cases) {
        if (Pcsc()) {
            InsertIntoBench(1, c.card);
        } else {
            WriteDriverConfiguration(c.card);
        }
        EXPECT_EQ(Api().identifyCard(1), c.result) << c.card;
        // Nothing stays open: the card opens at once.
        Close(Open(1));
    }
    // The suite set-up is not repeated between tests, so the usual card has to return to port 1
    // here.
    if (Pcsc()) {
        InsertIntoBench(1, "card300");
    } else {
        WriteDriverConfiguration("card300");
    }
    EXPECT_EQ(Api().identifyCard(2), CPUCARD_IDENTIFY_BASE);
    EXPECT_EQ(Api().identifyCard(kEmptyPort), CPUCARD_OPEN_NO_CARD);
    // Port 0 too: the secure module takes an identification of ports 0 and
    // 1 that answers 100 or 200 as a card to bind.
    for (int port : {0, -1, 5}) {
        EXPECT_EQ(Api().identifyCard(port), CPUCARD_OPEN_PORT_INVALID) << port;
    }
}

TEST_P(CardFunctions, UnloadingWithACardOpenLeavesThePortUsable) {
    // The handle is dropped on purpose. Unloading has to release the reader, or the open after
    // Load would find the port still held.
    Open(1);
    Load();
    Close(Open(1));
}

TEST_P(CardFunctions, AllocationFailuresAreReportedNotThrown) {
    // The certificate is read and the card closed before any allocation is made to fail, so
    // GetCertInfo works on good bytes.
    const Bytes cert = [&] {
        const int handle = Open(1);
        Bytes signCert = SignCertificate(handle);
        Close(handle);
        return signCert;
    }();
    int handle = kNoHandle;
    Bytes buffer(4096);
    int length = 0;
    char value[512];
    int aux = 0;
    const test_support::FailingCall calls[] = {
        {"CpuCard_InitEnv",
         [&] {
             // Opens and closes in one step, so a run that succeeds leaves no handle behind. This
             // is why this call needs no preparation or clean-up below, unlike the other two.
             const int rc = Api().initEnv(1, &handle);
             return rc != 0 ? rc : Api().clearEnv(&handle);
         }},
        {"CpuCard_GetSignCert",
         [&] {
             // Set inside the lambda because the call overwrites it; a repeated run would
             // otherwise start with the previous result as its capacity.
             length = static_cast<int>(buffer.size());
             return Api().getSignCert(handle, buffer.data(), &length);
         }},
        {"GetCertInfo",
         [&] {
             length = sizeof value;
             return Api().getCertInfo(static_cast<int>(cert.size()), cert.data(),
                                      CPUCARD_ITEM_HOLDER_NAME, &aux, &length, value);
         }},
    };
    const auto open = [&] { handle = Open(1); };
    const auto close = [&] {
        // Does nothing without an open handle, so it may follow a failed open or run twice.
        if (handle != kNoHandle) Api().clearEnv(&handle);
        handle = kNoHandle;
    };
    test_support::ExpectEveryAllocationFailureReported(
        calls[0], [] {}, [] {});
    for (const auto& call : {calls[1], calls[2]}) {
        test_support::ExpectEveryAllocationFailureReported(call, open, close);
    }
}

// Keeps the order of kBuilds. The condition is a plain function pointer, so the lambdas passed to
// it cannot capture anything.
std::vector<BuildInfo> BuildsWhere(bool (*condition)(const BuildInfo&)) {
    std::vector<BuildInfo> builds;
    for (const BuildInfo& build : kBuilds) {
        if (condition(build)) builds.push_back(build);
    }
    return builds;
}

INSTANTIATE_TEST_SUITE_P(Builds, CardFunctions, testing::ValuesIn(kBuilds), BuildParamName);
INSTANTIATE_TEST_SUITE_P(Builds, PcscCardFunctions,
                         testing::ValuesIn(BuildsWhere([](const BuildInfo& b) { return b.pcsc; })),
                         BuildParamName);
INSTANTIATE_TEST_SUITE_P(Builds, DirectCardFunctions,
                         testing::ValuesIn(BuildsWhere([](const BuildInfo& b) { return !b.pcsc; })),
                         BuildParamName);
INSTANTIATE_TEST_SUITE_P(
    Builds, Build1CardFunctions,
    testing::ValuesIn(BuildsWhere([](const BuildInfo& b) { return b.suffixed; })), BuildParamName);

}  // namespace
}  // namespace clienttest
