// SPDX-License-Identifier: Apache-2.0
// The shared library's dynamic symbol table holds exactly the 43 exports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/ElfSymbols.h"

namespace {

const std::set<std::string> kExpectedExports = {
    "vkOpenCpuCard",
    "vkOpenCpuCardEx",
    "vkCloseCpuCard",
    "vkResetCpuCard",
    "vkGetCardState",
    "vkGetReaderState",
    "vkGetATRAndReaderType",
    "vkVerifyPassWD",
    "vkChangePassWD",
    "vkGetRandNum",
    "vkGetCardInfoFromCard",
    "vkGetCertIDFromCard",
    "vkGetUserCert",
    "vkGetUserEnvCert",
    "vkSymEncrypt",
    "vkSymDecrypt",
    "vkSignData",
    "vkSignDataNoHash",
    "vkSignMultiData",
    "vkSignMultiDataNoHash",
    "vkVerifyData",
    "vkVerifyDataNoHash",
    "vkVerifyCert",
    "vkVerifyServer",
    "vkVerifyClient",
    "vkSealEnvelope",
    "vkOpenEnvelope",
    "vkEncodePEM",
    "vkDecodePEM",
    "vkGetInfoFromCert",
    "vkGetCertIDFromCert",
    "vkGetUserNameFromCert",
    "vkGetEntNameFromCert",
    "vkGetInsuranceFromCert",
    "vkGetCertTypeFromCert",
    "vkGetCertDealerFromCert",
    "vkGetCertNoFromCert",
    "vkGetCardIDFromCert",
    "vkGetEntModeFromCert",
    "vkGetEntTypeFromCert",
    "vkGetUserInfoFromCert",
    "vkGetPubKeyFromCert",
    "vkGetErrMsg",
};

TEST(ExportTable, HoldsExactlyTheExports) {
    ASSERT_EQ(kExpectedExports.size(), 43u);
    std::vector<std::string> exports;
    ASSERT_TRUE(test_support::ReadExportedSymbols(VK_LIBRARY_PATH, &exports));
    EXPECT_EQ(std::set<std::string>(exports.begin(), exports.end()), kExpectedExports);
}

}  // namespace
