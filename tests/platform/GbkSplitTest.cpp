// SPDX-License-Identifier: Apache-2.0
// Finding "||" in GBK text only where a character begins: names whose second
// byte is '|' (0x7C) must not be cut. The GBK bytes come from iconv(3).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/GbkSplit.h"
#include "support/GbkText.h"

namespace {

using test_support::Utf8ToGbk;

constexpr std::string_view kSeparator = "||";
constexpr std::size_t kNone = std::string_view::npos;

// The fields of a GBK text between the separators FindGbkSeparator finds.
std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t at = platform::FindGbkSeparator(text, kSeparator); at != kNone;
         at = platform::FindGbkSeparator(text, kSeparator, start)) {
        fields.emplace_back(text.substr(start, at - start));
        start = at + kSeparator.size();
    }
    fields.emplace_back(text.substr(start));
    return fields;
}

TEST(GbkSplit, TheTestNamesEndInAVerticalBarInGbk) {
    // 瑋 AC 7C, 亅 81 7C, 墊 89 7C: the second byte is '|'.
    EXPECT_EQ(Utf8ToGbk("李瑋"), "\xC0\xEE\xAC\x7C");
    EXPECT_EQ(Utf8ToGbk("亅"), "\x81\x7C");
    EXPECT_EQ(Utf8ToGbk("墊"), "\x89\x7C");
}

TEST(GbkSplit, SeparatorsCountOnlyWhereACharacterBegins) {
    const struct {
        const char* utf8;
        std::vector<const char*> fields;
    } cases[] = {
        {"5E11||李瑋||身份证", {"5E11", "李瑋", "身份证"}},
        {"李瑋||", {"李瑋", ""}},
        {"瑋|||", {"瑋", "|"}},
        {"||亅||墊", {"", "亅", "墊"}},
        {"亅墊瑋", {"亅墊瑋"}},
        {"a||||b", {"a", "", "b"}},
        {"中文||abc", {"中文", "abc"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        for (const char* field : c.fields) expected.push_back(Utf8ToGbk(field));
        EXPECT_EQ(Split(Utf8ToGbk(c.utf8)), expected) << c.utf8;
    }
}

TEST(GbkSplit, ALeadByteAtTheEndAndOtherOddInput) {
    // A lead byte cut off at the end takes no separator with it.
    EXPECT_EQ(platform::FindGbkSeparator("ab\xAC", kSeparator), kNone);
    EXPECT_EQ(platform::FindGbkSeparator("\xAC||", kSeparator), kNone);  // AC 7C, then '|'
    EXPECT_EQ(platform::FindGbkSeparator("x\xAC|||", kSeparator), 3u);
    EXPECT_EQ(platform::FindGbkSeparator("a||b", ""), kNone);
    EXPECT_EQ(platform::FindGbkSeparator("a||b", kSeparator, 3), kNone);
    EXPECT_EQ(platform::FindGbkSeparator("a||b", kSeparator, 9), kNone);
    // Bytes 0x80 and 0xFF are characters of one byte.
    EXPECT_EQ(platform::FindGbkSeparator("\x80||", kSeparator), 1u);
    EXPECT_EQ(platform::FindGbkSeparator("\xFF||", kSeparator), 1u);
}

}  // namespace
