// SPDX-License-Identifier: Apache-2.0
// Runs the helper program ExportsAfterUnload and judges its output: the
// line it prints while the objects live, and one line per export called
// after they went, each holding the expected answer.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "OpenSslReference.h"

namespace test {

inline void ExpectEveryExportAfterUnload(const std::string& arguments, const std::string& loaded,
                                         const std::string& answer) {
    const std::string output =
        RunCommand(std::string(EXPORTS_AFTER_UNLOAD) + " " + arguments + "; echo exit=$?");
    EXPECT_NE(output.find(loaded + "\n"), std::string::npos) << output;
    std::istringstream lines(output);
    int calls = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("after unload: ", 0) != 0) continue;
        ++calls;
        EXPECT_NE(line.find(answer), std::string::npos) << line;
    }
    EXPECT_EQ(calls, 13) << output;  // every export
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

}  // namespace test
