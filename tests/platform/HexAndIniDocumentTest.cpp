// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "platform/HexText.h"
#include "platform/IniFile.h"

namespace platform {
namespace {

// Checks the hex text functions and the strict ini parser against literal inputs, with tables
// where many inputs share one check. A hex row gives a text, whether it must parse, and the bytes
// expected; those are compared only for accepted texts, so refused rows leave them empty. The ini
// tests parse a text first, then look sections and keys up by name or position, or compare the
// error message.
struct HexCase {
    const char* text;
    bool ok;
    std::vector<uint8_t> bytes;
};

TEST(ParseHex, AcceptsPairsWithOptionalSeparatorsAndRejectsEverythingElse) {
    const HexCase cases[] = {
        {"", true, {}},
        {"00a4", true, {0x00, 0xA4}},
        {"3B 7E:11\t0f", true, {0x3B, 0x7E, 0x11, 0x0F}},
        {"  FF  ", true, {0xFF}},
        {"ABC", false, {}},
        {"A BC", false, {}},  // a pair split by a blank
        {"0G", false, {}},
        {"0x12", false, {}},
        {"12-34", false, {}},
    };
    for (const HexCase& c : cases) {
        // A stray byte is already in the output, so an accepted text has to replace the contents:
        // for "" the result must be empty, not 99.
        std::vector<uint8_t> bytes = {0x99};
        EXPECT_EQ(ParseHex(c.text, &bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

TEST(ToHex, WritesUpperCaseWithoutSeparators) {
    EXPECT_EQ(ToHex({0x00, 0xA4, 0x0f, 0xFF}), "00A40FFF");
    EXPECT_EQ(ToHex(std::vector<uint8_t>{}), "");
}

TEST(IniDocument, ReadsSectionsKeysAndValuesInFileOrder) {
    IniDocument doc;
    std::string error;
    ASSERT_TRUE(
        doc.Parse("# comment\n"
                  "; another\n"
                  "[Card]\r\n"
                  "  ATR =  3B 7E  \n"
                  "empty=\n"
                  "\n"
                  "[file]\n"
                  "id = 1\n"
                  "[file]\n"
                  "id = 2\n"
                  "id = 3\n",
                  &error))
        << error;
    // Three, not two: each [file] header starts a section of its own, at index 1 and 2.
    ASSERT_EQ(doc.Sections().size(), 3u);
    const IniSection* card = doc.Find("card");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->Find("atr"), nullptr);
    EXPECT_EQ(card->Find("Atr")->value, "3B 7E");
    EXPECT_EQ(card->Find("empty")->value, "");
    // A null entry means the key is absent, while "empty=" above gives an entry whose value is "".
    EXPECT_EQ(card->Find("missing"), nullptr);
    // Repeated sections stay apart; the first of them is what Find gives.
    EXPECT_EQ(doc.Find("FILE")->Find("id")->value, "1");
    // A key repeated within a section is kept as well: this one holds id = 2 and id = 3, and Find
    // gives the earlier.
    EXPECT_EQ(doc.Sections()[2].entries.size(), 2u);
    EXPECT_EQ(doc.Sections()[2].Find("id")->value, "2");
    EXPECT_EQ(doc.Find("nothing"), nullptr);
}

TEST(IniDocument, RejectsMalformedLinesNamingTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"key = value\n", "line 1: key outside a section"},
        {"[card]\njust words\n", "line 2: expected key = value"},
        {"[card]\n= value\n", "line 2: expected key = value"},
        {"[card\n", "line 1: bad section header"},
        {"[]\n", "line 1: bad section header"},
    };
    for (const auto& c : cases) {
        IniDocument doc;
        std::string error;
        EXPECT_FALSE(doc.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(IniDocument, ParseFileReportsAMissingFile) {
    IniDocument doc;
    std::string error;
    EXPECT_FALSE(doc.ParseFile("/nonexistent/veska.ini", &error));
    EXPECT_NE(error.find("/nonexistent/veska.ini"), std::string::npos);
}

}  // namespace
}  // namespace platform
