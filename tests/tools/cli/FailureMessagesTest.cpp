// SPDX-License-Identifier: Apache-2.0
// What a person reads when a command fails: the library's code with its
// text, an English line that says what is wrong and what to do, and the exit
// status, for the failures people meet: no smart-card service, empty
// readers, a card another program holds, a settings file at fault, and the
// commands that need no card run from the build tree.
#include <PCSC/winscard.h>

#include <fstream>

#include "CliSupport.h"
#include "support/ScopedEnvironment.h"

namespace cli_test {
namespace {

struct Expected {
    int status;
    std::vector<int> codes;  // the library's code is one of these (0: none)
    std::string english;     // the second line contains this
    std::string remedy;      // the third line contains this
};

// The library's code and its UTF-8 text on the first line, then the English
// line and the remedy; the same in the JSON error object.
void ExpectFailure(const std::vector<std::string>& arguments, const Expected& expected,
                   const RunOptions& options = {}) {
    const RunResult text = RunVeska(arguments, options);
    EXPECT_EQ(text.status, expected.status) << text.err;
    std::vector<std::string> json = {"--json"};
    json.insert(json.end(), arguments.begin(), arguments.end());
    const RunResult structured = RunVeska(json, options);
    const std::optional<std::string> code = JsonValue(structured.err, "code");
    ASSERT_TRUE(code.has_value()) << structured.err;
    EXPECT_NE(std::find(expected.codes.begin(), expected.codes.end(), std::stoi(*code)),
              expected.codes.end())
        << structured.err;
    if (*code != "0") {
        const std::optional<std::string> message =
            JsonValue(RunVeska({"--json", "error", *code}).out, "message");
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(JsonValue(structured.err, "message"), message);
        EXPECT_NE(text.err.find(": " + *message + "\n  "), std::string::npos) << text.err;
    }
    // The tool's own failures say it in English in place of a library text.
    const std::string english =
        JsonValue(structured.err, *code == "0" ? "message" : "english").value_or("");
    EXPECT_NE(english.find(expected.english), std::string::npos) << structured.err;
    EXPECT_NE(JsonValue(structured.err, "remedy").value_or("").find(expected.remedy),
              std::string::npos)
        << structured.err;
    const std::string englishLine = *code == "0" ? ": " + english + "\n" : "\n  " + english + "\n";
    EXPECT_NE(text.err.find(englishLine + "  what to do: "), std::string::npos) << text.err;
}

using FailureMessages = VeskaTest;

TEST_F(FailureMessages, NoServiceSaysHowToStartIt) {
    const test_support::ScopedEnvironment noService("PCSCLITE_CSOCK_NAME",
                                                    "/nonexistent/pcscd.comm");
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"card"}, {"card", "--reader", "200:1"}}) {
        ExpectFailure(arguments, {kCard,
                                  {50270, 50120, 50320},
                                  "the smart-card service (pcscd) is not reachable",
                                  "start the smart-card service"});
    }
}

TEST_F(FailureMessages, EmptyReadersAreListed) {
    EjectAll();
    std::string readers;
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot)
        readers += (slot ? ", " : "") + Bench().ReaderName(slot);
    ExpectFailure({"card"}, {kCard,
                             {50320},
                             "no card in any of the 4 readers: " + readers,
                             "insert the holder's card"});
    ExpectFailure({"card", "--reader", "200:1"},
                  {kCard,
                   {50100},
                   "reader 200:1 has no card; no card in any of the 4 readers",
                   "insert the holder's card"});
}

TEST_F(FailureMessages, ANamedReaderWithoutCardIsNamed) {
    ExpectFailure({"card", "--reader", "200:4"},
                  {kCard, {50100}, "reader 200:4 has no card", "veska readers"});
}

// Holds the card of the reader exclusively, as another program would.
class ExclusiveHolder {
  public:
    explicit ExclusiveHolder(const std::string& reader) {
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context_) !=
            SCARD_S_SUCCESS)
            return;
        DWORD protocol = 0;
        held_ = SCardConnect(context_, reader.c_str(), SCARD_SHARE_EXCLUSIVE,
                             SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card_,
                             &protocol) == SCARD_S_SUCCESS;
    }
    ~ExclusiveHolder() {
        if (held_) SCardDisconnect(card_, SCARD_LEAVE_CARD);
        if (context_ != 0) SCardReleaseContext(context_);
    }
    ExclusiveHolder(const ExclusiveHolder&) = delete;
    ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;
    bool Held() const { return held_; }

  private:
    SCARDCONTEXT context_ = 0;
    SCARDHANDLE card_ = 0;
    bool held_ = false;
};

TEST_F(FailureMessages, ACardHeldByAnotherProgramIsSaidToBeInUse) {
    for (int slot = 1; slot < testbench::Bench::kSlots; ++slot) {
        if (Bench().HasEmulator(slot)) Bench().Eject(slot);
    }
    const ExclusiveHolder holder(Bench().ReaderName(0));
    ASSERT_TRUE(holder.Held());
    ExpectFailure({"card"},
                  {kCard,
                   {50320, 50120},
                   "the card in " + Bench().ReaderName(0) + " is in use by another program",
                   "close the program that uses the card"});
}

// The card taken out while the tool waits for the PIN: the command fails
// as a card failure, and the PIN is never counted against the card.
TEST_F(FailureMessages, ACardTakenOutDuringACommandIsSaidToBeTakenOut) {
    RunOptions options;
    options.terminal = true;
    options.typedAfterPrompt = {{"PIN: ", kPin}};
    options.atFirstPrompt = [] { ASSERT_TRUE(Bench().Remove(0)); };
    const RunResult removed = RunVeska({"pin", "verify", "--reader", "200:1"}, options);
    EXPECT_EQ(removed.status, kCard) << removed.err;
    for (const std::string& part :
         {std::string("errcode = "),
          "the card in " + Bench().ReaderName(0) + " was taken out during the command",
          std::string("what to do: put the card back")}) {
        EXPECT_NE(removed.err.find(part), std::string::npos) << part << "\n" << removed.err;
    }
    EXPECT_EQ(removed.err.find("tries left"), std::string::npos) << removed.err;
    ASSERT_TRUE(Bench().Reinsert(0));
    const RunResult back = RunVeska({"pin", "verify", "--pin-fd", "3"}, {.pinFd3 = kPin});
    EXPECT_EQ(back.status, 0) << back.err;
}

// The card client library is found beside the card access library: no
// VESKA_SYSTEM_DIR is needed in the build tree.
TEST_F(FailureMessages, CommandsWithoutCardWorkFromTheBuildTree) {
    const test_support::ScopedEnvironment noSystemDirectory("VESKA_SYSTEM_DIR", nullptr);
    const std::string cert = Fixture("card300-sign.der");
    const RunResult verified = RunVeska({"cert", "verify", "--root", Fixture("root.der"), cert});
    EXPECT_EQ(verified.status, 0) << verified.err;
    const RunResult items = RunVeska({"cert", "items", cert});
    EXPECT_EQ(items.status, 0) << items.err;
    EXPECT_NE(items.out.find("certificate_number: "), std::string::npos) << items.out;
}

// A relocated install: the tool and the card access library copied to
// bin/ and lib/ of a folder of their own, the card client library in lib/veska
// or nowhere.
TEST_F(FailureMessages, ARelocatedInstallFindsTheClientLibraryOrNamesTheFoldersSearched) {
    namespace fs = std::filesystem;
    const fs::path root = TempPath("install");
    const fs::path driverDir = VESKA_DRIVER_DIR;
    fs::create_directories(root / "bin");
    fs::create_directories(root / "lib" / "veska");
    fs::copy_file(VESKA_CLI_PATH, root / "bin" / "veska");
    // The library under the name the tool asks the loader for (its SONAME).
    fs::copy_file(driverDir.parent_path() / "libvkVeskaApp.so.1",
                  root / "lib" / "libvkVeskaApp.so.1");
    const test_support::ScopedEnvironment systemDirectory("VESKA_SYSTEM_DIR", root.c_str());
    const std::vector<std::string> items = {"cert", "items", Fixture("card300-sign.der")};
    const RunResult missing = RunVeskaAt(root / "bin" / "veska", items);
    EXPECT_EQ(missing.status, kCard);
    for (const std::string& part :
         {std::string("errcode = 51530"), std::string("libcpucard_client.so"),
          (root / "bin" / ".." / "lib" / "veska").string(), root.string()}) {
        EXPECT_NE(missing.err.find(part), std::string::npos) << part << "\n" << missing.err;
    }
    // The installation is at fault, not the certificate.
    const RunResult verify =
        RunVeskaAt(root / "bin" / "veska",
                   {"cert", "verify", "--root", Fixture("root.der"), Fixture("card300-sign.der")});
    EXPECT_EQ(verify.status, kCard) << verify.err;
    fs::copy_file(driverDir / "libcpucard_client.so",
                  root / "lib" / "veska" / "libcpucard_client.so");
    const RunResult found = RunVeskaAt(root / "bin" / "veska", items);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("certificate_number: "), std::string::npos) << found.out;
}

struct SettingsCase {
    const char* what;
    const char* contents;  // null: the file does not exist
    std::vector<std::string> arguments;
    std::vector<int> codes;
    const char* english;
};

TEST_F(FailureMessages, SettingsFaultsNameTheFileAndTheKey) {
    const SettingsCase cases[] = {
        {"no pinChangeMasterKey",
         "[vkVeskaApp]\nbuiltInPin = 90815090\n",
         {"pin", "change", "--pin-fd", "3"},
         {50110},
         ": pinChangeMasterKey is missing"},
        {"a short builtInPin",
         "[vkVeskaApp]\nbuiltInPin = 123\npinChangeMasterKey = A5C3E1F70B29D46E\n",
         {"pin", "change", "--pin-fd", "3"},
         {50110},
         ": builtInPin is 3 characters long, not 8"},
        {"a line that is no ini text",
         "[vkVeskaApp]\nbuiltInPin 90815090\npinChangeMasterKey = A5C3E1F70B29D46E\n",
         {"card"},
         {0},
         ": line 2: "},
        {"a missing file", nullptr, {"card"}, {0}, "VKVESKA_CONFIG names "},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath("vkveska.conf");
        std::filesystem::remove(path);
        if (c.contents != nullptr) std::ofstream(path) << c.contents;
        const test_support::ScopedEnvironment settings("VKVESKA_CONFIG", path.c_str());
        const std::string newPins = std::string(kPin) + "\n87654321\n";
        ExpectFailure(c.arguments, {kConfiguration, c.codes, c.english, path}, {.pinFd3 = newPins});
        const RunResult run = RunVeska(c.arguments, {.pinFd3 = newPins});
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace cli_test
