// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "emulator/CardProfile.h"
#include "platform/HexText.h"

namespace emu {
namespace {

// Relies on ParseHex skipping blanks, which the tables use to set off groups of bytes. A bad
// literal is recorded as a failure but does not stop the test.
std::vector<uint8_t> Bytes(const char* hex) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ParseHex(hex, &bytes)) << hex;
    return bytes;
}

struct AtrCase {
    const char* what;
    const char* atr;
    CardFamily family;
};

TEST(FamilyFromAtr, FollowsTheHistoricalByteMarks) {
    // H numbers count historical bytes from zero. In 3B7E110000 the five bytes are TS, T0 and
    // three interface bytes, and the low half of T0, E, announces 14 historical bytes. H0 is then
    // 86, and in the "H12 09" row H12 is the 09 before the final 05. The "too short" row has only
    // six bytes after those five, so it must end as Generic without a read beyond the data.
    const AtrCase cases[] = {
        {"COS1.0 mark", "3B7E110000 8680000310000001 434F53312E30", CardFamily::Cos300},
        {"COS1.0 mark but TS 3F", "3F7E110000 8680000310000001 434F53312E30", CardFamily::Generic},
        {"400 mark", "3B7E110000 8680000410000002 63430400 0104", CardFamily::Cos400},
        {"400 mark with H13 05", "3B7E110000 8680000410000002 63430400 0105", CardFamily::Generic},
        {"600 mark, H12 09", "3B7E110000 8680000610000003 47500400 0905", CardFamily::Cos600},
        {"600 mark, H12 03", "3B7E110000 8680000610000004 47500400 0305", CardFamily::Cos600},
        {"600 mark, H12 01", "3B7E110000 8680000610000004 47500400 0105", CardFamily::Generic},
        {"700 mark", "3B7E110000 8680000310000001 004F53312E30", CardFamily::Generic},
        {"50 mark", "3B7E110000 8680000310000001 464601000801", CardFamily::Generic},
        // T0 = 7F: 15 historical bytes, so the family tests do not apply.
        {"T0 7F", "3B7F110000 8680000310000001 434F53312E30 00", CardFamily::Generic},
        {"too short", "3B7E110000 434F53312E30", CardFamily::Generic},
        {"generic T0 69", "3B690000 564B470010000000 05", CardFamily::Generic},
    };
    for (const AtrCase& c : cases) {
        EXPECT_EQ(FamilyFromAtr(Bytes(c.atr)), c.family) << c.what;
    }
}

TEST(FamilyName, RoundTripsEveryFamily) {
    for (CardFamily family :
         {CardFamily::Cos300, CardFamily::Cos400, CardFamily::Cos600, CardFamily::Generic}) {
        // ParseFamily returns an optional, so a name that is not recognised compares unequal here
        // instead of passing as some default family.
        EXPECT_EQ(ParseFamily(FamilyName(family)), family);
    }
    EXPECT_EQ(ParseFamily("GENERIC"), CardFamily::Generic);
    // An unknown name gives an empty optional, not Generic; the profile parser needs the
    // difference to refuse "family = 500".
    EXPECT_FALSE(ParseFamily("500").has_value());
}

struct SampleCase {
    const char* file;
    CardFamily family;
    const char* atr;
};

// The sample profiles play the card types the host tells apart by ATR; each
// profile's family must be the one its ATR announces.
TEST(SampleProfiles, LoadWithTheFamilyTheirAtrAnnounces) {
    const SampleCase cases[] = {
        {"card300.ini", CardFamily::Cos300, "3B7E110000868000031000000143 4F53312E30"},
        {"card400.ini", CardFamily::Cos400, "3B7E110000868000041000000263430400 0104"},
        {"card600-mark950.ini", CardFamily::Cos600, "3B7E11000086800006100000034750040009 05"},
        {"card600-mark900.ini", CardFamily::Cos600, "3B7E11000086800006100000044750040003 05"},
        {"generic.ini", CardFamily::Generic, "3B690000564B4700100000 0005"},
    };
    for (const SampleCase& c : cases) {
        const std::string path = std::string(VESKA_TEST_PROFILE_DIR) + "/" + c.file;
        CardProfile profile;
        std::string error;
        // Fatal on purpose: after a failed load the fields below mean nothing. It also ends the
        // loop, so later samples are not tried.
        ASSERT_TRUE(LoadCardProfile(path, &profile, &error)) << error;
        EXPECT_EQ(profile.family, c.family) << c.file;
        EXPECT_EQ(profile.atr, Bytes(c.atr)) << c.file;
        EXPECT_EQ(FamilyFromAtr(profile.atr), profile.family) << c.file;
        EXPECT_EQ(profile.path, path);
        EXPECT_EQ(profile.directory, VESKA_TEST_PROFILE_DIR);
        EXPECT_FALSE(profile.name.empty()) << c.file;
    }
}

TEST(ParseCardProfile, TakesTheFamilyFromTheAtrWhenNotGiven) {
    CardProfile profile;
    std::string error;
    // Section and key are in upper case here and in lower case in the next test; both spellings
    // must be accepted.
    ASSERT_TRUE(ParseCardProfile("[CARD]\nATR = 3B7E110000 8680000410000002 63430400 0104\n",
                                 &profile, &error))
        << error;
    EXPECT_EQ(profile.family, CardFamily::Cos400);
}

TEST(ParseCardProfile, LetsTheFamilyDifferFromTheAtr) {
    CardProfile profile;
    std::string error;
    // These are the bytes of the "generic T0 69" row, so the ATR alone would give Generic. Getting
    // Cos300 shows that an explicit family key wins.
    ASSERT_TRUE(ParseCardProfile("[card]\natr = 3B690000564B470010000000 05\nfamily = 300\n",
                                 &profile, &error))
        << error;
    EXPECT_EQ(profile.family, CardFamily::Cos300);
}

TEST(ParseCardProfile, IgnoresSectionsItDoesNotKnow) {
    CardProfile profile;
    std::string error;
    EXPECT_TRUE(
        ParseCardProfile("[card]\natr = 3B00\n[later]\nanything = goes\n", &profile, &error))
        << error;
}

TEST(ParseCardProfile, RejectsBrokenProfilesWithAReason) {
    // Line numbers count from 1, and a missing section or key has no line to name. "3B 0" fails as
    // hex because three digits do not make whole bytes, while "3B" is valid hex but one byte short
    // of the minimum. Keys match without regard to case, yet the message repeats the spelling of
    // the profile, hence "ATR: given twice".
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "no [card] section"},
        {"[other]\natr = 3B00\n", "no [card] section"},
        {"[card]\nfamily = 300\n", "[card] has no atr"},
        {"[card]\natr = 3B 0\n", "line 2: atr: not hex"},
        {"[card]\natr = 3B\n", "line 2: atr: an ATR has 2 to 33 bytes"},
        {"[card]\natr = 3B7E1100000000000000000000000000000000000000000000000000000000000000\n",
         "line 2: atr: an ATR has 2 to 33 bytes"},
        {"[card]\natr = 3B00\nfamily = 500\n", "line 3: family: expected 300, 400, 600 or generic"},
        {"[card]\natr = 3B00\ncolour = red\n", "line 3: colour: unknown key in [card]"},
        {"[card]\natr = 3B00\nATR = 3B01\n", "line 3: ATR: given twice"},
        {"[card\natr = 3B00\n", "line 1: bad section header"},
    };
    for (const auto& c : cases) {
        CardProfile profile;
        std::string error;
        EXPECT_FALSE(ParseCardProfile(c.text, &profile, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(LoadCardProfile, NamesTheFileInItsErrors) {
    CardProfile profile;
    std::string error;
    EXPECT_FALSE(LoadCardProfile("/nonexistent/card.ini", &profile, &error));
    EXPECT_NE(error.find("/nonexistent/card.ini"), std::string::npos) << error;
}

}  // namespace
}  // namespace emu
