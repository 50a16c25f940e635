// The provider object's life: the library's static objects go at process
// exit (or when it is unloaded) while other clean-up may still call its
// exports. Those calls find a provider that answers "not supported" (54090,
// no text) instead of freed memory, and nothing is left behind for the leak
// checker of the sanitizer build.
#include <gtest/gtest.h>

#include <string>

#include "OpenSslReference.h"

namespace {

TEST(ProviderLifetime, ExportsCalledAfterTheObjectsWentAnswerNotSupported) {
    const std::string output =
        test::RunCommand(std::string(EXPORTS_AFTER_UNLOAD) + " " TKV_LIBRARY_PATH "; echo exit=$?");
    EXPECT_NE(output.find("loaded: 54020 54130\n"), std::string::npos) << output;
    EXPECT_NE(output.find("after unload: 54090 54090\n"), std::string::npos) << output;
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

}  // namespace
