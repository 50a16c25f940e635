// SPDX-License-Identifier: Apache-2.0
// The sections of a personalised card profile: [pins], [key] and [files].
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "CardSteps.h"
#include "TestCardProfile.h"
#include "emulator/CardProfile.h"
#include "platform/HexText.h"
#include "support/OpenSslHandles.h"

namespace emu {
namespace {

using namespace emu::test;

// Copies by range, so no terminator is needed and an empty secret becomes an empty string that
// EXPECT_EQ can compare and print.
std::string Text(const platform::SecretVector& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(PersonalisedProfile, ReadsPinsKeyAndFilesRelativeToItsFolder) {
    // The profile is written once with each setting of traditionalPem, and both must load as the
    // same key.
    for (const bool traditional : {false, true}) {
        TestCardProfile written(CardFamily::Cos300, {.traditionalPem = traditional});
        CardProfile profile;
        std::string error;
        ASSERT_TRUE(LoadCardProfile(written.Path(), &profile, &error)) << error;
        EXPECT_EQ(Text(profile.pins.builtIn), kTestBuiltInPin);
        EXPECT_EQ(Text(profile.pins.user), "1234567");
        EXPECT_EQ(profile.pins.userTries, 3u);
        EXPECT_EQ(platform::ToHex(profile.pins.changeKey.data(), profile.pins.changeKey.size()),
                  kTestChangeKey);
        ASSERT_NE(profile.privateKey, nullptr);
        // EVP_PKEY_eq returns 1 for equal keys, 0 for different ones and a negative value when
        // they cannot be compared. Testing for plain truth would let the negative results pass.
        EXPECT_EQ(EVP_PKEY_eq(profile.privateKey.get(), TestKey()), 1) << traditional;
        const CardFiles expected = {{0x1007, SignCertBytes()},
                                    {0x1006, EncCertBytes()},
                                    {0x1008, CertIdRecord()},
                                    {0x100D, CardInfoRecord()}};
        EXPECT_EQ(profile.files, expected);
    }
}

TEST(PersonalisedProfile, DefaultsWhenTheSectionsAreMissing) {
    CardProfile profile;
    std::string error;
    ASSERT_TRUE(ParseCardProfile("[card]\natr = 3B00\n", &profile, &error)) << error;
    // The built-in PIN and the number of tries have defaults. The rest stays empty or null, which
    // the card in the next test reports as data it does not have.
    EXPECT_EQ(Text(profile.pins.builtIn), "90815090");
    EXPECT_TRUE(profile.pins.user.empty());
    EXPECT_EQ(profile.pins.userTries, 3u);
    EXPECT_TRUE(profile.pins.changeKey.empty());
    EXPECT_EQ(profile.privateKey, nullptr);
    EXPECT_TRUE(profile.files.empty());
}

// A sample profile without personalisation is still a card the host can
// open: it takes the default built-in PIN and has nothing else.
TEST(PersonalisedProfile, UnpersonalisedSampleCardOpensButHoldsNothing) {
    std::string error;
    auto card = CardEmulator::Load(std::string(VESKA_TEST_PROFILE_DIR) + "/card300.ini", &error);
    ASSERT_NE(card, nullptr) << error;
    // 6A88 means that the referenced data was not found and 6A82 that the file was not found, so
    // an absent user PIN differs from a wrong one. The last command has Lc 80, which is 128 bytes
    // and therefore 256 digits.
    RunSteps(*card, {"unpersonalised",
                     {Cmd(VerifyCommand(0x8A, HexOf("90815090")), "9000"),
                      Cmd(VerifyCommand(0x82, HexOf("1234567")), "6A88"),
                      Cmd(SelectCommand(0x1007), "6A82"),
                      Cmd("80F8840080" + std::string(256, '0'), "6A88")}});
}

std::string EcKeyPem() {
    // A well-formed PEM key of the wrong algorithm, so that the check for RSA has to refuse it and
    // not the PEM reader.
    const test_support::PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    const test_support::BioPtr bio(BIO_new(BIO_s_mem()));
    EXPECT_EQ(PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
              1);
    char* data = nullptr;
    // The pointer refers to memory owned by the BIO and has no terminator, so the text is copied
    // by length before the BIO is freed on return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

TEST(PersonalisedProfile, RejectsBrokenSectionsWithAReason) {
    TestCardProfile folder(CardFamily::Cos300);
    folder.WriteFile("ec.pem", EcKeyPem());
    // The two sizes lie on either side of the limit: 0x8000 is 32768 bytes and refused, 0x7FFF is
    // 32767 and accepted.
    folder.WriteFile("big.bin", std::string(0x8000, 'x'));
    folder.WriteFile("largest.bin", std::string(0x7FFF, 'x'));
    const struct {
        const char* sections;
        const char* error;  // empty: loads
    } cases[] = {
        {"[pins]\nbuiltIn = 1234567\n", "line 4: builtIn: the built-in PIN has 8 characters"},
        {"[pins]\nbuiltIn = 123456789\n", "line 4: builtIn: the built-in PIN has 8 characters"},
        {"[pins]\nuser =\n", "line 4: user: the user PIN has 1 to 16 characters"},
        {"[pins]\nuser = 12345678901234567\n", "line 4: user: the user PIN has 1 to 16 characters"},
        {"[pins]\nuser = 1234567890123456\n", ""},
        {"[pins]\nuserTries = 0\n", "line 4: userTries: expected a number of tries from 1 to 15"},
        {"[pins]\nuserTries = 16\n", "line 4: userTries: expected a number of tries from 1 to 15"},
        {"[pins]\nuserTries = 3 ; three\n",
         "line 4: userTries: expected a number of tries from 1 to 15"},
        {"[pins]\nuserTries = 15\n", ""},
        {"[pins]\nchangeKey = 0011223344556677 88\n", "line 4: changeKey: expected 8 bytes of hex"},
        {"[pins]\nchangeKey = 00112233445566\n", "line 4: changeKey: expected 8 bytes of hex"},
        {"[pins]\nchangeKey = 00 11 22 33 44 55 66 77\n", ""},
        {"[pins]\ncolour = red\n", "line 4: colour: unknown key in [pins]"},
        {"[pins]\nuser = 1\nUSER = 2\n", "line 5: USER: given twice"},
        {"[key]\nprivate = missing.pem\n", "line 4: private: cannot read "},
        {"[key]\nprivate = sign.der\n", "line 4: private: "},
        {"[key]\nprivate = ec.pem\n", "line 4: private: "},
        {"[key]\npublic = key.pem\n", "line 4: public: unknown key in [key]"},
        {"[files]\n100 = sign.der\n", "line 4: 100: a file identifier has 4 hex digits"},
        {"[files]\n1OO7 = sign.der\n", "line 4: 1OO7: a file identifier has 4 hex digits"},
        {"[files]\n1007 = missing.der\n", "line 4: 1007: cannot read "},
        {"[files]\n100d = sign.der\n100D = enc.der\n", "line 5: 100D: given twice"},
        {"[files]\n1007 = big.bin\n", "line 4: 1007: a card file holds at most 32767 bytes"},
        {"[files]\n1007 = largest.bin\n", ""},
    };
    for (const auto& c : cases) {
        // Written into the fixture's folder, because sign.der and the other file names are
        // resolved relative to the profile.
        folder.WriteFile("broken.ini", std::string("[card]\natr = 3B00\n") + c.sections);
        CardProfile profile;
        std::string error;
        const bool loaded = LoadCardProfile(folder.Folder() + "/broken.ini", &profile, &error);
        // An empty text marks a row that must load; the error is then printed only to explain a
        // failure.
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(loaded) << c.sections << error;
            continue;
        }
        EXPECT_FALSE(loaded) << c.sections;
        const std::string expectedStart = folder.Folder() + "/broken.ini: " + c.error;
        // Only the start is compared, since rows such as "cannot read " leave out the part that
        // varies. substr accepts an error shorter than the expected start, which then simply
        // compares unequal.
        EXPECT_EQ(error.substr(0, expectedStart.size()), expectedStart) << c.sections;
    }
}

TEST(PersonalisedProfile, NamesWhyAKeyIsRefused) {
    TestCardProfile folder(CardFamily::Cos300);
    folder.WriteFile("ec.pem", EcKeyPem());
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"ec.pem", "not an RSA-1024 key"}, {"sign.der", "no PEM private key"}};
    for (const auto& c : cases) {
        PrivateKey key;
        std::string error;
        EXPECT_FALSE(LoadPrivateKeyFile(folder.Folder() + "/" + c.file, &key, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The EC key can be parsed before it is refused, so this makes sure that a rejected key is
        // not left in the output.
        EXPECT_EQ(key, nullptr);
    }
}

}  // namespace
}  // namespace emu
