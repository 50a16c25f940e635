// SPDX-License-Identifier: Apache-2.0
// Each build's dynamic symbol table holds exactly the entry points of its
// kind: the plain names, or the names with the suffix 1 and
// CpuCard_IdentifyCard1.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ClientBuild.h"
#include "EachBuild.h"
#include "support/ElfSymbols.h"

namespace clienttest {
namespace {

// Builds the set of names a library should export from this list and the build's suffix flag, then
// compares it with what ReadExportedSymbols finds at the library's path. ClientBuild looks up only
// names it knows, so it would not notice an extra export; this comparison does. A new entry point
// has to be added here and to the counts in the test.
const std::vector<std::string> kEntryPoints = {
    "CpuCard_InitEnv",
    "CpuCard_ClearEnv",
    "CpuCard_GetRanum",
    "CpuCard_Double_VerifyPin",
    "CpuCard_Double_ChangeUsePin",
    "CpuCard_Double_SignProc",
    "CpuCard_Double_VerifyProc",
    "CpuCard_GetCardInfo",
    "CpuCard_GetSignCert",
    "CpuCard_Sign_NoHash",
    "CpuCard_Verify_NoHash",
    "CpuCard_rsaPubkeyEncrypt",
    "CpuCard_rsaPrikeyDecrypt",
    "GetCertVerified",
    "GetCertInfo",
    "GetUsrPubKey",
    "EncodePEMBlock",
    "DecodePEMBlock",
    "SoftWare_RSA_Publickey_Encrypt",
    "SoftWare_CDEA_Encrypt",
    "SoftWare_CDEA_Decrypt",
};

std::set<std::string> ExpectedExports(const BuildInfo& build) {
    std::set<std::string> names;
    for (const std::string& name : kEntryPoints) names.insert(build.suffixed ? name + "1" : name);
    if (build.suffixed) names.insert("CpuCard_IdentifyCard1");
    return names;
}

class ExportTable : public testing::TestWithParam<BuildInfo> {};

TEST_P(ExportTable, HoldsExactlyTheEntryPointsOfItsBuild) {
    const std::set<std::string> expected = ExpectedExports(GetParam());
    // The 21 names in the list, plus CpuCard_IdentifyCard1 in the suffixed builds. A name listed
    // twice would collapse in the set and fail here.
    ASSERT_EQ(expected.size(), GetParam().suffixed ? 22u : 21u);
    std::vector<std::string> exports;
    ASSERT_TRUE(test_support::ReadExportedSymbols(BuildPath(GetParam()), &exports));
    // Turning the exports into a set makes their order and any repeats irrelevant.
    EXPECT_EQ(std::set<std::string>(exports.begin(), exports.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Builds, ExportTable, testing::ValuesIn(kBuilds), BuildParamName);

}  // namespace
}  // namespace clienttest
