// SPDX-License-Identifier: Apache-2.0
// A driver library planted in the working directory must not be loaded: the
// card access library looks in its own folder and the system directory, and
// the current directory is neither.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vkVeskaApp.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDriverNotLoaded = 50270;

class PlantedDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/veska-planted.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        // A working driver whose reader KM4101 holds a card.
        fs::copy_file(fs::path(VESKA_DRIVER_DIR) / "libVeskaReader.so",
                      folder_ / "libVeskaReader.so");
        const fs::path conf = folder_ / "simdriver.ini";
        std::ofstream(conf) << "[VeskaReader]\nKM4101 = " VESKA_PROFILE_DIR "/card300.ini\n";
        setenv("VESKA_SIMDRIVER_CONF", conf.c_str(), 1);
        previous_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    fs::path previous_;
};

TEST_F(PlantedDriver, WorkingDirectoryIsNoPlaceToLoadFrom) {
    setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
    fs::current_path(folder_);
    EXPECT_EQ(vkOpenCpuCard(VK_READER_KM410, 1), kDriverNotLoaded);
    // The same copy serves from the system directory: it is a driver the
    // library would have used.
    setenv("VESKA_SYSTEM_DIR", folder_.c_str(), 1);
    EXPECT_EQ(vkOpenCpuCard(VK_READER_KM410, 1), 0);
    EXPECT_EQ(vkCloseCpuCard(), 0);
}

}  // namespace
