// SPDX-License-Identifier: Apache-2.0
// The simulated reader driver libraries, loaded the way the card access
// library loads them: dlopen and dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/HexText.h"
#include "simdriver/SimDriverApi.h"
#include "support/ElfSymbols.h"

namespace {

namespace fs = std::filesystem;

const std::string kProfiles = VESKA_TEST_PROFILE_DIR;
const std::string kCard300Atr = "3B7E1100008680000310000001434F53312E30";
const std::string kGenericAtr = "3B690000564B47001000000005";
const std::string kMark950Atr = "3B7E1100008680000610000003475004000905";

// Compared as a whole vector with the symbols read from each library, so the names must stay in
// sorted order. A new driver function has to be added here at its place.
const std::vector<std::string> kAllExports = {"CT_close",         "CT_open",   "CT_reset",
                                              "GetReaderStatus",  "ICC_reset", "ICC_tsi_api",
                                              "SimDriver_Control"};

std::string DriverPath(const std::string& name) {
    return std::string(VESKA_TEST_SIMDRIVER_DIR) + "/lib" + name + ".so";
}

// A broken build keeps the library's file name and differs only in the folder, which is the
// variant's name.
std::string BrokenDriverPath(const std::string& variant, const std::string& name) {
    return std::string(VESKA_TEST_SIMDRIVER_BROKEN_DIR) + "/" + variant + "/lib" + name + ".so";
}

// The null test must come first, as a string_view cannot be made from a null pointer. A null name
// equals nothing, which suits rows where no export is missing.
bool Names(const char* name, const char* expected) {
    return name != nullptr && std::string_view(name) == expected;
}

// One dlopen of a driver library with its entry points (null where missing).
class Driver {
  public:
    // RTLD_NOW resolves the functions a library needs at load time, so a missing dependency fails
    // here and not in a later call. RTLD_LOCAL keeps the exports out of the global scope, which
    // matters because the libraries all export the same names. If loading fails, every entry point
    // stays null and Loaded() is false.
    explicit Driver(const std::string& path)
        : library_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (library_ == nullptr) return;
        open = Find<CT_open_fn>("CT_open");
        close = Find<CT_close_fn>("CT_close");
        resetReader = Find<CT_reset_fn>("CT_reset");
        resetCard = Find<ICC_reset_fn>("ICC_reset");
        transmit = Find<ICC_tsi_api_fn>("ICC_tsi_api");
        status = Find<GetReaderStatus_fn>("GetReaderStatus");
        control = Find<SimDriver_Control_fn>("SimDriver_Control");
    }
    // A copy would hold the same handle, and both destructors would close it.
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    ~Driver() {
        // After this the entry points may refer to unmapped code, so they must not be kept beyond
        // the Driver.
        if (library_ != nullptr) dlclose(library_);
    }

    bool Loaded() const { return library_ != nullptr; }

    // Control line for a reader; "ok <reply>" or "err <reply>".
    std::string Control(const std::string& reader, const std::string& line) const {
        // The preset text exposes a driver that writes no reply: the result would read "ok
        // unchanged". An empty reply leaves the bare outcome, which is why tests compare with "ok"
        // alone. The results 1 and -1 both become "err"; tests that need to tell them apart call
        // control directly.
        char reply[4096] = "unchanged";
        const int result = control(reader.c_str(), line.c_str(), reply, sizeof reply);
        const std::string outcome = result == 0 ? "ok" : "err";
        return reply[0] == '\0' ? outcome : outcome + " " + reply;
    }

    // ICC_reset into a buffer of the given capacity; the status word and the ATR as hex.
    std::pair<int, std::string> ResetCard(int handle, unsigned char capacity = 100) const {
        unsigned char atr[256] = {};
        // Goes in as the capacity and comes back as the ATR length. The array holds 256 bytes,
        // more than an unsigned char can announce, so even the largest capacity stays inside it.
        unsigned char atrLen = capacity;
        const int sw = resetCard(handle, &atrLen, atr);
        return {sw, sw == SIMDRIVER_SW_OK ? platform::ToHex(atr, atrLen) : std::string()};
    }

    // ICC_tsi_api with the given response capacity: status word and response data as hex.
    std::pair<int, std::string> Transmit(int handle, const std::string& apduHex,
                                         unsigned char capacity = 255) const {
        std::vector<uint8_t> apdu;
        EXPECT_TRUE(platform::ParseHex(apduHex, &apdu));
        unsigned char response[256] = {};
        unsigned char responseLen = capacity;
        const int sw =
            transmit(handle, static_cast<int>(apdu.size()), apdu.data(), &responseLen, response);
        // The response is converted whatever the status word says. A driver that fails must
        // therefore set the length to 0, or the untouched buffer would show up here as data.
        return {sw, platform::ToHex(response, responseLen)};
    }

    CT_open_fn open = nullptr;
    CT_close_fn close = nullptr;
    CT_reset_fn resetReader = nullptr;
    ICC_reset_fn resetCard = nullptr;
    ICC_tsi_api_fn transmit = nullptr;
    GetReaderStatus_fn status = nullptr;
    SimDriver_Control_fn control = nullptr;

  private:
    template <typename F>
    F Find(const char* name) {
        // dlsym returns null for a name the library lacks, and the tests of the broken builds use
        // that to detect a missing export.
        return reinterpret_cast<F>(dlsym(library_, name));
    }

    void* library_;
};

// A reader table in a fresh folder, named by VESKA_SIMDRIVER_CONF.
class SimDriverTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/veska-simdriver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        confPath_ = dir_ + "/readers.ini";
        fs::copy_file(kProfiles + "/card600-mark950.ini", dir_ + "/token.ini");
        WriteConf(DefaultConf());
        // Has to come before the reload lines below, since the libraries find their readers
        // through this variable.
        setenv("VESKA_SIMDRIVER_CONF", confPath_.c_str(), 1);
        // Cards outlive the libraries: start every test with fresh ones.
        Driver veska(DriverPath("VeskaReader"));
        // Clears scripts, history and removal left by an earlier test. HBX2 holds no card to
        // reload, and USB1 is only opened and closed in these tests, so its card picks up nothing.
        for (const char* reader : {"HBX1", "KM4101"}) veska.Control(reader, "reload");
        // The temporary Driver lives until the end of the statement, so the library is still
        // loaded during the call.
        Driver(DriverPath("cpucard")).Control("COM1", "reload");
    }

    void TearDown() override {
        unsetenv("VESKA_SIMDRIVER_CONF");
        fs::remove_all(dir_);
    }

    // One section for each library. The entries cover an absolute profile path, a reader without a
    // card, a path relative to the table and a profile that does not exist.
    std::string DefaultConf() const {
        return "[VeskaReader]\n"
               "HBX1 = " +
               kProfiles +
               "/card300.ini\n"
               "HBX2 = empty\n"
               "KM4101 = token.ini\n"
               "BROKEN = missing.ini\n"
               "[cpucard]\n"
               "COM1 = " +
               kProfiles +
               "/generic.ini\n"
               "[usbcrw]\n"
               "USB1 = " +
               kProfiles + "/card400.ini\n";
    }

    // The temporary stream truncates the file and closes it at the end of the statement, so the
    // next driver call finds the complete new table.
    void WriteConf(const std::string& text) const { std::ofstream(confPath_) << text; }

    std::string dir_;
    std::string confPath_;
};

TEST_F(SimDriverTest, LibrariesExportExactlyTheDriverFunctions) {
    for (const char* name : {"cpucard", "usbcrw", "VeskaReader"}) {
        std::vector<std::string> exports;
        ASSERT_TRUE(test_support::ReadExportedSymbols(DriverPath(name), &exports)) << name;
        // Equality also catches extra symbols that a library lets out by accident.
        EXPECT_EQ(exports, kAllExports) << name;
    }
}

TEST_F(SimDriverTest, EachLibraryServesTheReadersOfItsOwnSection) {
    // Reader names match without regard to case, as hbx1 shows, but only within the library's own
    // section. HBX2 and BROKEN count as listed because the status reflects the table entry, not
    // whether a card is present or its profile loads.
    const struct {
        const char* library;
        const char* reader;
        bool listed;
    } cases[] = {
        {"VeskaReader", "HBX1", true},   {"VeskaReader", "hbx1", true},
        {"VeskaReader", "COM1", false},  {"cpucard", "COM1", true},
        {"cpucard", "HBX1", false},      {"usbcrw", "USB1", true},
        {"usbcrw", "COM1", false},       {"VeskaReader", "HBX2", true},
        {"VeskaReader", "BROKEN", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.reader);
        Driver driver(DriverPath(c.library));
        ASSERT_TRUE(driver.Loaded());
        int status = 0;
        // The return value says that the query worked, even for an unlisted reader; the answer
        // itself is in status.
        EXPECT_EQ(driver.status(c.reader, &status), 0);
        EXPECT_EQ(status, c.listed ? SIMDRIVER_STATUS_LISTED : SIMDRIVER_STATUS_NOT_LISTED);
        const int handle = driver.open(c.reader);
        // A listed reader whose profile does not load cannot be opened.
        const bool opens = c.listed && std::string(c.reader) != "BROKEN";
        EXPECT_EQ(handle != 0, opens);
        if (handle != 0) {
            EXPECT_EQ(driver.close(handle), 0);
        }
    }
}

TEST_F(SimDriverTest, RejectsMissingArguments) {
    Driver driver(DriverPath("VeskaReader"));
    int status = 0;
    EXPECT_NE(driver.status(nullptr, &status), 0);
    EXPECT_NE(driver.status("HBX1", nullptr), 0);
    EXPECT_EQ(driver.open(nullptr), 0);
    // Missing arguments give -1, while a line that the driver understands as a request but refuses
    // gives 1.
    EXPECT_EQ(driver.control(nullptr, "info", nullptr, 0), -1);
    EXPECT_EQ(driver.control("HBX1", nullptr, nullptr, 0), -1);
    // A valid handle, so that the two failures below come from the null buffers.
    const int handle = driver.open("HBX1");
    unsigned char len = 100;
    EXPECT_EQ(driver.resetCard(handle, &len, nullptr), SIMDRIVER_SW_FAILURE);
    EXPECT_EQ(driver.transmit(handle, 5, nullptr, &len, nullptr), SIMDRIVER_SW_FAILURE);
    driver.close(handle);
}

TEST_F(SimDriverTest, OpensResetsAndExchangesWithTheCard) {
    Driver driver(DriverPath("VeskaReader"));
    const int handle = driver.open("HBX1");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(driver.resetReader(handle), SIMDRIVER_SW_OK);
    EXPECT_EQ(driver.ResetCard(handle), std::make_pair(SIMDRIVER_SW_OK, kCard300Atr));

    const auto challenge = driver.Transmit(handle, "0084000008");
    EXPECT_EQ(challenge.first, 0x9000);
    // The challenge is random, so only its size is checked: 8 bytes are 16 digits.
    EXPECT_EQ(challenge.second.size(), 16u);
    EXPECT_EQ(driver.Transmit(handle, "00AA000000"), std::make_pair(0x6D00, std::string()));
    // The history holds the commands in order, one on a line, and resets do not appear in it. The
    // exact match depends on the reload in SetUp.
    EXPECT_EQ(driver.Control("HBX1", "history"), "ok 0084000008\n00AA000000");

    EXPECT_EQ(driver.close(handle), 0);
    EXPECT_NE(driver.close(handle), 0);
}

TEST_F(SimDriverTest, ExchangeResultsFollowTheCardsAnswer) {
    // The capacity counts response data without the status word, so 16 bytes plus 9000 fit into
    // 16, and 15 is refused with no data at all. The last two bytes of an answer are the status
    // word: 01026A82 splits into data 0102 and status 6A82, while the single byte 90 is too short
    // to be split. Each script uses its own instruction byte, because the card keeps its scripts
    // from row to row. Null data means that only the length is checked.
    const struct {
        const char* what;
        const char* script;  // control line, or null
        const char* apdu;
        unsigned char capacity;
        int sw;
        const char* data;
    } cases[] = {
        {"data that fits", nullptr, "0084000010", 16, 0x9000, nullptr},
        {"data beyond the capacity", nullptr, "0084000010", 15, SIMDRIVER_SW_WRONG_LENGTH, ""},
        {"status word only", nullptr, "00AA000000", 0, 0x6D00, ""},
        {"scripted data and status", "script 00BB 01026A82", "00BB000000", 255, 0x6A82, "0102"},
        {"scripted 6Cxx", "script 00BC 6C10", "00BC000000", 255, 0x6C10, ""},
        {"answer shorter than a status word", "script 00BD 90", "00BD000000", 255,
         SIMDRIVER_SW_FAILURE, ""},
        {"no answer at all", "script 00BE -", "00BE000000", 255, SIMDRIVER_SW_FAILURE, ""},
        {"empty command", nullptr, "", 255, SIMDRIVER_SW_WRONG_LENGTH, ""},
    };
    Driver driver(DriverPath("VeskaReader"));
    const int handle = driver.open("HBX1");
    ASSERT_NE(handle, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.script != nullptr) {
            ASSERT_EQ(driver.Control("HBX1", c.script), "ok");
        }
        const auto [sw, data] = driver.Transmit(handle, c.apdu, c.capacity);
        EXPECT_EQ(sw, c.sw);
        if (c.data != nullptr) {
            EXPECT_EQ(data, c.data);
        } else {
            // The row without fixed data fills its capacity exactly, so 16 bytes must give 32
            // digits.
            EXPECT_EQ(data.size(), 2u * c.capacity);
        }
    }
    driver.close(handle);
}

TEST_F(SimDriverTest, AtrMustFitTheCapacity) {
    Driver driver(DriverPath("VeskaReader"));
    const int handle = driver.open("HBX1");
    const unsigned char atrLength = static_cast<unsigned char>(kCard300Atr.size() / 2);
    // The ATR has 19 bytes: 18 is one too few, and 19 in the next call is just enough.
    EXPECT_EQ(driver.ResetCard(handle, atrLength - 1).first, SIMDRIVER_SW_WRONG_LENGTH);
    EXPECT_EQ(driver.ResetCard(handle, atrLength), std::make_pair(SIMDRIVER_SW_OK, kCard300Atr));
    driver.close(handle);
}

TEST_F(SimDriverTest, UnknownHandlesFail) {
    Driver driver(DriverPath("VeskaReader"));
    const int stale = driver.open("HBX1");
    driver.close(stale);
    // 0 is what open returns on failure, and stale was valid until it was closed. No reader is
    // opened in between, so its number cannot have been given out again.
    for (int handle : {0, stale, 99999}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(driver.resetReader(handle), SIMDRIVER_SW_FAILURE);
        EXPECT_EQ(driver.ResetCard(handle).first, SIMDRIVER_SW_FAILURE);
        EXPECT_EQ(driver.Transmit(handle, "0084000008").first, SIMDRIVER_SW_FAILURE);
        EXPECT_NE(driver.close(handle), 0);
    }
}

TEST_F(SimDriverTest, HandlesAreDistinctAndNonzero) {
    Driver driver(DriverPath("VeskaReader"));
    const int first = driver.open("HBX1");
    const int second = driver.open("HBX1");
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
    // Both handles refer to one reader; closing the first must leave the second usable.
    EXPECT_EQ(driver.close(first), 0);
    EXPECT_EQ(driver.resetReader(second), SIMDRIVER_SW_OK);
    EXPECT_EQ(driver.close(second), 0);
}

TEST_F(SimDriverTest, ReaderWithoutCardOpensButHasNoCard) {
    Driver driver(DriverPath("VeskaReader"));
    const int handle = driver.open("HBX2");
    ASSERT_NE(handle, 0);
    // Resetting the reader works without a card; only the calls that need the card report that
    // there is none.
    EXPECT_EQ(driver.resetReader(handle), SIMDRIVER_SW_OK);
    EXPECT_EQ(driver.ResetCard(handle).first, SIMDRIVER_SW_NO_CARD);
    EXPECT_EQ(driver.Transmit(handle, "0084000008"),
              std::make_pair(SIMDRIVER_SW_NO_CARD, std::string()));
    // An entry marked empty differs from a removed card: there is nothing that insert could put
    // back.
    EXPECT_EQ(driver.Control("HBX2", "insert"), "err no card in this reader");
    EXPECT_EQ(driver.Control("HBX2", "info"), "err no card in this reader");
    EXPECT_EQ(driver.close(handle), 0);
}

TEST_F(SimDriverTest, RemovedCardIsGoneUntilInserted) {
    Driver driver(DriverPath("VeskaReader"));
    const int handle = driver.open("HBX1");
    // Makes the card hold its answer back: 6108 announces 8 waiting bytes, which a GET RESPONSE,
    // 00C0000008, would normally fetch.
    ASSERT_EQ(driver.Control("HBX1", "chain 0084"), "ok");
    EXPECT_EQ(driver.Transmit(handle, "0084000008").first, 0x6108);
    EXPECT_EQ(driver.Control("HBX1", "remove"), "ok");
    EXPECT_EQ(driver.ResetCard(handle).first, SIMDRIVER_SW_NO_CARD);
    EXPECT_EQ(driver.Transmit(handle, "00C0000008").first, SIMDRIVER_SW_NO_CARD);
    int status = 0;
    EXPECT_EQ(driver.status("HBX1", &status), 0);
    // Taking the card out does not change the table, so the reader is still listed, and the handle
    // stays valid as well.
    EXPECT_EQ(status, SIMDRIVER_STATUS_LISTED);
    EXPECT_EQ(driver.Control("HBX1", "insert"), "ok");
    // Taking the card out lost the data waiting for GET RESPONSE.
    EXPECT_EQ(driver.Transmit(handle, "00C0000008").first, 0x6985);
    EXPECT_EQ(driver.ResetCard(handle), std::make_pair(SIMDRIVER_SW_OK, kCard300Atr));
    driver.close(handle);
}

TEST_F(SimDriverTest, CardStateOutlivesTheLibrary) {
    {
        // The inner scope closes the library before it is opened again, so a script that still
        // answers 6A88 must have been kept outside the Driver and its handles.
        Driver driver(DriverPath("VeskaReader"));
        ASSERT_EQ(driver.Control("HBX1", "script 00AA 6A88"), "ok");
    }
    Driver again(DriverPath("VeskaReader"));
    const int handle = again.open("HBX1");
    EXPECT_EQ(again.Transmit(handle, "00AA000000").first, 0x6A88);
    again.close(handle);
}

TEST_F(SimDriverTest, ReloadPutsAFreshCardIn) {
    Driver driver(DriverPath("VeskaReader"));
    ASSERT_EQ(driver.Control("HBX1", "script 00AA 6A88"), "ok");
    ASSERT_EQ(driver.Control("HBX1", "remove"), "ok");
    // Works while the card is out and also inserts it. The script is gone, so 00AA gives 6D00
    // again, and the history starts afresh with that command.
    EXPECT_EQ(driver.Control("HBX1", "reload"), "ok");
    const int handle = driver.open("HBX1");
    EXPECT_EQ(driver.ResetCard(handle).first, SIMDRIVER_SW_OK);
    EXPECT_EQ(driver.Transmit(handle, "00AA000000").first, 0x6D00);
    EXPECT_EQ(driver.Control("HBX1", "history"), "ok 00AA000000");
    driver.close(handle);
}

TEST_F(SimDriverTest, ProfilePathsAreRelativeToTheReaderTable) {
    Driver driver(DriverPath("VeskaReader"));
    // The table gives just token.ini, which SetUp copied next to it. The ATR shows that the name
    // was resolved from the table's folder and not from the working directory.
    const int handle = driver.open("KM4101");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(driver.ResetCard(handle), std::make_pair(SIMDRIVER_SW_OK, kMark950Atr));
    driver.close(handle);
}

TEST_F(SimDriverTest, AnotherProfileInTheTableSwapsTheCard) {
    Driver driver(DriverPath("VeskaReader"));
    ASSERT_EQ(driver.Control("HBX1", "script 00AA 6A88"), "ok");
    // The library has already used the old table for the script line and gets no reload. The
    // changed entry alone must bring in the new card, without the old card's script.
    WriteConf("[VeskaReader]\nHBX1 = " + kProfiles + "/generic.ini\n");
    const int handle = driver.open("HBX1");
    EXPECT_EQ(driver.ResetCard(handle), std::make_pair(SIMDRIVER_SW_OK, kGenericAtr));
    EXPECT_EQ(driver.Transmit(handle, "00AA000000").first, 0x6D00);
    driver.close(handle);
}

TEST_F(SimDriverTest, ProfileThatDoesNotLoadIsReported) {
    Driver driver(DriverPath("VeskaReader"));
    EXPECT_EQ(driver.open("BROKEN"), 0);
    const std::string reply = driver.Control("BROKEN", "info");
    // rfind with position 0 tests for a prefix. open can only return 0, so the control line is the
    // way to learn why the profile failed.
    EXPECT_EQ(reply.rfind("err ", 0), 0u) << reply;
    EXPECT_NE(reply.find("missing.ini"), std::string::npos) << reply;
}

TEST_F(SimDriverTest, WithoutReaderTableNoReaderIsListed) {
    unsetenv("VESKA_SIMDRIVER_CONF");
    Driver driver(DriverPath("VeskaReader"));
    int status = 0;
    // A missing table is not an error for the status query: the call succeeds and reports the
    // reader as not listed.
    EXPECT_EQ(driver.status("HBX1", &status), 0);
    EXPECT_EQ(status, SIMDRIVER_STATUS_NOT_LISTED);
    EXPECT_EQ(driver.open("HBX1"), 0);
    EXPECT_EQ(driver.Control("HBX1", "info"), "err VESKA_SIMDRIVER_CONF is not set");
}

TEST_F(SimDriverTest, ControlRepliesAreCutToTheBuffer) {
    Driver driver(DriverPath("cpucard"));
    char reply[8];
    EXPECT_EQ(driver.control("COM1", "info", reply, sizeof reply), 0);
    // Eight bytes hold seven characters and the terminator, which is exactly "family=". A cut
    // reply still counts as success.
    EXPECT_STREQ(reply, "family=");
    // A caller that wants only the result may pass no buffer, provided the size is 0.
    EXPECT_EQ(driver.control("COM1", "info", nullptr, 0), 0);
    EXPECT_EQ(driver.control("COM1", "bogus", reply, sizeof reply), 1);
}

// The broken builds: each lacks one export or one behaviour, nothing else.
TEST_F(SimDriverTest, BrokenVariantsBreakExactlyOneThing) {
    // The 0 in the open-fails row is never compared, because the loop moves on when there is no
    // handle.
    const struct {
        const char* variant;
        const char* missingExport;  // or null
        bool opens;
        int resetCardSw;
    } cases[] = {
        {"no-status", "GetReaderStatus", true, SIMDRIVER_SW_OK},
        {"no-tsi", "ICC_tsi_api", true, SIMDRIVER_SW_OK},
        {"open-fails", nullptr, false, 0},
        {"no-card", nullptr, true, SIMDRIVER_SW_NO_CARD},
    };
    const struct {
        const char* library;
        const char* reader;
    } libraries[] = {{"VeskaReader", "HBX1"}, {"cpucard", "COM1"}};
    for (const auto& c : cases) {
        for (const auto& library : libraries) {
            const std::string path = BrokenDriverPath(c.variant, library.library);
            SCOPED_TRACE(path);
            std::vector<std::string> expected = kAllExports;
            // The null test is needed because erase compares each name with this pointer as a C
            // string.
            if (c.missingExport != nullptr) std::erase(expected, c.missingExport);
            std::vector<std::string> exports;
            ASSERT_TRUE(test_support::ReadExportedSymbols(path, &exports));
            EXPECT_EQ(exports, expected);

            Driver driver(path);
            ASSERT_TRUE(driver.Loaded()) << dlerror();
            // Each pointer must be null exactly when the row names that export, so a variant that
            // lost the wrong function fails too.
            EXPECT_EQ(driver.status == nullptr, Names(c.missingExport, "GetReaderStatus"));
            EXPECT_EQ(driver.transmit == nullptr, Names(c.missingExport, "ICC_tsi_api"));
            const int handle = driver.open(library.reader);
            EXPECT_EQ(handle != 0, c.opens);
            if (handle == 0) continue;
            EXPECT_EQ(driver.resetReader(handle), SIMDRIVER_SW_OK);
            EXPECT_EQ(driver.ResetCard(handle).first, c.resetCardSw);
            // In the no-tsi build the pointer is null and must not be called, and in the no-card
            // build there is no card to answer 6D00.
            if (driver.transmit != nullptr && c.resetCardSw == SIMDRIVER_SW_OK) {
                EXPECT_EQ(driver.Transmit(handle, "00AA000000").first, 0x6D00);
            }
            EXPECT_EQ(driver.close(handle), 0);
        }
    }
}

}  // namespace
