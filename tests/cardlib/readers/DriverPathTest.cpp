// SPDX-License-Identifier: Apache-2.0
// The driver path: readers reached through the simulated driver libraries,
// which serve emulated cards in process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Profiles.h"
#include "common/ErrorCodes.h"
#include "platform/CallingConvention.h"
#include "platform/DynamicLibrary.h"
#include "platform/Pcsc.h"
#include "readers/DriverReader.h"
#include "readers/ReaderManager.h"

namespace {

namespace err = vk::err;

// Which card sits behind which reader name of each driver library.
std::string WriteDriverConfiguration() {
    const std::string path = "/tmp/veska-reader-tests-" + std::to_string(getpid()) + ".ini";
    std::ofstream conf(path);
    conf << "[VeskaReader]\n"
         << "COM1 = empty\n"
         << "HBX1 = " << test::Profile("card400.ini") << "\n"
         << "WQL1 = " << test::Profile("card300.ini") << "\n"
         << "RB201 = " << test::Profile("generic.ini") << "\n"
         << "KM4100 = " << test::Profile("card300.ini") << "\n"
         << "KM4101 = " << test::Profile("card300.ini") << "\n"
         << "KM4104 = " << test::Profile("card400.ini") << "\n"
         << "KM410W1 = " << test::Profile("card600-mark900.ini") << "\n"
         << "NETKEY1 = " << test::Profile("card600-mark950.ini") << "\n"
         << "VIRTCARD1 = " << test::Profile("generic.ini") << "\n"
         << "[cpucard]\n"
         << "COM1 = " << test::Profile("card300.ini") << "\n"
         << "COM2 = " << test::Profile("card400.ini") << "\n"
         << "[usbcrw]\n"
         << "COM1 = " << test::Profile("card400.ini") << "\n";
    return path;
}

struct DriverEnvironment {
    DriverEnvironment() : configuration(WriteDriverConfiguration()) {
        setenv("VESKA_SIMDRIVER_CONF", configuration.c_str(), 1);
        UseDrivers(VESKA_DRIVER_DIR);
    }
    ~DriverEnvironment() { std::remove(configuration.c_str()); }
    static void UseDrivers(const std::string& directory) {
        setenv("VESKA_SYSTEM_DIR", directory.c_str(), 1);
    }
    std::string configuration;
};
const DriverEnvironment driverEnvironment;

// Sends a control line to the card behind a reader of a loaded driver.
std::string DriverControl(const std::string& directory, const std::string& library,
                          const std::string& readerName, const std::string& line) {
    const std::string path = directory + "/" + platform::SharedLibraryFileName(library);
    const platform::DynamicLibrary driver = platform::DynamicLibrary::LoadFile(path);
    if (!driver.IsLoaded()) return "<driver not loaded>";
    using Control = int(VESKA_WINAPI*)(const char*, const char*, char*, int);
    const auto control = driver.Find<Control>("SimDriver_Control");
    char reply[4096] = {};
    const int rc =
        control != nullptr ? control(readerName.c_str(), line.c_str(), reply, sizeof reply) : -1;
    return rc == 0 ? std::string(reply) : "<control failed>";
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

class DriverPath : public ::testing::Test {
  protected:
    void SetUp() override { DriverEnvironment::UseDrivers(VESKA_DRIVER_DIR); }
    void TearDown() override { DriverEnvironment::UseDrivers(VESKA_DRIVER_DIR); }

    vk::ScardContextHolder readerContext{platform::SystemPcsc()};
    vk::ReaderList openReaders;
    vk::ScardContextHolder enumerationContext{platform::SystemPcsc()};
    vk::ReaderManager manager{readerContext, openReaders, enumerationContext};
};

TEST_F(DriverPath, NamesFollowTheReaderType) {
    struct {
        int type;
        int index;
        const char* name;
    } cases[] = {{VK_READER_SERIAL, 0, "COM1"},    {VK_READER_SERIAL_VESKA, 2, "COM2"},
                 {VK_READER_USB, 0, "COM1"},       {VK_READER_HBX, 1, "HBX1"},
                 {VK_READER_WQL, 1, "WQL1"},       {VK_READER_RB20, 1, "RB201"},
                 {VK_READER_KM410, 0, "KM4100"},   {VK_READER_KM410W, 3, "KM410W3"},
                 {VK_READER_NETKEY, 1, "NETKEY1"}, {VK_READER_VIRTCARD, 1, "VIRTCARD1"}};
    for (const auto& c : cases) {
        char name[vk::Reader::kNameCapacity] = {};
        EXPECT_EQ(manager.BuildName(c.type, c.index, name), err::kOk);
        EXPECT_STREQ(name, c.name);
    }
    char name[vk::Reader::kNameCapacity];
    EXPECT_EQ(manager.BuildName(700, 1, name), err::kUnknownReaderType);
    EXPECT_EQ(manager.BuildName(VK_READER_KM410, 1, nullptr), err::kSelectBadArgument);
}

TEST_F(DriverPath, OpensEveryDriverReaderType) {
    struct {
        int type;
        int index;
        int atrLastByte;
    } cases[] = {{VK_READER_HBX, 1, 0x04},    {VK_READER_WQL, 1, 0x30},
                 {VK_READER_RB20, 1, -1},     {VK_READER_KM410, 1, 0x30},
                 {VK_READER_KM410W, 1, 0x05}, {VK_READER_NETKEY, 1, 0x05},
                 {VK_READER_VIRTCARD, 1, -1}, {VK_READER_USB, 1, 0x04}};
    for (const auto& c : cases) {
        std::int32_t handle = 0;
        ASSERT_EQ(manager.Open(c.type, c.index, &handle), err::kOk) << c.type;
        EXPECT_NE(handle, 0);
        std::uint8_t atr[vk::Reader::kAtrCapacity];
        unsigned atrLength = 0;
        std::uint32_t protocol = 99;
        ASSERT_EQ(manager.GetAtr(handle, atr, &atrLength, &protocol), err::kOk);
        EXPECT_EQ(protocol, 0u);
        if (c.atrLastByte >= 0) {
            EXPECT_EQ(atr[atrLength - 1], c.atrLastByte) << c.type;
        }
        int readerType = 0;
        EXPECT_EQ(manager.GetReaderType(handle, &readerType), err::kOk);
        EXPECT_EQ(readerType, c.type);
        EXPECT_EQ(manager.Close(handle), err::kOk) << c.type;
        EXPECT_EQ(manager.Close(handle), err::kUnknownReader);
    }
}

TEST_F(DriverPath, SerialPortTriesTheMakersDriverFirst) {
    // COM1 of the maker's driver has no card: that answer stands.
    std::int32_t handle = 0;
    EXPECT_EQ(manager.Open(VK_READER_SERIAL, 1, &handle), err::kNoCard);
    EXPECT_EQ(openReaders.Size(), 0u);
    // COM2 is unknown to the maker's driver, so the generic one serves it.
    ASSERT_EQ(manager.Open(VK_READER_SERIAL, 2, &handle), err::kOk);
    int readerType = 0;
    EXPECT_EQ(manager.GetReaderType(handle, &readerType), err::kOk);
    EXPECT_EQ(readerType, 100);
    EXPECT_EQ(manager.Close(handle), err::kOk);
}

TEST_F(DriverPath, ShortCommandsGetLeZero) {
    std::int32_t handle = 0;
    ASSERT_EQ(manager.Open(VK_READER_KM410, 1, &handle), err::kOk);
    DriverControl(VESKA_DRIVER_DIR, "VeskaReader.dll", "KM4101", "history-clear");
    const std::uint8_t getChallenge[4] = {0x00, 0x84, 0x00, 0x00};
    std::uint8_t response[255];
    unsigned length = sizeof response;
    EXPECT_EQ(manager.Exchange(handle, getChallenge, 4, response, &length), 0x9000);
    EXPECT_EQ(Words(DriverControl(VESKA_DRIVER_DIR, "VeskaReader.dll", "KM4101", "history")),
              std::vector<std::string>{"0084000000"});
    EXPECT_EQ(manager.Close(handle), err::kOk);
}

TEST_F(DriverPath, IndexZeroOfANamedTypeIsPrintedAsIs) {
    std::int32_t handle = 0;
    ASSERT_EQ(manager.Open(VK_READER_KM410, 0, &handle), err::kOk);
    EXPECT_STREQ(openReaders.Find(handle)->Name(), "KM4100");
    EXPECT_EQ(manager.Close(handle), err::kOk);
}

TEST_F(DriverPath, ReaderStateComesFromTheDriver) {
    int state = 0;
    EXPECT_EQ(manager.GetReaderState(VK_READER_KM410, 1, &state), err::kOk);
    EXPECT_EQ(state, VK_READER_STATE_PRESENT);
    EXPECT_EQ(manager.GetReaderState(VK_READER_KM410, 7, &state), err::kOk);
    EXPECT_EQ(state, VK_READER_STATE_ABSENT);
}

struct BrokenCase {
    const char* variant;  // folder under the broken-driver directory; "" = no driver at all
    int openResult;
    int readerState;
};

TEST_F(DriverPath, MissingOrBrokenDrivers) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows reuses a loaded DLL of the same base name for a bare-name load, "
                    "and the simulated drivers stay loaded: the broken variants cannot be "
                    "swapped in within one process";
#endif
    const BrokenCase cases[] = {
        {"absent", err::kDllNotLoaded, VK_READER_STATE_UNKNOWN},
        {"no-status", err::kOk, VK_READER_STATE_UNKNOWN},
        {"no-tsi", err::kDllNotLoaded, VK_READER_STATE_PRESENT},
        {"open-fails", err::kVeskaOpen, VK_READER_STATE_PRESENT},
        {"no-card", err::kNoCard, VK_READER_STATE_PRESENT},
    };
    for (const BrokenCase& c : cases) {
        DriverEnvironment::UseDrivers(std::string(VESKA_BROKEN_DRIVER_DIR) + "/" + c.variant);
        std::int32_t handle = 0;
        EXPECT_EQ(manager.Open(VK_READER_KM410, 1, &handle), c.openResult) << c.variant;
        if (c.openResult == err::kOk) {
            const std::uint8_t getChallenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
            std::uint8_t response[255];
            unsigned length = sizeof response;
            EXPECT_EQ(manager.Exchange(handle, getChallenge, 5, response, &length), 0x9000);
            EXPECT_EQ(manager.Close(handle), err::kOk) << c.variant;
        }
        EXPECT_EQ(openReaders.Size(), 0u) << c.variant;
        int state = 0;
        EXPECT_EQ(manager.GetReaderState(VK_READER_KM410, 1, &state), err::kOk) << c.variant;
        EXPECT_EQ(state, c.readerState) << c.variant;
    }
}

TEST_F(DriverPath, FailedOpensCloseThePortAgain) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows reuses a loaded DLL of the same base name for a bare-name load, "
                    "and the simulated drivers stay loaded: the broken variants cannot be "
                    "swapped in within one process";
#endif
    DriverEnvironment::UseDrivers(std::string(VESKA_BROKEN_DRIVER_DIR) + "/no-card");
    vk::DriverReader reader(VK_READER_KM410);
    EXPECT_EQ(reader.Open("KM4101"), err::kNoCard);
    EXPECT_FALSE(reader.HoldsLock());
    vk::DriverReader unknownType(VK_READER_PCSC);
    EXPECT_EQ(unknownType.Load(VK_READER_PCSC), err::kDllNotLoaded);
}

}  // namespace
