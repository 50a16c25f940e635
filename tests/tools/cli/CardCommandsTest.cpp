// SPDX-License-Identifier: Apache-2.0
// The commands that use the holder's card, on emulated cards: card, pin,
// sign, cert export, seal and open, and what they do without a card.
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <signal.h>
#include <sys/stat.h>

#include <sstream>

#include "CliSupport.h"

namespace cli_test {
namespace {

// Cuts the text at each separator, which may be several characters long, and keeps empty parts:
// "a##b" gives "a" and "b", "a##" gives "a" and "". A text without the separator comes back as one
// part, so the result is never empty. The separator must not be empty, or start would never move
// on.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto at = text.find(separator); at != std::string::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Takes line ends off the end only, so that a printed value can be measured without the newline
// after it.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

using CardCommands = VeskaTest;

// The JSON and the text form come from two separate runs whose field names are compared, so a
// field added to one form alone fails here.
TEST_F(CardCommands, CardShowsTheHolderOfTheProbedCard) {
    const RunResult json = RunVeska({"--json", "card"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(JsonValue(json.out, "reader"), Bench().ReaderName(0));
    EXPECT_EQ(JsonValue(json.out, "reader_type"), "200");
    EXPECT_EQ(JsonValue(json.out, "certificate_id"), "5E1103000000000000A1");
    EXPECT_EQ(JsonValue(json.out, "name"), "张伟");
    EXPECT_EQ(JsonValue(json.out, "atr")->substr(0, 2), "3b");
    const RunResult text = RunVeska({"card"});
    EXPECT_EQ(JsonFieldNames(json.out), TextFieldNames(text.out));
    EXPECT_NE(text.out.find("enterprise_name: 北京维斯卡科技有限公司\n"), std::string::npos)
        << text.out;
}

TEST_F(CardCommands, CardOpensTheNamedReader) {
    // The name is a reader type and an index within that type: 900:1 is the reader in slot 3 of
    // the bench, reported as type 900 and index 1.
    const RunResult token = RunVeska({"--json", "card", "--reader", "900:1"});
    ASSERT_EQ(token.status, 0) << token.err;
    EXPECT_EQ(JsonValue(token.out, "reader"), Bench().ReaderName(3));
    EXPECT_EQ(JsonValue(token.out, "reader_type"), "900");
    EXPECT_EQ(JsonValue(token.out, "reader_index"), "1");
    // This name has the right form but opens no card, so it ends with the card status and not as a
    // usage error.
    const RunResult nothing = RunVeska({"card", "--reader", "200:4"});
    EXPECT_EQ(nothing.status, kCard);
    EXPECT_NE(nothing.err.find("errcode = "), std::string::npos) << nothing.err;
}

// The status decides which of the last two fields counts: slot when it is 0, expected otherwise.
// The other one is a filler.
struct NamedReaderCase {
    std::string reader;  // the --reader text
    int status;
    int slot;              // the reader opened (status 0)
    std::string expected;  // part of the message (otherwise)
};

// --reader names a reader whose index moves when cards move: by its PC/SC
// name or by the start of its card's ATR.
TEST_F(CardCommands, ReaderIsNamedByItsPcscNameOrTheStartOfItsAtr) {
    // Blanks, colons and letter case in an ATR make no difference. The two long ones agree in
    // their first eight bytes and part at the ninth, 03 against 06, so each fits one card. The
    // start 3b7e fits both, which is a usage error because the choice is left open. The text ffff
    // is still read as the start of an ATR and finds no card, while "no such reader" is neither a
    // known name nor hex digits.
    const NamedReaderCase cases[] = {
        {Bench().ReaderName(3), 0, 3, ""},
        {"3B 7E 11 00 00 86 80 00 03", 0, 0, ""},
        {"3b:7e:11:00:00:86:80:00:06:10:00:00:04", 0, 3, ""},
        {"3b7e", kUsage, 0, "fits the cards in " + Bench().ReaderName(0) + " and "},
        {Bench().ReaderName(1), kCard, 0, "reader " + Bench().ReaderName(1) + " has no card"},
        {"ffff", kCard, 0, "no card's ATR begins with ffff"},
        {"no such reader", kUsage, 0, "a reader name as `veska readers` shows it"},
    };
    for (const NamedReaderCase& c : cases) {
        SCOPED_TRACE(c.reader);
        const RunResult run = RunVeska({"--json", "card", "--reader", c.reader});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(JsonValue(run.out, "reader"), Bench().ReaderName(c.slot)) << run.out;
        } else {
            // With --json the error is JSON too. A missing message becomes an empty text, so the
            // search fails the test instead of reading an empty optional.
            EXPECT_NE(JsonValue(run.err, "message").value_or("").find(c.expected),
                      std::string::npos)
                << run.err;
        }
    }
}

// The runs share one emulated card, and its counter carries over from run to run: the wrong PINs
// leave 2, then 1, then 0 tries. Moving or adding a run changes the numbers expected after it.
TEST_F(CardCommands, PinVerifyReadsThePinFromADescriptor) {
    const RunResult good =
        RunVeska({"pin", "verify", "--pin-fd", "3"}, {.pinFd3 = std::string(kPin) + "\n"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, "verified: true\n");

    // A wrong PIN is an answer as well as an error: the result goes to standard output and the
    // error to standard error, both as JSON. This PIN has no newline after it, which must make no
    // difference.
    const RunResult wrong =
        RunVeska({"--json", "pin", "verify", "--pin-fd", "3"}, {.pinFd3 = "11111111"});
    EXPECT_EQ(wrong.status, kPinStatus);
    EXPECT_EQ(JsonValue(wrong.out, "verified"), "false");
    EXPECT_EQ(JsonValue(wrong.out, "retries_left"), "2");
    EXPECT_EQ(JsonValue(wrong.err, "code"), "51032");
    EXPECT_EQ(JsonValue(wrong.err, "message"), "口令无效,还可以重试2次, errcode = 51032");

    // The code moves with the counter: 51032 with two tries left, 51031 with one. The text form is
    // compared whole, so a change of wording or indentation has to be made here too.
    const RunResult again = RunVeska({"pin", "verify", "--pin-fd", "3"}, {.pinFd3 = "11111111\n"});
    EXPECT_EQ(again.out, "verified: false\nlocked: false\nretries_left: 1\n");
    EXPECT_EQ(again.err,
              "veska pin verify: 口令无效,还可以重试1次, errcode = 51031\n"
              "  wrong PIN\n"
              "  what to do: Enter the holder's PIN again; the card locks after the last try.\n"
              "  tries left: 1\n");

    // The last try locks the PIN; the right PIN is refused from then on.
    for (const char* pin : {"11111111\n", "12345678\n"}) {
        const RunResult locked = RunVeska({"pin", "verify", "--pin-fd", "3"}, {.pinFd3 = pin});
        EXPECT_EQ(locked.status, kPinStatus);
        EXPECT_EQ(locked.out, "verified: false\nlocked: true\nretries_left: 0\n") << pin;
        EXPECT_NE(locked.err.find("  the PIN is locked: no tries left\n"), std::string::npos)
            << locked.err;
    }
    // Once locked, the card gives a code of its own, 51080, in place of those for a wrong PIN,
    // even though this PIN is the right one.
    const RunResult json =
        RunVeska({"--json", "pin", "verify", "--pin-fd", "3"}, {.pinFd3 = "12345678\n"});
    EXPECT_EQ(JsonValue(json.err, "code"), "51080");
    EXPECT_EQ(JsonValue(json.err, "locked"), "true");
    EXPECT_EQ(JsonValue(json.err, "retries_left"), "0");
}

TEST_F(CardCommands, PinVerifyAsksTheTerminalWithoutEcho) {
    RunOptions terminal;
    terminal.terminal = true;
    // Each pair is a prompt to wait for and what is typed once it shows. Typing earlier could
    // reach the terminal while its echo is still on.
    terminal.typedAfterPrompt = {{"PIN: ", kPin}};
    const RunResult run = RunVeska({"pin", "verify"}, terminal);
    EXPECT_EQ(run.status, 0) << run.err << run.terminal;
    EXPECT_EQ(run.out, "verified: true\n");
    EXPECT_NE(run.terminal.find("PIN: "), std::string::npos);
    // The terminal's record holds whatever was echoed, so finding the PIN in it means that the
    // echo was on while the PIN was typed.
    EXPECT_EQ(run.terminal.find(kPin), std::string::npos) << "the PIN was echoed: " << run.terminal;
}

TEST_F(CardCommands, InterruptingThePinPromptGivesTheEchoBack) {
    RunOptions terminal;
    terminal.terminal = true;
    // The byte 03 is Ctrl-C, which the terminal turns into SIGINT. It comes after four characters,
    // so the prompt is cut off in the middle of a PIN.
    terminal.typedAfterPrompt = {{"PIN: ", "1234\x03"}};
    const RunResult run = RunVeska({"pin", "verify"}, terminal);
    // The tool has to die of the signal and not exit with a status, so that the shell which
    // started it sees an interrupted command. The echo must be back on by then, or the user would
    // go on typing blind.
    EXPECT_EQ(run.signal, SIGINT) << run.terminal;
    EXPECT_TRUE(run.terminalEchoes);
    EXPECT_TRUE(run.out.empty());
}

// Stopped in the middle of the PIN (Ctrl-Z, or SIGSTOP from elsewhere) and
// continued by the shell's fg, which had turned the echo on: the prompt
// starts again with the echo off, and what was typed before the stop is no
// part of the PIN (a PIN of 12 characters would be refused).
TEST_F(CardCommands, AStoppedPinPromptStartsAgainWithoutEcho) {
    // The two stops differ in what the tool can do about them. Ctrl-Z sends SIGTSTP, which a
    // program can catch to tidy up the terminal first. SIGSTOP cannot be caught, so the tool can
    // only put things right after it is continued.
    for (const bool byCtrlZ : {true, false}) {
        const char* how = byCtrlZ ? "Ctrl-Z" : "SIGSTOP";
        TerminalJob job({"pin", "verify"});
        ASSERT_TRUE(job.WaitFor("PIN: ")) << how;
        EXPECT_FALSE(job.Echoes()) << how;
        job.Type("8765");
        if (byCtrlZ) {
            job.Type("\x1a");
        } else {
            job.SendStop();
        }
        // The echo is looked at only once the job has really stopped; before that the prompt may
        // still hold the terminal with the echo off.
        ASSERT_TRUE(job.WaitUntilStopped()) << how;
        EXPECT_TRUE(job.Echoes()) << how << ": the shell has its terminal back";
        job.Continue();
        ASSERT_TRUE(job.WaitFor("PIN: ")) << how << ": no new prompt after fg";
        EXPECT_FALSE(job.Echoes()) << how << ": the echo is on after fg";
        job.Type(std::string(kPin) + "\n");
        const RunResult run = job.Finish();
        EXPECT_EQ(run.status, 0) << how << ": " << run.err << run.terminal;
        EXPECT_EQ(run.out, "verified: true\n") << how;
        EXPECT_EQ(run.terminal.find(kPin), std::string::npos) << how << ": " << run.terminal;
        EXPECT_TRUE(run.terminalEchoes) << how;
    }
}

// A PIN the cards never take is refused before the card is asked: the card
// sees no VERIFY of the holder's PIN, and its counter is still full.
TEST_F(CardCommands, PinVerifyRefusesAWrongLengthWithoutSpendingATry) {
    // The history is emptied first, so that a VERIFY found in it below can only come from the runs
    // of this test.
    ASSERT_TRUE(Bench().Control(0, "history-clear"));
    // Too short by four and by one, too long by one, and the right PIN with a blank after it. The
    // last shows that only the line end is taken off: a blank counts as a ninth character.
    for (const char* pin : {"1234", "1234567", "123456789", "12345678 "}) {
        const RunResult run =
            RunVeska({"pin", "verify", "--pin-fd", "3"}, {.pinFd3 = std::string(pin) + "\n"});
        EXPECT_EQ(run.status, kPinStatus) << pin;
        EXPECT_NE(run.err.find("8 characters"), std::string::npos) << pin << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << pin << ": " << run.out;
    }
    std::string history;
    ASSERT_TRUE(Bench().Control(0, "history", &history)) << history;
    EXPECT_EQ(history.find("00200082"), std::string::npos) << history;  // the holder's VERIFY
    // One PIN of the right length but the wrong digits now leaves 2 tries, as the first wrong PIN
    // on a fresh card does. Had any of the four refusals above spent a try, fewer would be left.
    const RunResult wrong =
        RunVeska({"--json", "pin", "verify", "--pin-fd", "3"}, {.pinFd3 = "11111111"});
    EXPECT_EQ(JsonValue(wrong.out, "retries_left"), "2") << wrong.out;
}

TEST_F(CardCommands, PinVerifyWithoutTerminalOrDescriptorIsAUsageError) {
    // With neither a terminal nor a descriptor there is nowhere to read a PIN from, and the
    // message has to name the option that helps.
    const RunResult run = RunVeska({"pin", "verify"});
    EXPECT_EQ(run.status, kUsage);
    EXPECT_NE(run.err.find("--pin-fd"), std::string::npos) << run.err;
}

TEST_F(CardCommands, PinChangeTakesTheNewPinForTheOld) {
    const std::string newPin = "87654321";
    // On the descriptor the current PIN is the first line and the new one the second. There is no
    // repeat, which only the terminal asks for.
    const RunResult change = RunVeska({"pin", "change", "--pin-fd", "3"},
                                      {.pinFd3 = std::string(kPin) + "\n" + newPin + "\n"});
    ASSERT_EQ(change.status, 0) << change.err;
    EXPECT_EQ(change.out, "changed: true\n");
    EXPECT_EQ(RunVeska({"pin", "verify", "--pin-fd", "3"}, {.pinFd3 = newPin}).status, 0);
    // The old PIN must no longer work. This run spends a try on the card, and the change below has
    // to succeed all the same.
    EXPECT_EQ(RunVeska({"pin", "verify", "--pin-fd", "3"}, {.pinFd3 = kPin}).status, kPinStatus);

    RunOptions terminal;
    terminal.terminal = true;
    // The card now holds the new PIN, so the terminal run starts from that one and puts the usual
    // PIN back.
    terminal.typedAfterPrompt = {
        {"Current PIN: ", newPin}, {"New PIN: ", kPin}, {"New PIN again: ", kPin}};
    const RunResult typed = RunVeska({"--json", "pin", "change"}, terminal);
    EXPECT_EQ(typed.status, 0) << typed.err << typed.terminal;
    EXPECT_EQ(typed.terminal.find(newPin), std::string::npos);
    EXPECT_EQ(RunVeska({"pin", "verify", "--pin-fd", "3"}, {.pinFd3 = kPin}).status, 0);
}

TEST_F(CardCommands, PinChangeRefusesWhatTheCardCannotTake) {
    // Both PINs are checked for their length, the current one (4 characters) as well as the new
    // one (9), and an input that ends after the first line counts as a missing PIN.
    const std::pair<const char*, const char*> cases[] = {
        {"1234\n87654321\n", "8 characters"},       // short current PIN
        {"12345678\n876543210\n", "8 characters"},  // long new PIN
        {"12345678\n", "no PIN given"},             // no new PIN
    };
    for (const auto& [input, message] : cases) {
        const RunResult run = RunVeska({"pin", "change", "--pin-fd", "3"}, {.pinFd3 = input});
        EXPECT_EQ(run.status, kPinStatus) << input;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    RunOptions terminal;
    terminal.terminal = true;
    // The two entries of the new PIN differ in the last digit only. The current PIN is right, so
    // the mismatch is the one reason left to refuse.
    terminal.typedAfterPrompt = {
        {"Current PIN: ", kPin}, {"New PIN: ", "87654321"}, {"New PIN again: ", "87654322"}};
    const RunResult differ = RunVeska({"pin", "change"}, terminal);
    EXPECT_EQ(differ.status, kPinStatus);
    EXPECT_NE(differ.err.find("differ"), std::string::npos) << differ.err;
    // The old PIN still opens the card, so none of the refused changes took effect.
    EXPECT_EQ(RunVeska({"pin", "verify", "--pin-fd", "3"}, {.pinFd3 = kPin}).status, 0);
}

TEST_F(CardCommands, SignaturesVerifyWithOpenSsl) {
    const Bytes data = BytesOf("2026年12月 社会保险申报");
    const std::string file = TempFile("data", data);
    const RunResult run = RunVeska({"sign", "--pin-fd", "3", file}, {.pinFd3 = kPin});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string signature = Trimmed(run.out);
    // A signature of 128 bytes, from a 1024-bit RSA key, takes 43 groups of 4 characters in
    // Base64: 172.
    EXPECT_EQ(signature.size(), 172u);
    // The check uses OpenSSL and the certificate from the fixtures, not the tool itself, so that a
    // mistake made alike in signing and verifying cannot hide.
    EXPECT_TRUE(
        OpenSslVerifies(ReadFileBytes(Fixture("card300-sign.der")), data, DecodeBase64(signature)));

    // The token behind the 950 mark signs with its own key.
    const RunResult token =
        RunVeska({"--json", "sign", "--reader", "950:1", "--pin-fd", "3", file}, {.pinFd3 = kPin});
    ASSERT_EQ(token.status, 0) << token.err;
    EXPECT_TRUE(OpenSslVerifies(ReadFileBytes(Fixture("card600-950-sign.der")), data,
                                DecodeBase64(*JsonValue(token.out, "signature"))));

    // And veska verify agrees.
    const std::string signatureFile = TempFile("signature", BytesOf(run.out));
    EXPECT_EQ(
        RunVeska({"verify", "--cert", Fixture("card300-sign.der"), file, signatureFile}).status, 0);
}

TEST_F(CardCommands, MultiSignatureSignsEachItem) {
    const std::vector<std::string> items = {"第一项", "second item", "3"};
    // The same mark separates the items in the input and the signatures in the output. It cannot
    // occur inside a signature, as # is no Base64 character.
    const std::string file =
        TempFile("items", BytesOf(items[0] + "##" + items[1] + "##" + items[2]));
    const RunResult run =
        RunVeska({"--json", "sign", "--multi", "##", "--pin-fd", "3", file}, {.pinFd3 = kPin});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> signatures = Split(*JsonValue(run.out, "signature"), "##");
    ASSERT_EQ(signatures.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each signature covers its item alone, without the separators, and they come in the order
        // of the items.
        EXPECT_TRUE(OpenSslVerifies(ReadFileBytes(Fixture("card300-sign.der")), BytesOf(items[i]),
                                    DecodeBase64(signatures[i])))
            << i;
    }
}

TEST_F(CardCommands, SignRefusesAWrongPin) {
    const std::string file = TempFile("data", BytesOf("data"));
    const RunResult wrong = RunVeska({"sign", "--pin-fd", "3", file}, {.pinFd3 = "11111111"});
    EXPECT_EQ(wrong.status, kPinStatus);
    EXPECT_TRUE(wrong.out.empty());
    // The last digit is left open, because it follows the number of tries left.
    EXPECT_NE(wrong.err.find("errcode = 5103"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("\n  tries left: 2\n"), std::string::npos) << wrong.err;
    EXPECT_EQ(RunVeska({"sign", "--pin-fd", "3", file}, {.pinFd3 = "1234"}).status, kPinStatus);
    // The PIN is right here, so the status can only come from the data file that does not exist.
    EXPECT_EQ(RunVeska({"sign", "--pin-fd", "3", TempPath("missing")}, {.pinFd3 = kPin}).status,
              kIo);
}

TEST_F(CardCommands, CertExportWritesCertificatesOpenSslReads) {
    const RunResult der = RunVeska({"cert", "export", "--sign", "-o", TempPath("sign.der")});
    ASSERT_EQ(der.status, 0) << der.err;
    const Bytes exported = ReadFileBytes(TempPath("sign.der"));
    EXPECT_TRUE(ParseDer(exported));
    EXPECT_EQ(exported, ReadFileBytes(Fixture("card300-sign.der")));
    // With -o the certificate goes to the file, and standard output carries a report with its
    // length. Without -o, as below, standard output is the certificate itself.
    EXPECT_NE(der.out.find("length: " + std::to_string(exported.size())), std::string::npos)
        << der.out;

    const RunResult pem = RunVeska({"cert", "export", "--enc", "--pem"});
    ASSERT_EQ(pem.status, 0) << pem.err;
    // The BIO reads straight from the text of pem and makes no copy, so pem has to outlive it.
    const test_support::BioPtr bio(
        BIO_new_mem_buf(pem.out.data(), static_cast<int>(pem.out.size())));
    const test_support::X509Ptr x509(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(x509);
    // A null pointer makes i2d_X509 allocate the buffer itself, which is why OPENSSL_free has to
    // release it. Encoding the certificate as DER again lets it be compared byte for byte with the
    // fixture.
    unsigned char* encoded = nullptr;
    const int length = i2d_X509(x509.get(), &encoded);
    EXPECT_EQ(Bytes(encoded, encoded + length), ReadFileBytes(Fixture("card300-enc.der")));
    OPENSSL_free(encoded);

    const RunResult json = RunVeska({"--json", "cert", "export", "--sign"});
    EXPECT_EQ(DecodeBase64(*JsonValue(json.out, "data")), exported);
    EXPECT_EQ(JsonValue(json.out, "format"), "der");
}

// The session key of the envelope, taken out with OpenSSL and the card's key.
Bytes SessionKey(const Bytes& envelope) {
    FILE* file = std::fopen(Fixture("card300-key.pem").c_str(), "r");
    test_support::PkeyPtr key(file ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr)
                                   : nullptr);
    if (file) std::fclose(file);
    const test_support::PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    // The envelope begins with a block of 128 bytes, the session key encrypted for the card's RSA
    // key. The length goes in as the room in the buffer and comes back as the size of the key, to
    // which the buffer is then cut.
    Bytes plain(128);
    std::size_t length = plain.size();
    // The order matters: the key and the size of the envelope are checked before anything is
    // decrypted, so a short envelope is not read past its end. A failure returns no bytes, which
    // the size check of the caller then reports.
    if (!key || envelope.size() < 128 || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, envelope.data(), 128) != 1) {
        return {};
    }
    plain.resize(length);
    return plain;
}

TEST_F(CardCommands, SealedEnvelopesOpen) {
    // The second term shifts the pattern as it goes, so that it does not simply repeat every 256
    // bytes and a lost or swapped block shows.
    Bytes data(300000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    const std::string in = TempFile("data", data);
    const RunResult seal = RunVeska(
        {"--json", "seal", "--cert", Fixture("card300-enc.der"), in, TempPath("envelope")});
    ASSERT_EQ(seal.status, 0) << seal.err;
    const Bytes envelope = ReadFileBytes(TempPath("envelope"));
    // The key block, the data and the padding. The padding fills the last block of 16 or adds a
    // whole one: 300000 is a multiple of 16, so 16 bytes are added and the envelope has 128 +
    // 300000 + 16 = 300144.
    EXPECT_EQ(envelope.size(), 128 + data.size() - data.size() % 16 + 16);
    EXPECT_EQ(JsonValue(seal.out, "envelope_bytes"), std::to_string(envelope.size()));
    EXPECT_EQ(SessionKey(envelope).size(), 16u);

    const RunResult open = RunVeska({"open", TempPath("envelope"), TempPath("opened")});
    ASSERT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(ReadFileBytes(TempPath("opened")), data);

    // Through standard output, and for a certificate in PEM.
    const RunResult pem = RunVeska({"cert", "export", "--enc", "--pem", "-o", TempPath("enc.pem")});
    ASSERT_EQ(pem.status, 0);
    ASSERT_EQ(RunVeska({"seal", "--cert", TempPath("enc.pem"), in, TempPath("envelope2")}).status,
              0);
    // With "-" the plaintext is all that may appear on standard output; a single line of report
    // would break the comparison.
    const RunResult toStdout = RunVeska({"open", TempPath("envelope2"), "-"});
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(BytesOf(toStdout.out), data);
}

TEST_F(CardCommands, EnvelopesThatCannotBeSealedOrOpened) {
    const std::string small = TempFile("small", BytesOf("x"));
    // One byte more than 8 MiB, which is enough for seal to refuse the file.
    const std::string tooLarge = TempFile("large", Bytes(8 * 1024 * 1024 + 1, 'a'));
    EXPECT_EQ(
        RunVeska({"seal", "--cert", Fixture("card300-enc.der"), tooLarge, TempPath("e")}).status,
        kIo);
    EXPECT_EQ(RunVeska({"seal", "--cert", small, small, TempPath("e")}).status, kIo);
    EXPECT_EQ(
        RunVeska({"seal", "--cert", Fixture("card300-enc.der"), TempPath("missing"), TempPath("e")})
            .status,
        kIo);
    EXPECT_EQ(RunVeska({"open", small, TempPath("o")}).status, kIo);  // shorter than a key block

    // The 128 bytes of a key block and two cipher blocks: long enough to pass the length check
    // that stopped the small file, so the refusal comes from the attempt to open it and has
    // another status.
    const std::string garbage = TempFile("garbage", Bytes(128 + 32, 0x5a));
    const RunResult refused = RunVeska({"open", garbage, TempPath("o")});
    EXPECT_EQ(refused.status, kVerification);
    EXPECT_NE(refused.err.find("errcode = "), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(TempPath("o")));
}

// The names in the folder, to see that no temporary file stayed behind.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator gives the names in no fixed order; sorted, they can be compared with a written
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned ModeOf(const std::string& path) {
    // lstat looks at the name itself, so a link left in place would show its own mode and not that
    // of its target. A missing file gives 0, which no expected mode here equals.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The opened plaintext only its owner may read, whatever the umask; a link at
// the output name is replaced, not followed (its target stays untouched).
TEST_F(CardCommands, OpenedDataIsPrivateAndNeverWrittenThroughALink) {
    const Bytes data = BytesOf("工资单 2026-12: confidential");
    const std::string envelope = TempPath("envelope");
    ASSERT_EQ(
        RunVeska({"seal", "--cert", Fixture("card300-enc.der"), TempFile("data", data), envelope})
            .status,
        0);
    const std::string folder = std::filesystem::path(envelope).parent_path().string();
    const Bytes untouched = BytesOf("the link's target");
    const std::string target = TempFile("target", untouched);
    // One link leads to a file that exists and one to a name that does not. Writing through the
    // first would change the target, writing through the second would create "nowhere"; both are
    // checked at the end.
    std::filesystem::create_symlink(target, TempPath("to-target"));
    std::filesystem::create_symlink(TempPath("nowhere"), TempPath("dangling"));
    const mode_t umaskBefore = umask(0);  // the tool inherits it: files would be 0666
    for (const char* out : {"opened", "to-target", "dangling"}) {
        const RunResult run = RunVeska({"open", envelope, TempPath(out)});
        EXPECT_EQ(run.status, 0) << out << ": " << run.err;
        EXPECT_EQ(ModeOf(TempPath(out)), 0600u) << out;
        // symlink_status does not follow links. A plain status would see the regular file behind a
        // link and pass even if the link were still there.
        EXPECT_TRUE(
            std::filesystem::is_regular_file(std::filesystem::symlink_status(TempPath(out))))
            << out;
        EXPECT_EQ(ReadFileBytes(TempPath(out)), data) << out;
    }
    // The umask belongs to the whole test process, so it is put back for the tests that follow.
    // The loop uses only EXPECT checks, which do not return early and skip this line.
    umask(umaskBefore);
    EXPECT_EQ(ReadFileBytes(target), untouched);
    EXPECT_FALSE(std::filesystem::exists(TempPath("nowhere")));
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"dangling", "data", "envelope",
                                                             "opened", "target", "to-target"}));
}

// An opening that fails, on the card or while writing, leaves no file: an
// earlier file at the name keeps its contents, and no temporary file stays.
TEST_F(CardCommands, AFailedOpeningLeavesNoFile) {
    const std::string envelope = TempPath("envelope");
    ASSERT_EQ(RunVeska({"seal", "--cert", Fixture("card300-enc.der"),
                        TempFile("data", Bytes(100000, 'p')), envelope})
                  .status,
              0);
    const std::string garbage = TempFile("garbage", Bytes(128 + 32, 0x5a));
    const Bytes earlier = BytesOf("an earlier file");
    // A case names the input and the output, the limit on the size of files the tool may write (0
    // in the cases without one) and the exit status expected.
    struct FailureCase {
        const char* name;
        std::string in, out;
        long fileSizeLimit;
        int status;
    };
    // The limit of 4096 bytes stands in for a full disk: the 100000 bytes of plaintext cannot be
    // written whole, so the writing fails after the envelope itself has proved good.
    const FailureCase cases[] = {
        {"not an envelope for this card", garbage, "new", 0, kVerification},
        {"not an envelope, earlier file", garbage, "earlier", 0, kVerification},
        {"the disk fills up", envelope, "new", 4096, kIo},
        {"the disk fills up, earlier file", envelope, "earlier", 4096, kIo},
        {"no such folder", envelope, "missing/new", 0, kIo},
    };
    for (const FailureCase& c : cases) {
        // The earlier file is written anew for each case, so damage done by one case is not blamed
        // on the next. It also keeps the expected folder the same throughout, whether or not the
        // case writes to that name.
        TempFile("earlier", earlier);
        const RunResult run =
            RunVeska({"open", c.in, TempPath(c.out)}, {.fileSizeLimit = c.fileSizeLimit});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_EQ(ReadFileBytes(TempPath("earlier")), earlier) << c.name;
        EXPECT_EQ(FolderNames(std::filesystem::path(envelope).parent_path().string()),
                  (std::vector<std::string>{"data", "earlier", "envelope", "garbage"}))
            << c.name;
    }
}

TEST_F(CardCommands, ProgressShowsOnlyOnATerminal) {
    const std::string in = TempFile("data", Bytes(1000, 'a'));
    RunOptions terminal;
    terminal.terminal = true;
    // Standard error is put on the terminal too, as progress is shown there. The second run has no
    // terminal and must leave standard error quite empty.
    terminal.stderrOnTerminal = true;
    const RunResult shown =
        RunVeska({"seal", "--cert", Fixture("card300-enc.der"), in, TempPath("e1")}, terminal);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.terminal.find("[veska] sealing"), std::string::npos) << shown.terminal;
    const RunResult quiet =
        RunVeska({"seal", "--cert", Fixture("card300-enc.der"), in, TempPath("e2")});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(CardCommands, WithoutACardTheCardCommandsEndWithTheCardStatus) {
    EjectAll();
    const std::string file = TempFile("data", BytesOf("data"));
    // Sealing is among them although its certificate comes from a file: it needs a card as well.
    const std::vector<std::vector<std::string>> cases = {
        {"card"},
        {"card", "--reader", "200:1"},
        {"pin", "verify", "--pin-fd", "3"},
        {"sign", "--pin-fd", "3", file},
        {"cert", "export", "--sign"},
        {"seal", "--cert", Fixture("card300-enc.der"), file, TempPath("e")},
    };
    for (const auto& arguments : cases) {
        // Each run gets the right PIN, so that a missing one cannot be the reason why pin or sign
        // fails.
        const RunResult run = RunVeska(arguments, {.pinFd3 = kPin});
        EXPECT_EQ(run.status, kCard) << arguments[0] << ": " << run.err;
        EXPECT_NE(run.err.find("errcode = "), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    const RunResult json = RunVeska({"--json", "card"});
    // The JSON error repeats the exit status in a field of its own, beside the error code.
    EXPECT_EQ(JsonValue(json.err, "status"), "3");
    EXPECT_TRUE(JsonValue(json.err, "code").has_value());
}

}  // namespace
}  // namespace cli_test
