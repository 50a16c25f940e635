// SPDX-License-Identifier: Apache-2.0
// What users of the field's command-line tools expect of veska: help pages
// with examples and exit statuses, suggestions for mistyped commands, no PIN
// on the command line, usage errors in JSON, --verbose, --wait, and a
// terminal that gets clean output.
#include <sstream>

#include "CliSupport.h"

namespace cli_test {
namespace {

// The commands, as "veska help" and "veska COMMAND --help" take them.
const std::vector<std::vector<std::string>> kCommands = {
    {},
    {"readers"},
    {"card"},
    {"pin"},
    {"pin", "verify"},
    {"pin", "change"},
    {"sign"},
    {"verify"},
    {"cert"},
    {"cert", "verify"},
    {"cert", "items"},
    {"cert", "export"},
    {"seal"},
    {"open"},
    {"error"},
};

// The empty first entry of kCommands compares plain "veska help" with plain "veska --help", so the
// tool's own page is held to the same rules as the commands' pages.
TEST(Habits, HelpCommandPrintsTheCommandsPageWithExamplesAndExitStatuses) {
    for (const std::vector<std::string>& command : kCommands) {
        std::vector<std::string> viaHelp = {"help"};
        viaHelp.insert(viaHelp.end(), command.begin(), command.end());
        std::vector<std::string> viaOption = command;
        viaOption.push_back("--help");
        const RunResult help = RunVeska(viaHelp), option = RunVeska(viaOption);
        const std::string name = testing::PrintToString(command);
        EXPECT_EQ(help.status, 0) << name << help.err;
        EXPECT_EQ(help.out, option.out) << name;
        // The leading newline in the searched text makes the heading start a line, and the first
        // example has to be a veska command indented by two spaces.
        EXPECT_NE(help.out.find("\nExamples:\n  veska "), std::string::npos) << name << help.out;
        EXPECT_NE(help.out.find("\nExit status:\n  0  success\n  2  usage"), std::string::npos)
            << name << help.out;
    }
}

// Each refused command line ends with the usage status and a message a
// person can act on; with --json the same failure is a JSON object.
TEST(Habits, UsageErrorsSayWhatToDoInTextAndInJson) {
    // One refused command line and the words its message must contain, wherever the message puts
    // them.
    struct Case {
        std::vector<std::string> arguments;
        std::string command;  // as the JSON failure names it
        std::string says;
    };
    // In the cases with an empty command the mistyped word kept any command from being recognized,
    // so the JSON failure names none. "pin verfy" is among them: the known first word alone is not
    // reported as the command.
    const Case cases[] = {
        {{"sing", "file"}, "", "did you mean sign?"},
        {{"pin", "verfy"}, "", "did you mean pin verify?"},
        {{"sign", "--pin", kPin, "file"}, "sign", "--pin-fd 3 3< pin.txt"},
        {{"pin", "verify", "--pin", kPin}, "pin verify", "--pin-fd 3 3< pin.txt"},
        {{"pin", "verify", "--pin=" + std::string(kPin)}, "pin verify", "at the prompt"},
        {{"sign", "--pin-fd", "-1", "file"},
         "sign",
         "a file descriptor (3 for 3< pin.txt), 0 or more, not \"-1\""},
        {{"card", "--wait", "99999"}, "card", "seconds, from 0 to 3600"},
        {{"cert", "export", "--sign", "--enc"}, "cert export", "excludes"},
        {{"frobnicate"}, "", "unknown command \"frobnicate\""},
    };
    for (const Case& c : cases) {
        const std::string name = testing::PrintToString(c.arguments);
        const RunResult text = RunVeska(c.arguments);
        EXPECT_EQ(text.status, kUsage) << name << text.err;
        EXPECT_NE(text.err.find(c.says), std::string::npos) << name << text.err;
        // The PIN was on the command line, so a message that quotes the refused arguments would
        // repeat it on the screen and in logs.
        EXPECT_EQ(text.err.find(kPin), std::string::npos) << name << " shows the PIN";
        // The largest double prints as 1.79769e+308. An option with a lower limit only, such as "0
        // or more" for --pin-fd, must not show that number as its upper limit.
        EXPECT_EQ(text.err.find("1.79769"), std::string::npos) << name << text.err;

        // --json goes before the command, so it is already read when the parser meets the word or
        // option it refuses.
        std::vector<std::string> withJson = {"--json"};
        withJson.insert(withJson.end(), c.arguments.begin(), c.arguments.end());
        const RunResult json = RunVeska(withJson);
        EXPECT_EQ(json.status, kUsage) << name;
        EXPECT_EQ(JsonValue(json.err, "status"), "2") << name << json.err;
        EXPECT_EQ(JsonValue(json.err, "command"), c.command) << name << json.err;
        // The expected words may stand in the message or in the remedy, so both are joined before
        // the search. A field that is absent counts as empty text.
        const std::string message = JsonValue(json.err, "message").value_or("") +
                                    JsonValue(json.err, "remedy").value_or("");
        EXPECT_NE(message.find(c.says), std::string::npos) << name << json.err;
        EXPECT_EQ(json.err.find(kPin), std::string::npos) << name << " shows the PIN";
    }
    // The help command refuses a mistyped command name too, instead of printing the general page
    // with status 0.
    EXPECT_EQ(RunVeska({"help", "sing"}).status, kUsage);
}

// The screen a terminal shows for what was written to it: a carriage return
// goes back to the line's start and ESC [ K clears the rest of the line.
std::vector<std::string> ScreenLines(const std::string& written) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        // The reference is taken anew for each byte, because emplace_back below may move the lines
        // in memory.
        std::string& line = lines.back();
        if (written.compare(i, 3, "\033[K") == 0) {
            // column is at most the length of the line: it grows only after a byte was written
            // there and otherwise goes back to 0. So erase gets a valid position.
            line.erase(column);
            // The loop's own increment passes the third byte of the sequence.
            i += 2;
        } else if (written[i] == '\r') {
            column = 0;
        } else if (written[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            // After a carriage return new text replaces the old byte by byte, and a longer old
            // text keeps its tail: "abc\rX" shows as "Xbc". That tail is what the clearing
            // sequence has to remove.
            if (column < line.size()) {
                line[column] = written[i];
            } else {
                line += written[i];
            }
            ++column;
        }
    }
    return lines;
}

class TerminalOutput : public VeskaTest {
  protected:
    // Puts standard output and standard error on the terminal as well, so these tests look for
    // results and messages alike in RunResult::terminal.
    static RunOptions OnTerminal() {
        RunOptions options;
        options.terminal = true;
        options.stdoutOnTerminal = true;
        options.stderrOnTerminal = true;
        return options;
    }
};

TEST_F(TerminalOutput, TheProgressLineIsClearedBeforeTheSignature) {
    const std::string data = TempFile("data.txt", BytesOf("signed on a terminal\n"));
    RunOptions options = OnTerminal();
    options.pinFd3 = std::string(kPin) + "\n";
    const RunResult run = RunVeska({"sign", "--pin-fd", "3", data}, options);
    ASSERT_EQ(run.status, 0) << run.terminal;
    // Without this check the test would also pass if no progress line was ever written, and then
    // nothing would have been cleared.
    ASSERT_NE(run.terminal.find("[veska] signing on the card"), std::string::npos) << run.terminal;
    const std::vector<std::string> screen = ScreenLines(run.terminal);
    // The signature is recognized by its length: 128 bytes give 4 * 43 = 172 base64 characters.
    // Remains of a progress line would make the line longer, so at least 172 is asked for and the
    // next check looks for the remains.
    const auto signature = std::find_if(screen.begin(), screen.end(),
                                        [](const std::string& line) { return line.size() >= 172; });
    ASSERT_NE(signature, screen.end()) << run.terminal;
    EXPECT_EQ(signature->find("[veska]"), std::string::npos) << *signature;
    // OpenSSL checks the text from the screen against the card's signing certificate, so a
    // character lost or overwritten on the terminal fails the test.
    const Bytes certificate = ReadFileBytes(Fixture("card300-sign.der"));
    std::string base64 = *signature;
    base64.erase(std::remove(base64.begin(), base64.end(), '\r'), base64.end());
    EXPECT_TRUE(
        OpenSslVerifies(certificate, BytesOf("signed on a terminal\n"), DecodeBase64(base64)));
}

TEST_F(TerminalOutput, DerIsWrittenToATerminalOnlyWhenAskedFor) {
    // Neither --pem nor --force-binary is given, so the command must refuse and name --pem as the
    // way out, rather than send binary bytes to the screen.
    const RunResult refused = RunVeska({"cert", "export", "--sign"}, OnTerminal());
    EXPECT_EQ(refused.status, kUsage) << refused.terminal;
    EXPECT_NE(refused.terminal.find("--pem"), std::string::npos) << refused.terminal;

    const RunResult pem = RunVeska({"cert", "export", "--sign", "--pem"}, OnTerminal());
    EXPECT_EQ(pem.status, 0) << pem.terminal;
    EXPECT_NE(pem.terminal.find("-----BEGIN CERTIFICATE-----"), std::string::npos);

    const RunResult forced = RunVeska({"cert", "export", "--sign", "--force-binary"}, OnTerminal());
    EXPECT_EQ(forced.status, 0) << forced.terminal;
    // The hint about --pem belongs to the refusal, so it must be gone once binary output was asked
    // for.
    EXPECT_EQ(forced.terminal.find("--pem"), std::string::npos);
    // Into a pipe DER goes as it is.
    const RunResult piped = RunVeska({"cert", "export", "--sign"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(ParseDer(BytesOf(piped.out)));
}

using VerboseOutput = VeskaTest;

// --verbose tells what the tool did on standard error; results stay on
// standard output as without it, and no PIN is told.
TEST_F(VerboseOutput, TellsWhatTheToolDidButNoPin) {
    const std::string data = TempFile("data.txt", BytesOf("to sign"));
    // Each command comes with pieces of text that its --verbose output must contain. The last
    // piece for "readers" stops before the result, so that call may end with any code.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"card"},
         {"veska: PC/SC service: Command successful.",
          "veska: vkOpenCpuCardEx (the library's probe list): 0",
          "veska: read settings file " + Fixture("vkveska.conf"),
          "veska: reader " + Bench().ReaderName(1) + ": empty"}},
        {{"pin", "verify", "--pin-fd", "3"}, {"vkOpenCpuCardEx"}},
        {{"sign", "--pin-fd", "3", data}, {"veska: read " + data + " (7 bytes)"}},
        {{"card", "--reader", "200:2"}, {"veska: vkOpenCpuCard(200, 2): 0"}},
        {{"readers"}, {"veska: vkOpenCpuCard(950, 1): 0", "veska: vkOpenCpuCard(900, 2): "}},
    };
    for (const auto& [arguments, told] : cases) {
        const std::string name = testing::PrintToString(arguments);
        RunOptions options;
        options.pinFd3 = std::string(kPin) + "\n";
        // The run without --verbose is the baseline: it shows that standard error is empty by
        // default and gives the output the verbose run must repeat exactly.
        const RunResult quiet = RunVeska(arguments, options);
        ASSERT_EQ(quiet.status, 0) << name << quiet.err;
        EXPECT_EQ(quiet.err, "") << name;  // the libraries stay silent

        std::vector<std::string> verboseArguments = {"--verbose"};
        verboseArguments.insert(verboseArguments.end(), arguments.begin(), arguments.end());
        const RunResult verbose = RunVeska(verboseArguments, options);
        ASSERT_EQ(verbose.status, 0) << name << verbose.err;
        EXPECT_EQ(verbose.out, quiet.out) << name;
        // Each piece is searched for on its own, so neither the order of the messages nor further
        // messages between them matter.
        for (const std::string& line : told) {
            EXPECT_NE(verbose.err.find(line), std::string::npos) << name << "\n" << verbose.err;
        }
        EXPECT_EQ(verbose.err.find(kPin), std::string::npos) << name << " tells the PIN";
    }
}

using WaitForCard = VeskaTest;

TEST_F(WaitForCard, ACardInsertedLateIsUsed) {
    // A card already in a reader would be found at the first attempt, and the tool would never say
    // that it is waiting.
    EjectAll();
    // --verbose makes the steps of the running command visible, so the test can insert the card at
    // a known point instead of after a guessed delay.
    RunningVeska card({"--verbose", "--json", "card", "--wait", "120"}, true);
    for (;;) {
        const std::optional<std::string> line = card.NextLine();
        // An end of the output before the message fails the test here, so the loop cannot run on
        // after the command has ended.
        ASSERT_TRUE(line) << "no word of waiting";
        if (line->find("waiting up to 120 s for a card") != std::string::npos) break;
    }
    // The first attempt has failed: the card comes after it.
    for (std::optional<std::string> line; (line = card.NextLine());) {
        if (line->find("vkOpenCpuCardEx") != std::string::npos) break;
    }
    InsertFresh(0, "card300.ini");
    std::optional<std::string> record;
    // Lines of --verbose may come before the record, which is the first line that starts with a
    // brace. If the output ends first, record is empty and the check below fails.
    while ((record = card.NextLine()) && record->front() != '{') {
    }
    ASSERT_TRUE(record);
    EXPECT_EQ(JsonValue(*record, "reader"), Bench().ReaderName(0)) << *record;
    EXPECT_TRUE(JsonValue(*record, "certificate_id")) << *record;
    EXPECT_EQ(card.Stop(0), 0);
}

TEST_F(WaitForCard, NoCardInTimeFailsAsWithoutWaiting) {
    EjectAll();
    const RunResult waited = RunVeska({"card", "--wait", "1"});
    const RunResult at_once = RunVeska({"card"});
    EXPECT_EQ(waited.status, kCard);
    // Equal error texts mean that the wait leaves no trace in the failure, neither a notice of
    // waiting nor another message for the time that ran out.
    EXPECT_EQ(waited.err, at_once.err);
}

}  // namespace
}  // namespace cli_test
