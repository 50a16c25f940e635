// SPDX-License-Identifier: Apache-2.0
// Every card operation the exports reach, on every family, through driver
// readers and PC/SC readers: what the card receives and what comes back.
#include <gtest/gtest.h>

#include <typeinfo>

#include "CardOnReader.h"
#include "card/CosCard300.h"
#include "card/CosCardGeneric.h"
#include "common/ErrorCodes.h"

namespace cardtest {
namespace {

namespace err = vk::err;

// Both PINs have eight characters. ChangePin, SignHash and SignData take a PIN without a length,
// so a shorter one must not be passed there.
const Bytes kUserPin = FromText("12345678");
const Bytes kOtherPin = FromText("87654321");

// The subclass adds nothing but a suite name of its own, under which the tests are instantiated at
// the end.
class CardOperations : public CardOnReader {};

TEST_P(CardOperations, FamilyChoosesTheCardClass) {
    // typeid of the object behind the reference gives its exact class, so a class derived from the
    // expected one would fail too.
    const std::type_info& expected = spot().family == Family::k300   ? typeid(vk::CosCard300)
                                     : spot().family == Family::k400 ? typeid(vk::CosCard400)
                                     : spot().family == Family::k600 ? typeid(vk::CosCard600)
                                                                     : typeid(vk::CosCardGeneric);
    EXPECT_EQ(typeid(card()), expected);
}

TEST_P(CardOperations, CheckCardPresentsTheBuiltInPin) {
    EXPECT_EQ(card().CheckCard(), err::kOk);
    // Opening the card already presented this PIN, but Open cleared the history afterwards, so
    // exactly one command is left.
    EXPECT_EQ(History(), std::vector<std::string>{BuiltInPinVerify()});
}

TEST_P(CardOperations, BuiltInPinFollowsTheSetting) {
    ScopedSettings settings("builtInPin = 11111111\npinChangeMasterKey = A5EB45A74E81ED5C");
    // Opened without the check: with the wrong PIN set, CheckCard inside Open would fail the test
    // before it starts.
    Reopen(false);
    EXPECT_EQ(card().CheckCard(), err::kCardInvalid);  // the card knows 90815090
    const std::string header = Is300Family(spot().family) ? "0020008A08" : "0020000408";
    // Eight times the character '1', 0x31.
    EXPECT_EQ(History(), std::vector<std::string>{header + "3131313131313131"});
}

// Before the user PIN the card object presents the built-in PIN again, so each VerifyPin shows as
// two commands. The PIN goes out with its real length and without filling: 08 for eight
// characters, 06 for six.
TEST_P(CardOperations, VerifyPinSendsThePinWithItsLength) {
    const std::string userHeader = Is300Family(spot().family) ? "00200082" : "00200001";
    EXPECT_EQ(card().VerifyPin(kUserPin.data(), 8), err::kOk);
    EXPECT_EQ(History(),
              (std::vector<std::string>{BuiltInPinVerify(), userHeader + "08" + ToHex(kUserPin)}));
    ClearHistory();
    // The six characters are a wrong PIN and use up one of three tries, so the next test needs a
    // fresh card.
    MarkCardUsed();
    const Bytes sixCharacters = FromText("123456");
    EXPECT_EQ(card().VerifyPin(sixCharacters.data(), 6), err::kPinWrong + 2);
    EXPECT_EQ(History(), (std::vector<std::string>{BuiltInPinVerify(),
                                                   userHeader + "06" + ToHex(sixCharacters)}));
}

// The error code carries the tries left: kPinWrong + 2, then + 1, then kPinLocked instead of + 0.
// Once blocked, the right PIN is refused as well. The counts hold only from a full counter.
TEST_P(CardOperations, WrongPinsCountDownUntilThePinIsBlocked) {
    MarkCardUsed();
    const Bytes wrong = FromText("00000000");
    EXPECT_EQ(card().VerifyPin(wrong.data(), 8), err::kPinWrong + 2);
    EXPECT_EQ(card().VerifyPin(wrong.data(), 8), err::kPinWrong + 1);
    EXPECT_EQ(card().VerifyPin(wrong.data(), 8), err::kPinLocked);
    EXPECT_EQ(card().VerifyPin(kUserPin.data(), 8), err::kPinLocked);
}

// The length is checked before anything is sent, so not even the built-in PIN reaches the card. A
// zero length or a null PIN is a different error from one that is too long.
TEST_P(CardOperations, PinTooLongForTheCommandIsRefusedBeforeSending) {
    const Bytes longPin(251, '1');
    EXPECT_EQ(card().VerifyPin(longPin.data(), 251), err::kPinLength);
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(card().VerifyPin(kUserPin.data(), 0), err::kCardBadArgument);
    EXPECT_EQ(card().VerifyPin(nullptr, 8), err::kCardBadArgument);
}

TEST_P(CardOperations, ChangesThePinAndBack) {
    // Marked first: if an expectation fails midway, the card may be left with the other PIN.
    MarkCardUsed();
    ASSERT_EQ(card().ChangePin(kUserPin.data(), kOtherPin.data()), err::kOk);
    const std::vector<std::string> sent = History();
    // Guards the call to front() below.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), BuiltInPinVerify());
    if (Is300Family(spot().family)) {
        // GET CHALLENGE for the session key, then 84 5E 01 82 1C: 24 enciphered
        // bytes and a 4-byte MAC, 33 bytes in all.
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[1], "0084000008");
        EXPECT_EQ(sent[2].substr(0, 10), "845E01821C");
        EXPECT_EQ(sent[2].size(), 2u * 33);
        EXPECT_EQ(sent[2].find(ToHex(kUserPin)), std::string::npos);  // enciphered
    } else {
        ASSERT_EQ(sent.size(), 2u);
        // The plain form: length 0x10 is 16, the old PIN and the new one with eight bytes each.
        EXPECT_EQ(sent[1], "8024000110" + ToHex(kUserPin) + ToHex(kOtherPin));
    }
    // The old PIN must now fail, which costs one of the three tries; then the new one must pass.
    // The change back proves that the new PIN also serves as the old PIN of a change.
    EXPECT_EQ(card().VerifyPin(kUserPin.data(), 8), err::kPinWrong + 2);
    EXPECT_EQ(card().VerifyPin(kOtherPin.data(), 8), err::kOk);
    EXPECT_EQ(card().ChangePin(kOtherPin.data(), kUserPin.data()), err::kOk);
    EXPECT_EQ(card().VerifyPin(kUserPin.data(), 8), err::kOk);
}

// The wrong old PIN costs a try, and the two left are added to kPinChangeFailed just as VerifyPin
// adds them to kPinWrong.
TEST_P(CardOperations, WrongOldPinFailsTheChangeWithTheRetryCount) {
    MarkCardUsed();
    EXPECT_EQ(card().ChangePin(kOtherPin.data(), kUserPin.data()), err::kPinChangeFailed + 2);
    EXPECT_EQ(card().ChangePin(nullptr, kUserPin.data()), err::kCardBadArgument);
}

// Tries no key at all, a key of 14 digits (7 bytes instead of 8), and one of 16 characters whose
// last is not a hex digit. Each ends in the settings error with no command sent, so no try is used
// up.
TEST_P(CardOperations, SecuredPinChangeNeedsTheMasterKeySetting) {
    if (!Is300Family(spot().family)) GTEST_SKIP() << "plain PIN change";
    // The settings are read when the card is opened.
    for (const char* setting :
         {"", "pinChangeMasterKey = A5C3E1F70B29D4", "pinChangeMasterKey = A5G0Y7V34L18K44N"}) {
        // Destroyed at the end of each round, which puts the fixture settings back. That is why
        // wrongKey below is created only after the loop.
        ScopedSettings settings(setting);
        Reopen();
        EXPECT_EQ(card().ChangePin(kUserPin.data(), kOtherPin.data()), err::kIniFile) << setting;
        EXPECT_TRUE(History().empty()) << setting;
    }
    // Another master key gives another card key: the card refuses the MAC.
    ScopedSettings wrongKey("pinChangeMasterKey = 0123456789ABCDEF");
    Reopen();
    MarkCardUsed();
    // No retry count is added here: the MAC is what fails, not the PIN.
    EXPECT_EQ(card().ChangePin(kUserPin.data(), kOtherPin.data()), err::kPinChangeFailed);
}

// The secured command computed here with OpenSSL from a challenge the card
// answers as scripted (the card then refuses it: it never issued that
// challenge).
TEST_P(CardOperations, SecuredCommandFollowsFromTheChallenge) {
    if (!Is300Family(spot().family)) GTEST_SKIP() << "plain PIN change";
    const Bytes challenge = FromHex("1122334455667788");
    // The final 1 limits the script to a single challenge, and 9000 is the status word for
    // success.
    Script("0084000008", ToHex(challenge) + "9000", 1);
    EXPECT_EQ(card().ChangePin(kUserPin.data(), kOtherPin.data()), err::kPinChangeFailed);

    const Bytes cardKey = FromHex(ProfileValue("pins", "changeKey"));
    // The card's own key enciphers the challenge; the 8 bytes that come out are the key for both
    // the data and the MAC.
    const Bytes sessionKey = DesEcbEncrypt(cardKey, challenge);
    // The length byte 16 and two PINs of 8 make 17 bytes. With the 0x80 mark that is 18, and zeros
    // fill it up to 24, three DES blocks.
    Bytes field = {16};
    field.insert(field.end(), kUserPin.begin(), kUserPin.end());
    field.insert(field.end(), kOtherPin.begin(), kOtherPin.end());
    field.push_back(0x80);
    field.resize(24, 0x00);
    // The length byte 0x1C is 28: 24 enciphered bytes and 4 of the MAC. It is part of the MAC
    // input, so it has to count the MAC before that exists.
    Bytes command = FromHex("845E01821C");
    const Bytes enciphered = DesEcbEncrypt(sessionKey, field);
    command.insert(command.end(), enciphered.begin(), enciphered.end());
    // The MAC covers the header and the enciphered bytes, 5 + 24 = 29. The mark 0x80 and two zeros
    // bring it to 32, four blocks.
    Bytes macInput = command;
    macInput.push_back(0x80);
    macInput.resize(32, 0x00);
    // A CBC MAC that starts from zero: each block is XORed into the chain and the result
    // enciphered, so the last value depends on all four blocks.
    Bytes chain(8, 0x00);
    for (std::size_t block = 0; block < macInput.size(); block += 8) {
        for (std::size_t i = 0; i < 8; ++i) chain[i] ^= macInput[block + i];
        chain = DesEcbEncrypt(sessionKey, chain);
    }
    // Only the first four of the chain's eight bytes are sent.
    command.insert(command.end(), chain.begin(), chain.begin() + 4);

    const std::vector<std::string> sent = History();
    // Built-in PIN, challenge, secured command.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], ToHex(command));
}

TEST_P(CardOperations, RemovedCard) {
    // The card object was opened while the card was there, so the calls below meet the empty
    // reader in mid-session.
    ASSERT_NO_FATAL_FAILURE(RemoveCard());
    std::uint8_t random[8];
    if (spot().route == Route::kDriver) {
        // The driver answers 6200 for an empty reader.
        EXPECT_EQ(card().CheckCard(), err::kCardAbsent);
        EXPECT_EQ(card().GetRandom(random, 8), err::kCardAbsent);
    } else {
        // A PC/SC error of the reader layer; the operations give their own codes.
        EXPECT_EQ(card().CheckCard(), err::kCardInvalid);
        EXPECT_EQ(card().GetRandom(random, 8), err::kGetRandomFailed);
    }
}

// A command answered with a single byte, no status word: the PC/SC reader
// reports a failed exchange (50290), which no PIN operation may read as a
// retry count; the driver answers 6F00, a status word of the card. A failed
// challenge is the secure messaging's own failure either way.
TEST_P(CardOperations, PinCommandsWithoutAnswer) {
    const bool family300 = Is300Family(spot().family);
    struct Case {
        const char* name;
        const char* prefix;
        int (*operation)(vk::CosCard& card);
        int expectedOnPcsc;
        int expectedOnDriver;
    };
    // It captures nothing, so it converts to the plain function pointer in Case, as the VerifyPin
    // lambda does.
    const auto changePin = [](vk::CosCard& c) {
        return c.ChangePin(kUserPin.data(), kOtherPin.data());
    };
    // A null prefix marks a case that does not apply: the generic card changes its PIN without a
    // challenge or a secured command. "845E" stops after two bytes because the rest of that
    // command depends on the challenge.
    const Case cases[] = {
        {"VerifyPin", family300 ? "00200082" : "00200001",
         [](vk::CosCard& c) { return c.VerifyPin(kUserPin.data(), 8); }, err::kApduSend,
         err::kPinWrong},
        {"ChangePinChallenge", family300 ? "0084000008" : nullptr, changePin, err::kGetRandomFailed,
         err::kGetRandomFailed},
        {"ChangePinSecured", family300 ? "845E" : nullptr, changePin, err::kApduSend,
         err::kPinChangeFailed},
    };
    for (const Case& c : cases) {
        if (c.prefix == nullptr) continue;
        // Takes away the previous case's script; otherwise the challenge would still fail in the
        // secured case and its own command would never be sent.
        ASSERT_TRUE(Control("clear"));
        Script(c.prefix, "90");
        // On a driver reader the PIN codes come without a number added, since 6F00 holds no count
        // of tries.
        const int expected = spot().route == Route::kPcsc ? c.expectedOnPcsc : c.expectedOnDriver;
        EXPECT_EQ(c.operation(card()), expected) << c.name;
    }
}

TEST_P(CardOperations, ReadsBothCertificates) {
    const struct {
        const char* suffix;
        int (vk::CosCard::*read)(std::uint8_t*, std::uint32_t*);
    } certificates[] = {{"-sign.der", &vk::CosCard::ReadSigningCert},
                        {"-enc.der", &vk::CosCard::ReadEncryptionCert}};
    for (const auto& certificate : certificates) {
        const Bytes expected = ReadFileBytes(FixtureFile(certificate.suffix));
        Bytes read(2048);
        // The length goes in as the room in the buffer and comes back as the size of the
        // certificate, to which the buffer is then cut.
        std::uint32_t length = static_cast<std::uint32_t>(read.size());
        ASSERT_EQ((card().*certificate.read)(read.data(), &length), err::kOk) << certificate.suffix;
        read.resize(length);
        EXPECT_EQ(read, expected) << certificate.suffix;
    }
}

// The READ BINARY commands of a whole certificate of n bytes.
std::vector<std::string> ExpectedReads(Family family, std::size_t n) {
    std::vector<std::string> reads;
    // The offset is sent high byte first, then the count: 128 bytes from offset 640 (0x0280) are
    // "00B0028080".
    auto read = [&](std::size_t offset, std::size_t count) {
        const std::uint8_t header[5] = {0x00, 0xB0, static_cast<std::uint8_t>(offset >> 8),
                                        static_cast<std::uint8_t>(offset),
                                        static_cast<std::uint8_t>(count)};
        reads.push_back(ToHex(header, 5));
    };
    std::size_t offset = 0;
    // For n = 700 there are five full pieces from 0 to 512, then 128 asked for at 640, which the
    // card refuses, then the 60 left. For n = 640 the refused read at 640 is the last, since
    // nothing is left.
    if (ReadsUntilEnd(family)) {
        // Pieces of 128 until the card answers 6Cxx; then the xx bytes left.
        for (; offset + 128 <= n; offset += 128) read(offset, 128);
        read(offset, 128);
        if (n > offset) read(offset, n - offset);
        return reads;
    }
    // The other families first read four bytes, where a DER certificate of this size has its tag
    // and length. They then start again at offset 0 and ask for exact counts: for n = 700 five
    // pieces of 128 and one of 60.
    reads.push_back("00B0000004");
    for (; offset < n; offset += 128) read(offset, std::min<std::size_t>(128, n - offset));
    return reads;
}

TEST_P(CardOperations, ReadsCertificatesInPiecesOf128) {
    const Bytes expected = ReadFileBytes(FixtureFile("-sign.der"));
    Bytes read(2048);
    std::uint32_t length = static_cast<std::uint32_t>(read.size());
    ASSERT_EQ(card().ReadSigningCert(read.data(), &length), err::kOk);
    std::vector<std::string> sent = History();
    const std::string select = Is300Family(spot().family) ? "00A40000021007" : "00A40000020010";
    // Makes sure that the two commands looked at and then erased are really there.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], BuiltInPinVerify());
    EXPECT_EQ(sent[1], select);
    // What remains must be the read commands alone, in order and with none left over.
    sent.erase(sent.begin(), sent.begin() + 2);
    EXPECT_EQ(sent, ExpectedReads(spot().family, expected.size()));
}

TEST_P(CardOperations, ReadsTheCertificateId) {
    const Bytes record = ReadFileBytes(FixtureFile("-certid.bin"));
    ASSERT_FALSE(record.empty());
    Bytes id(200);
    std::uint32_t length = static_cast<std::uint32_t>(id.size());
    ASSERT_EQ(card().ReadCertId(id.data(), &length), err::kOk);
    id.resize(length);
    // The record's first byte is its length and is not part of the ID handed out.
    EXPECT_EQ(id, Bytes(record.begin() + 1, record.end()));
    EXPECT_EQ(std::string(id.begin(), id.end()), ExpectedItem(spot().fixture, "certId"));
    // Both families read this byte first, then differ. For a length of 18 the 300 families read 18
    // bytes from offset 1 ("00B0000112"), while the generic card reads 19 from offset 0
    // ("00B0000013"), the length byte included.
    const std::uint8_t lengthByte = record[0];
    if (Is300Family(spot().family)) {
        // No PIN; the length byte, then the record behind it.
        EXPECT_EQ(History(), (std::vector<std::string>{"00A40000021008", "00B0000001",
                                                       "00B00001" + ToHex(&lengthByte, 1)}));
    } else {
        const std::uint8_t withLength = lengthByte + 1;
        EXPECT_EQ(History(),
                  (std::vector<std::string>{BuiltInPinVerify(), "00A40000020001", "00B0000001",
                                            "00B00000" + ToHex(&withLength, 1)}));
    }
}

TEST_P(CardOperations, DeciphersTheCardInformation) {
    Bytes info(200);
    std::uint32_t length = static_cast<std::uint32_t>(info.size());
    if (!Is300Family(spot().family)) {
        // The generic card has no such operation: it is refused without a command.
        EXPECT_EQ(card().GetCardInfo(info.data(), &length), err::kCardInvalid);
        EXPECT_TRUE(History().empty());
        return;
    }
    ASSERT_EQ(card().GetCardInfo(info.data(), &length), err::kOk);
    info.resize(length);
    // The expected text is kept in UTF-8, while the library hands out GBK bytes.
    EXPECT_EQ(info, FromText(Utf8ToGbk(ExpectedItem(spot().fixture, "cardInfo"))));
    const std::vector<std::string> sent = History();
    ASSERT_GE(sent.size(), 2u);
    // Selecting the file comes first, so no PIN is presented for it. Only the first two commands
    // are checked here; the result above covers the reads behind them.
    EXPECT_EQ(sent[0], "00A4000002100D");
    EXPECT_EQ(sent[1], "00B0000001");
}

// SignData takes the data itself, not a digest, and OpenSSL checks the result against the signing
// certificate. So the hash, the padding and the byte order must all be right.
TEST_P(CardOperations, SignatureVerifiesWithTheCertificate) {
    const Bytes data = FromText("signed declaration 2024-0001");
    Bytes signature(128);
    std::uint32_t length = 128;
    ASSERT_EQ(card().SignData(data.data(), static_cast<std::uint32_t>(data.size()),
                              signature.data(), &length, kUserPin.data()),
              err::kOk);
    ASSERT_EQ(length, 128u);
    EXPECT_TRUE(VerifySha1Signature(ReadFileBytes(FixtureFile("-sign.der")), data, signature));
}

TEST_P(CardOperations, DigestTravelsInTheCardsByteOrder) {
    const Bytes digest = FromHex("A9993E364706816ABA3E25717850C26C9CD0D89D");  // SHA-1 "abc"
    Bytes signature(200);
    std::uint32_t length = static_cast<std::uint32_t>(signature.size());
    ASSERT_EQ(card().SignHash(digest.data(), 20, signature.data(), &length, kUserPin.data()),
              err::kOk);
    signature.resize(length);
    // The signature must fit the certificate as it is returned, on families that take the digest
    // reversed as well.
    EXPECT_TRUE(
        VerifySha1Signature(ReadFileBytes(FixtureFile("-sign.der")), FromText("abc"), signature));
    const std::vector<std::string> sent = History();
    ASSERT_EQ(sent.size(), 3u);  // built-in PIN, user PIN, sign
    // The length 0x14 is 20. The 300 families get the digest last byte first, starting 9DD8D09C;
    // the generic card gets it as it is, starting A9993E36.
    const std::string expected = Is300Family(spot().family) ? "80F2830014" + ToHex(Reversed(digest))
                                                            : "80C2001114" + ToHex(digest);
    EXPECT_EQ(sent[2], expected);
}

TEST_P(CardOperations, SignatureNeedsRoomFor128Bytes) {
    const Bytes digest(20, 0x5A);
    Bytes signature(128);
    std::uint32_t length = 127;
    EXPECT_EQ(card().SignHash(digest.data(), 20, signature.data(), &length, kUserPin.data()),
              err::kCardBufferTooSmall);
    // Enough room again, so that the wrong digest length and then the empty data are the only
    // reason for a refusal.
    length = 128;
    EXPECT_EQ(card().SignHash(digest.data(), 19, signature.data(), &length, kUserPin.data()),
              err::kCardBadArgument);
    EXPECT_EQ(card().SignData(digest.data(), 0, signature.data(), &length, kUserPin.data()),
              err::kCardBadArgument);
}

TEST_P(CardOperations, WrongPinStopsTheSignature) {
    MarkCardUsed();
    const Bytes digest(20, 0x5A);
    Bytes signature(128);
    std::uint32_t length = 128;
    // The PIN is well formed but wrong, so the built-in PIN and the user PIN are sent, and the
    // operation ends with the PIN's own error and its count.
    EXPECT_EQ(card().SignHash(digest.data(), 20, signature.data(), &length, kOtherPin.data()),
              err::kPinWrong + 2);
    EXPECT_EQ(History().size(), 2u);  // no sign command
}

TEST_P(CardOperations, PrivateKeyOpensABlockEncipheredWithOpenSsl) {
    const Bytes sessionKey = FromHex("00112233445566778899AABBCCDDEEFF");
    // The padding is random, so the block differs in every run; only the opened value can be
    // compared with a constant.
    const Bytes block = EncryptToCertificate(ReadFileBytes(FixtureFile("-enc.der")), sessionKey);
    ASSERT_EQ(block.size(), 128u);
    Bytes opened(128);
    std::uint32_t length = 128;
    ASSERT_EQ(card().PrivateKeyDecrypt(block.data(), 128, opened.data(), &length), err::kOk);
    opened.resize(length);
    // Equal to the 16 bytes put in, so the padding has been taken off and the length set to match.
    EXPECT_EQ(opened, sessionKey);
    if (Is300Family(spot().family)) {
        // Length 0x80 is 128. The 300 families present the built-in PIN and take the block last
        // byte first; the generic card takes it unchanged and without a PIN.
        EXPECT_EQ(History(), (std::vector<std::string>{BuiltInPinVerify(),
                                                       "80F8840080" + ToHex(Reversed(block))}));
    } else {
        EXPECT_EQ(History(), std::vector<std::string>{"80C8002180" + ToHex(block)});
    }
}

TEST_P(CardOperations, PrivateKeyDecryptChecksTheBlock) {
    Bytes block(128, 0x11);
    Bytes opened(128);
    std::uint32_t length = 128;
    // One byte short of a full block is refused before any command, the built-in PIN included.
    EXPECT_EQ(card().PrivateKeyDecrypt(block.data(), 127, opened.data(), &length),
              err::kCardBadArgument);
    EXPECT_TRUE(History().empty());
}

TEST_P(CardOperations, RandomBytesComeSixteenPerChallenge) {
    // Each command asks for 16 bytes (0x10) even if fewer are needed, so 17 and 20 bytes take two
    // commands and a single byte takes one.
    const struct {
        std::uint32_t length;
        std::size_t commands;
    } cases[] = {{16, 1}, {17, 2}, {20, 2}, {1, 1}};
    for (const auto& c : cases) {
        ClearHistory();
        // One byte more than asked for, filled with 0xEE: it shows whether the unused rest of the
        // last challenge is written behind the caller's buffer.
        Bytes random(c.length + 1, 0xEE);
        ASSERT_EQ(card().GetRandom(random.data(), c.length), err::kOk) << c.length;
        EXPECT_EQ(random.back(), 0xEE) << "written past the end";
        EXPECT_EQ(History(), std::vector<std::string>(c.commands, "0084000010")) << c.length;
    }
    Bytes first(16);
    Bytes second(16);
    ASSERT_EQ(card().GetRandom(first.data(), 16), err::kOk);
    ASSERT_EQ(card().GetRandom(second.data(), 16), err::kOk);
    // Equal results would mean a repeated answer; by chance 16 random bytes practically never
    // match.
    EXPECT_NE(first, second);
}

// Runs every test above on each of the nine spots, with the spot's name at the end of the test
// name, such as Driver300.
INSTANTIATE_TEST_SUITE_P(Card, CardOperations, ::testing::ValuesIn(AllSpots()), SpotName());

}  // namespace
}  // namespace cardtest
