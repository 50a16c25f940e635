// SPDX-License-Identifier: Apache-2.0
// The secure module's export table, read from its ELF file (the Windows
// build's table is checked by scripts/check-windows-exports.sh).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/ElfSymbols.h"

namespace {

TEST(MirexExportTable, HoldsExactlyTheFourteenExports) {
    const std::set<std::string> expected = {
        "InitCpuCard",       "CloseCpuCard",      "VerifyPwd",     "ChangePwd", "GetUserCertID",
        "GetCardUserInfo",   "GetUserSignCert",   "GetCertPubKey", "SignData",  "VerifyData",
        "IdentifyFirstStep", "IdentifyThirdStep", "DataArrange",   "GetErrMsg"};
    std::vector<std::string> exports;
    ASSERT_TRUE(test_support::ReadExportedSymbols(MIREX_LIBRARY, &exports));
    EXPECT_EQ(std::set<std::string>(exports.begin(), exports.end()), expected);
}

}  // namespace
