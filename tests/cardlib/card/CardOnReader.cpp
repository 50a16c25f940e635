// SPDX-License-Identifier: Apache-2.0
#include "CardOnReader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "card/AtrInfo.h"
#include "card/CardFactory.h"
#include "common/ErrorCodes.h"
#include "platform/IniFile.h"
#include "readers/Reader.h"
#include "testbench/BenchEnvironment.h"

namespace cardtest {
namespace {

// A driver spot has a reader name and slot -1; a PC/SC spot has no name and a bench slot of its
// own. OneSpotPerClass picks entries 0, 1, 2 and 4, so a change of the order must be followed
// there.
const Spot kSpots[] = {
    {"Driver300", Route::kDriver, VK_READER_HBX, "HBX1", -1, "card300", Family::k300},
    {"Driver400", Route::kDriver, VK_READER_WQL, "WQL1", -1, "card400", Family::k400},
    {"Driver600Mark950", Route::kDriver, VK_READER_KM410, "KM4101", -1, "card600-950",
     Family::k600},
    {"Driver600Mark900", Route::kDriver, VK_READER_KM410W, "KM410W1", -1, "card600-900",
     Family::k600},
    {"DriverGeneric", Route::kDriver, VK_READER_VIRTCARD, "VIRTCARD1", -1, "generic",
     Family::kGeneric},
    {"Pcsc300", Route::kPcsc, VK_READER_PCSC, nullptr, 0, "card300", Family::k300},
    {"PcscGeneric", Route::kPcsc, VK_READER_PCSC, nullptr, 1, "generic", Family::kGeneric},
    {"Token950", Route::kPcsc, VK_READER_TOKEN_MARKED, nullptr, 2, "card600-950", Family::k600},
    {"Token900", Route::kPcsc, VK_READER_TOKEN, nullptr, 3, "card600-900", Family::k600},
};

// The simulated drivers' reader table: reader name -> card profile. Written
// afresh whenever a reader gets another card.
class DriverTable {
  public:
    // The process id in the file name keeps test programs that run side by side from overwriting
    // each other's table. Each driver reader starts with its fixture card.
    DriverTable() : path_("/tmp/veska-card-tests-" + std::to_string(getpid()) + ".ini") {
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
        setenv("VESKA_SIMDRIVER_CONF", path_.c_str(), 1);
        UseFixtureSettings();
        for (const Spot& spot : kSpots) {
            if (spot.route == Route::kDriver) {
                readers_[spot.driverReader] = FixturePath(std::string(spot.fixture) + ".ini");
            }
        }
        Write();
    }
    ~DriverTable() { std::remove(path_.c_str()); }

    // Only rewrites the table; PutCard then sends "reload" to the reader.
    void Place(const std::string& reader, const std::string& profile) {
        readers_[reader] = profile;
        Write();
    }

  private:
    void Write() const {
        std::ofstream table(path_);
        table << "[VeskaReader]\n";
        for (const auto& [reader, profile] : readers_) table << reader << " = " << profile << "\n";
    }

    std::string path_;
    std::map<std::string, std::string> readers_;
};

// Built on the first call, so an initializer in another source file that gets here earlier still
// finds a complete table.
DriverTable& Drivers() {
    static DriverTable table;
    return table;
}
// Set up before main, so that no reader is opened without it.
[[maybe_unused]] DriverTable& kDriverTable = Drivers();

// The library is loaded once and stays loaded for the life of the process. The reply is filled in
// even when the command fails, so an assertion can print it.
bool DriverControl(const std::string& reader, const std::string& line, std::string* reply) {
    static void* const driver =
        dlopen((std::string(VESKA_DRIVER_DIR) + "/libVeskaReader.so").c_str(), RTLD_NOW);
    if (driver == nullptr) {
        if (reply != nullptr) *reply = "driver not loadable";
        return false;
    }
    using Control = int (*)(const char*, const char*, char*, int);
    static const auto control = reinterpret_cast<Control>(dlsym(driver, "SimDriver_Control"));
    // Starts as all zero bytes, so the reply is an empty string if the driver writes nothing.
    std::vector<char> text(1 << 20);
    const int rc =
        control(reader.c_str(), line.c_str(), text.data(), static_cast<int>(text.size()));
    if (reply != nullptr) *reply = text.data();
    return rc == 0;
}

// What sits in each spot's reader and whether a test changed it.
struct Placement {
    std::string profile;
    bool used = false;
};
// GoogleTest makes a new fixture object for each test, so what sits in the readers is remembered
// outside of it.
std::map<std::string, Placement>& Placements() {
    static std::map<std::string, Placement> placements;
    return placements;
}

// The key names the physical place, such as "HBX1" or "slot2", not the test spot.
std::string SpotKey(const Spot& spot) {
    return spot.route == Route::kDriver ? spot.driverReader
                                        : "slot" + std::to_string(spot.benchSlot);
}

testbench::Bench& Bench() { return testbench::BenchEnvironment::Get(); }

}  // namespace

std::vector<Spot> AllSpots() { return std::vector<Spot>(std::begin(kSpots), std::end(kSpots)); }

std::vector<Spot> OneSpotPerClass() { return {kSpots[0], kSpots[1], kSpots[2], kSpots[4]}; }

// A card is kept from one test to the next and replaced only when another profile is in the
// reader, a test marked it used, or the bench has no emulator in the slot. The settings come first
// because Open reads them.
void CardOnReader::SetUp() {
    UseFixtureSettings();
    const std::string fixture = FixturePath(std::string(spot().fixture) + ".ini");
    // A spot not seen before gets an empty entry here, whose profile differs from the fixture, so
    // its first test puts a card in.
    const Placement& placement = Placements()[SpotKey(spot())];
    const bool emulatorGone =
        spot().route == Route::kPcsc && !Bench().HasEmulator(spot().benchSlot);
    if (placement.profile != fixture || placement.used || emulatorGone) {
        // An ASSERT inside a helper leaves only that helper; this wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(PutCard(fixture));
    }
    ASSERT_TRUE(Control("clear"));
    ASSERT_NO_FATAL_FAILURE(Open());
}

// Also runs after a failed SetUp or a skipped test, so it must cope with a reader that was never
// opened; Close does.
void CardOnReader::TearDown() {
    Close();
    Control("clear");
    UseFixtureSettings();
}

void CardOnReader::PutCard(const std::string& profilePath) {
    if (spot().route == Route::kDriver) {
        Drivers().Place(spot().driverReader, profilePath);
        std::string reply;
        ASSERT_TRUE(DriverControl(spot().driverReader, "reload", &reply)) << reply;
    } else {
        std::string error;
        ASSERT_TRUE(Bench().Insert(spot().benchSlot, profilePath, &error)) << error;
    }
    // Reached only if the card went in, since a failed ASSERT above returns.
    Placements()[SpotKey(spot())] = Placement{profilePath, false};
}

// The recorded profile now differs from the fixture, which is what makes the next SetUp swap the
// card back.
void CardOnReader::UseProfile(const std::string& profilePath) {
    Close();
    ASSERT_NO_FATAL_FAILURE(PutCard(profilePath));
    ASSERT_NO_FATAL_FAILURE(Open());
}

// Best called before the operation that changes the card, so the mark is there even if the test
// stops halfway.
void CardOnReader::MarkCardUsed() { Placements()[SpotKey(spot())].used = true; }

// The reader handle and the card object stay open, so a test can see how operations behave on a
// card that has gone.
void CardOnReader::RemoveCard() {
    MarkCardUsed();
    if (spot().route == Route::kDriver) {
        ASSERT_TRUE(Control("remove"));
    } else {
        std::string error;
        ASSERT_TRUE(Bench().Remove(spot().benchSlot, &error)) << error;
    }
}

void CardOnReader::Reopen(bool checkCard) {
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(checkCard));
}

// Driver readers and tokens are opened as the first of their type. For plain PC/SC the position is
// found by comparing names, since it need not equal the bench slot; 0 means not found and fails in
// Open.
int CardOnReader::ReaderIndex() {
    if (spot().readerType != VK_READER_PCSC) return 1;
    // The n-th PC/SC reader that holds a card.
    for (int index = 1; index <= testbench::Bench::kSlots; ++index) {
        char name[vk::Reader::kNameCapacity] = {};
        if (manager.BuildName(VK_READER_PCSC, index, name) == vk::err::kOk &&
            name == Bench().ReaderName(spot().benchSlot)) {
            return index;
        }
    }
    return 0;
}

// Follows the chain from reader to ATR to card type to card object. The settings are read once
// here, so a changed settings file counts only after Reopen.
void CardOnReader::Open(bool checkCard) {
    const int index = ReaderIndex();
    ASSERT_NE(index, 0) << "no PC/SC reader with the card of slot " << spot().benchSlot;
    ASSERT_EQ(manager.Open(spot().readerType, index, &handle_), vk::err::kOk);
    std::uint8_t atr[vk::Reader::kAtrCapacity];
    unsigned atrLength = 0;
    std::uint32_t protocol = 0;
    ASSERT_EQ(manager.GetAtr(handle_, atr, &atrLength, &protocol), vk::err::kOk);
    vk::AtrInfo info;
    ASSERT_EQ(info.Parse(atr, atrLength), vk::err::kOk);
    card_ = vk::CreateCardObject(info.GetCardType(), manager, handle_, atr, atrLength,
                                 vk::CardSettings::Read());
    ASSERT_NE(card_, nullptr);
    if (checkCard) {
        ASSERT_EQ(card_->CheckCard(), vk::err::kOk);
    }
    // Drops the commands sent while opening, so History in a test starts with the test's own.
    ClearHistory();
}

// The card object was built on the manager and this handle, so it goes first. Handle 0 means
// closed, which makes a second call harmless.
void CardOnReader::Close() {
    card_.reset();
    if (handle_ != 0) manager.Close(handle_);
    handle_ = 0;
}

bool CardOnReader::Control(const std::string& line, std::string* reply) {
    if (spot().route == Route::kDriver) return DriverControl(spot().driverReader, line, reply);
    return Bench().Control(spot().benchSlot, line, reply);
}

// With times 0 the count is left off the line. Example: "script 0084000008 11223344556677889000 1"
// answers one challenge.
void CardOnReader::Script(const std::string& prefix, const std::string& answer, int times) {
    std::string line = "script " + prefix + " " + answer;
    if (times > 0) line += " " + std::to_string(times);
    std::string reply;
    ASSERT_TRUE(Control(line, &reply)) << line << ": " << reply;
}

// The reply is split at white space, one command in hex per item. EXPECT is used because ASSERT
// cannot stand in a function that returns a value.
std::vector<std::string> CardOnReader::History() {
    std::string reply;
    EXPECT_TRUE(Control("history", &reply)) << reply;
    std::istringstream items(reply);
    std::vector<std::string> commands;
    for (std::string command; items >> command;) commands.push_back(command);
    return commands;
}

void CardOnReader::ClearHistory() { EXPECT_TRUE(Control("history-clear")); }

// Reads the fixture's profile, even while UseProfile has another card in the reader.
std::string CardOnReader::ProfileValue(const std::string& section, const std::string& key) const {
    return platform::ReadIniString(FixtureFile(".ini"), section, key, "");
}

// The header's last byte is the length 8, followed by the PIN's characters: "90815090" becomes
// 3930383135303930.
std::string CardOnReader::BuiltInPinVerify() const {
    const std::string header = Is300Family(spot().family) ? "0020008A08" : "0020000408";
    return header + ToHex(FromText("90815090"));
}

}  // namespace cardtest
