#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/DynamicLibrary.h"

namespace {

TEST(DynamicLibrary, WindowsNamesMapToSharedObjects) {
    EXPECT_EQ(platform::SharedLibraryFileName("cpucard.dll"), "libcpucard.so");
    EXPECT_EQ(platform::SharedLibraryFileName("VeskaReader.dll"), "libVeskaReader.so");
    EXPECT_EQ(platform::SharedLibraryFileName("cpucard_client1pcsc.dll"),
              "libcpucard_client1pcsc.so");
    EXPECT_EQ(platform::SharedLibraryFileName("plain"), "libplain.so");
}

TEST(DynamicLibrary, SystemDirectoryComesFromTheEnvironment) {
    setenv("VESKA_SYSTEM_DIR", "/opt/veska/system", 1);
    EXPECT_EQ(platform::SystemDirectory(), "/opt/veska/system");
    unsetenv("VESKA_SYSTEM_DIR");
    EXPECT_FALSE(platform::SystemDirectory().empty());
    EXPECT_EQ(platform::LoadLibraryByName("no-such-library.dll"), nullptr);
}

}  // namespace
