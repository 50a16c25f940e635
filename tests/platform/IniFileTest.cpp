// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/IniFile.h"

namespace {

class IniFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream out(path_);
        out << "; comment\n"
            << "[Other]\n"
            << "key = other\n"
            << "  [ vkVeskaApp ]  \n"
            << "  BuiltInPin =  90815090  \n"
            << "empty =\n"
            << "builtinpin = second\n"
            << "# another comment\n"
            << "noequals\n"
            << "spaced key = a value with blanks \t\n";
    }
    void TearDown() override { std::remove(path_.c_str()); }

    std::string Read(const std::string& section, const std::string& key) {
        return platform::ReadIniString(path_, section, key, "DEFAULT");
    }

    const std::string path_ = "/tmp/veska-ini-" + std::to_string(getpid()) + ".ini";
};

TEST_F(IniFile, FollowsThePrivateProfileRules) {
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"vkVeskaApp", "builtInPin", "90815090"},  // case-insensitive key, blanks trimmed
        {"VKVESKAAPP", "BUILTINPIN", "90815090"},  // case-insensitive section, first match
        {"vkVeskaApp", "empty", ""},               // an empty value is empty, not the default
        {"vkVeskaApp", "missing", "DEFAULT"},      // missing key
        {"Missing", "builtInPin", "DEFAULT"},      // missing section
        {"Other", "key", "other"},                 // keys belong to their own section
        {"vkVeskaApp", "key", "DEFAULT"},
        {"vkVeskaApp", "noequals", "DEFAULT"},
        {"vkVeskaApp", "spaced key", "a value with blanks"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

// The provider's way: load once, then look up with the same rules. Lines that
// are no ini text are skipped, not refused.
TEST(IniDocumentLookup, LoadsOnceAndLooksUpWithThePrivateProfileRules) {
    platform::IniDocument document;
    ASSERT_TRUE(
        document.Parse("orphan = before any section\n"
                       "[Main] trailing text\n"
                       "not a key value line\n"
                       "Path = first\n"
                       "[main]\n"
                       "path = second\n"
                       "port = 7001\n"
                       "[bad\n",
                       nullptr, platform::IniSyntax::kLenient));
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"MAIN", "PATH", "first"},   // the first match across repeated sections
        {"main", "port", "7001"},    // a key only the repeated section has
        {"main", "orphan", "none"},  // keys before any section belong to none
        {"bad", "x", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(document.GetString(c.section, c.key, "none"), c.expected)
            << c.section << "/" << c.key;
    }
    std::string error;
    EXPECT_FALSE(document.Parse("[Main] trailing text\n", &error));  // strict by default
    EXPECT_EQ(error, "line 1: bad section header");
}

TEST_F(IniFile, MissingFileGivesTheDefault) {
    EXPECT_EQ(platform::ReadIniString("/nonexistent/file.ini", "a", "b", "fallback"), "fallback");
}

}  // namespace
