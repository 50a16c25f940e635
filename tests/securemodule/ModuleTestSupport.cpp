// SPDX-License-Identifier: Apache-2.0
#include "ModuleTestSupport.h"

#include <cstdlib>

#include "MirexSecure.h"
#include "platform/DynamicLibrary.h"
#include "support/GbkText.h"

namespace mirextest {

std::string LastMessage() {
    char text[512] = {};
    if (GetErrMsg(text) != 0) return "<GetErrMsg failed>";
    return text;
}

std::string Gbk(const std::string& utf8) { return test_support::Utf8ToGbk(utf8); }

std::string ClientFile(const std::string& build) {
    return platform::SharedLibraryFileName(build + ".dll");
}

void UseSystemDirectory(const std::string& folder) {
    // The 1 overwrites the folder an earlier test set.
    setenv("VESKA_SYSTEM_DIR", folder.c_str(), 1);
}

}  // namespace mirextest
