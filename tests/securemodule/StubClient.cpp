// A card client build whose card functions answer as a test says: the open
// code of each port comes from $MIREX_STUB_OPEN_CODES ("1,3" = port 1
// answers 1, port 2 answers 3; 0 opens). Built with STUB_WITHOUT_PRIVATE_DECRYPT
// it lacks one of the entry points the secure module needs. While the
// module holds it, a test reads how often it was opened.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_openCalls = 0;

int OpenCodeOf(int port) {
    const char* codes = std::getenv("MIREX_STUB_OPEN_CODES");
    std::stringstream list(codes == nullptr ? "" : codes);
    std::string code;
    for (int at = 1; std::getline(list, code, ','); ++at) {
        if (at == port) return std::atoi(code.c_str());
    }
    return 3;
}

}  // namespace

STUB_EXPORT int StubClient_OpenCalls() { return g_openCalls; }

STUB_EXPORT int CpuCard_InitEnv(int port, int* handle) {
    ++g_openCalls;
    const int code = OpenCodeOf(port);
    *handle = code == 0 ? 7 : -1;
    return code;
}
STUB_EXPORT int CpuCard_ClearEnv(int* handle) {
    *handle = -1;
    return 0;
}

#define STUB_FAILS(name) \
    STUB_EXPORT int name() { return 1001; }
STUB_FAILS(CpuCard_GetRanum)
STUB_FAILS(CpuCard_Double_VerifyPin)
STUB_FAILS(CpuCard_Double_ChangeUsePin)
STUB_FAILS(CpuCard_Double_SignProc)
STUB_FAILS(CpuCard_Double_VerifyProc)
STUB_FAILS(CpuCard_GetCardInfo)
STUB_FAILS(CpuCard_GetSignCert)
STUB_FAILS(CpuCard_Sign_NoHash)
STUB_FAILS(CpuCard_Verify_NoHash)
STUB_FAILS(CpuCard_rsaPubkeyEncrypt)
STUB_FAILS(GetCertVerified)
STUB_FAILS(GetCertInfo)
STUB_FAILS(GetUsrPubKey)
STUB_FAILS(EncodePEMBlock)
STUB_FAILS(DecodePEMBlock)
#ifndef STUB_WITHOUT_PRIVATE_DECRYPT
STUB_FAILS(CpuCard_rsaPrikeyDecrypt)
#endif
