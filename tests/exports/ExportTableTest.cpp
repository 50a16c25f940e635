// The shared library's dynamic symbol table holds exactly the 43 exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Compares the names the built library exports with a fixed list in both directions, so a lost
// export and a stray helper that became visible both fail.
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

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) symbols.insert(name);
    }
    pclose(pipe);
    return symbols;
}

TEST(ExportTable, HoldsExactlyTheExports) {
    ASSERT_EQ(kExpectedExports.size(), 43u);
    EXPECT_EQ(DefinedDynamicSymbols(VK_LIBRARY_PATH), kExpectedExports);
}

}  // namespace
