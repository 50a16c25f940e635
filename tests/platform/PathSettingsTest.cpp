// SPDX-License-Identifier: Apache-2.0
// The environment variables that choose trust anchors, libraries and the
// library's settings count only with an absolute path: a relative one would
// be looked up from the working directory, where anyone who may write there
// could put a settings file (and with it the built-in PIN) of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Environment.h"
#include "platform/Settings.h"
#include "support/ScopedEnvironment.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnvironment;
using test_support::ScopedWorkingDirectory;

constexpr char kVariable[] = "VESKA_PLATFORM_TEST_PATH";

TEST(PathSettings, OnlyAbsolutePathsCount) {
    const struct {
        const char* value;
        bool absolute;
    } cases[] = {
        {"/opt/veska/system", true},
        {"/", true},
        {"/etc/veska/../veska.conf", true},
        {"relative/dir", false},
        {"vkveska.conf", false},
        {"./vkveska.conf", false},
        {".", false},
        {"..", false},
        {"../etc/veska", false},
        {"~/veska", false},
        {"", false},
        {" /opt/veska", false},
    };
    for (const auto& c : cases) {
        ScopedEnvironment variable(kVariable, c.value);
        EXPECT_EQ(platform::AbsolutePathFromEnvironment(kVariable), c.absolute ? c.value : "")
            << '"' << c.value << '"';
    }
    ScopedEnvironment unset(kVariable, nullptr);
    EXPECT_EQ(platform::AbsolutePathFromEnvironment(kVariable), "");
}

class SettingsInTheWorkingDirectory : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("veska-settings-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "vkveska.conf") << "[vkVeskaApp]\nbuiltInPin = 11112222\n";
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(SettingsInTheWorkingDirectory, ARelativeSettingsFileIsNotRead) {
    ScopedWorkingDirectory here(folder_);
    {
        ScopedEnvironment config("VKVESKA_CONFIG", "vkveska.conf");
        EXPECT_NE(platform::SettingsFilePath(), "vkveska.conf");
        EXPECT_NE(platform::ReadSetting("builtInPin", "default"), "11112222");
    }
    // Named absolutely, the same file is the settings file.
    const std::string absolute = (folder_ / "vkveska.conf").string();
    ScopedEnvironment config("VKVESKA_CONFIG", absolute.c_str());
    EXPECT_EQ(platform::SettingsFilePath(), absolute);
    EXPECT_EQ(platform::ReadSetting("builtInPin", "default"), "11112222");
}

}  // namespace
