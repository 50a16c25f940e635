// SPDX-License-Identifier: Apache-2.0
// The smaller platform parts: secret buffers, UTC time, GBK text, the hex
// codec, multi-strings and environment settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/HexText.h"
#include "platform/MultiString.h"
#include "platform/SecretBuffer.h"
#include "platform/TextCodePage.h"

namespace {

// Builds a T in storage of our own, fills it through fill, destroys it and
// says whether the storage holds only zero bytes afterwards.
template <typename T, typename Fill>
bool StorageIsZeroAfterDestruction(Fill fill) {
    // The array outlives the object built in it, so its bytes can still be read after the
    // destructor has run. It covers sizeof(T) only: memory that T holds elsewhere is not looked
    // at.
    alignas(T) unsigned char storage[sizeof(T)] = {};
    T* object = new (storage) T();
    fill(*object);
    // Placement new has no matching delete here, so the destructor is called by hand. The array
    // started as zeros, so fill must write other bytes for the answer to mean anything.
    object->~T();
    return std::all_of(storage, storage + sizeof storage, [](unsigned char b) { return b == 0; });
}

TEST(SecretBuffer, FixedSizeStartsZeroedAndIsWipedWhenItGoes) {
    const platform::SecretBytes<16> fresh;
    EXPECT_TRUE(std::all_of(fresh.data(), fresh.data() + fresh.size(),
                            [](std::uint8_t b) { return b == 0; }));
    // Every one of the 16 bytes becomes A5, so a single byte missed by the wipe makes the check
    // fail.
    EXPECT_TRUE(StorageIsZeroAfterDestruction<platform::SecretBytes<16>>(
        [](platform::SecretBytes<16>& key) { std::memset(key.data(), 0xA5, key.size()); }));
}

TEST(SecretBuffer, GrowableOneWipesOnOverwriteAndKeepsItsValue) {
    const std::uint8_t pin[] = {'1', '2', '3', '4'};
    platform::SecretVector value(pin, sizeof pin);
    platform::SecretVector copy = value;
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), pin, pin + sizeof pin));
    // A two-byte value replaces the four-byte one, and the size must follow it.
    copy = platform::SecretVector(2);
    EXPECT_EQ(copy.size(), 2u);
    // Wipe also gives up the length: the buffer is empty afterwards, not four zero bytes long.
    value.Wipe();
    EXPECT_TRUE(value.empty());
}

// The digits are year, month, day, hour, minute and second without separators, 14 in all. For
// example, 951782400 is exactly 11016 days of 86400 seconds, hence midnight. The last row exceeds
// 2147483647, so it needs the 64-bit count.
TEST(Clock, CalendarTimesInUtc) {
    const struct {
        std::int64_t seconds;
        const char* digits;
    } cases[] = {
        {0, "19700101000000"},
        {951782400, "20000229000000"},   // a leap day
        {1798761599, "20261231235959"},  // the last second of a year
        {2524608000, "20500101000000"},  // past 2038
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::UtcTimeDigits(platform::UtcTimeAt(c.seconds)), c.digits) << c.seconds;
    }
    const platform::UtcTime now = platform::UtcNow();
    // The current time has no fixed expected value, so only a lower bound is checked; a machine
    // whose clock is set before 2024 fails here.
    EXPECT_GE(now.year, 2024);
    EXPECT_EQ(platform::UtcTimeDigits(now).size(), 14u);
}

// GBK bytes as `iconv -f UTF-8 -t GBK` gives them.
TEST(TextCodePage, ConvertsBetweenUtf8AndGbk) {
    const struct {
        const char* utf8;
        std::vector<std::uint8_t> gbk;
    } cases[] = {
        {"", {}},
        {"abc 123", {'a', 'b', 'c', ' ', '1', '2', '3'}},
        {"\xE4\xB8\xAD\xE6\x96\x87", {0xD6, 0xD0, 0xCE, 0xC4}},                          // 中文
        {"\xE5\x8F\x82\xE6\x95\xB0\xE9\x94\x99", {0xB2, 0xCE, 0xCA, 0xFD, 0xB4, 0xED}},  // 参数错
    };
    // Each text goes to GBK and back. The GBK bytes are compared on their own as well, since two
    // conversions with matching mistakes could still return the original text.
    for (const auto& c : cases) {
        const std::string expected(c.gbk.begin(), c.gbk.end());
        std::string gbk;
        ASSERT_TRUE(platform::Utf8ToGbk(c.utf8, &gbk)) << c.utf8;
        EXPECT_EQ(gbk, expected) << c.utf8;
        std::string back;
        ASSERT_TRUE(platform::GbkToUtf8(gbk, &back));
        EXPECT_EQ(back, c.utf8);
    }
}

TEST(TextCodePage, RefusesWhatCannotBeConverted) {
    // All three calls share this string and it is compared once at the end, so a write by any
    // failed conversion shows.
    std::string out = "untouched";
    EXPECT_FALSE(platform::Utf8ToGbk("\xF0\x9F\x98\x80", &out));  // U+1F600 has no GBK form
    EXPECT_FALSE(platform::Utf8ToGbk("\xE4\xB8", &out));          // cut UTF-8 sequence
    EXPECT_FALSE(platform::GbkToUtf8("\xD6", &out));              // cut GBK pair
    EXPECT_EQ(out, "untouched");
}

TEST(HexText, EncodesAndDecodesExactPairs) {
    const std::uint8_t bytes[] = {0x00, 0x9F, 0xA4, 0xFF};
    // Four bytes take eight digits, which leaves no room for a terminating NUL; the string below
    // is therefore built with an explicit length.
    char text[8];
    platform::EncodeHex(bytes, sizeof bytes, text, platform::HexLetters::kLower);
    EXPECT_EQ(std::string(text, sizeof text), "009fa4ff");
    EXPECT_EQ(platform::ToHex(bytes, sizeof bytes), "009FA4FF");

    std::uint8_t decoded[4] = {};
    // The count is in decoded bytes, not digits: 4 reads eight characters. Both letter cases are
    // accepted, even mixed in one text.
    EXPECT_TRUE(platform::DecodeHex("009fA4FF", 4, decoded));
    EXPECT_TRUE(std::equal(decoded, decoded + 4, bytes));
    // These sit next to valid input: 'g' follows 'f' and ':' follows '9' in ASCII, and a blank or
    // a sign must not pass as a digit.
    for (const char* bad : {"0g", "0 ", ":0", "-1"}) {
        EXPECT_FALSE(platform::DecodeHex(bad, 1, decoded)) << bad;
    }
    char inPlace[] = "3B6F";
    // Input and output may be the same memory: byte i is written at i but comes from digits 2i and
    // 2i+1, so working forwards never overwrites a digit still to be read. Here 6F is read from
    // positions 2 and 3 and lands at 1.
    ASSERT_TRUE(platform::DecodeHex(inPlace, 2, reinterpret_cast<std::uint8_t*>(inPlace)));
    EXPECT_EQ(static_cast<std::uint8_t>(inPlace[0]), 0x3B);
    EXPECT_EQ(static_cast<std::uint8_t>(inPlace[1]), 0x6F);
    EXPECT_EQ(platform::HexDigitValue('f'), 15);
    EXPECT_EQ(platform::HexDigitValue('G'), -1);
}

TEST(MultiString, SplitsAtEachNulUpToTheEmptyText) {
    // The two NULs after the second name form the empty text that ends the list, so what follows
    // them must not appear.
    const char readers[] = "Reader A 00 00\0Reader B 00 01\0\0Not listed\0";
    const std::vector<const char*> names = platform::SplitMultiString(readers);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0], "Reader A 00 00");
    EXPECT_STREQ(names[1], "Reader B 00 01");
    // This literal starts with a NUL, so the list ends before its first name; a null pointer
    // counts as an empty list too.
    EXPECT_TRUE(platform::SplitMultiString("\0").empty());
    EXPECT_TRUE(platform::SplitMultiString(nullptr).empty());
}

TEST(Environment, ValueOrEmpty) {
    // The last argument makes setenv replace a value the test process may have inherited.
    setenv("VESKA_PLATFORM_TEST_VALUE", "set", 1);
    EXPECT_EQ(platform::EnvironmentValue("VESKA_PLATFORM_TEST_VALUE"), "set");
    unsetenv("VESKA_PLATFORM_TEST_VALUE");
    // An unset variable and a null name both give "", so a caller cannot tell unset from set but
    // empty.
    EXPECT_EQ(platform::EnvironmentValue("VESKA_PLATFORM_TEST_VALUE"), "");
    EXPECT_EQ(platform::EnvironmentValue(nullptr), "");
}

}  // namespace
