// SPDX-License-Identifier: Apache-2.0
#include "ClientBuild.h"

namespace clienttest {

// Turns a BuildInfo into a loaded library and a table of typed function pointers. The constructor
// loads the file that BuildPath names and then lets Resolve fill the ClientApi members one by one.
// Failures are gathered in error_ and do not throw, so Error() has to be checked before a pointer
// from Api() is called, as EachBuild does in SetUp.
std::string BuildPath(const BuildInfo& build) {
    return std::string(VESKA_CLIENT_DIR) + "/" +
           platform::SharedLibraryFileName(std::string(build.name) + ".dll");
}

void PrintTo(const BuildInfo& build, std::ostream* out) { *out << build.name; }

std::string BuildName(const BuildInfo& build) {
    const std::string name(build.name);
    // Cuts after the first underscore, so "cpucard_client1pcsc" becomes "client1pcsc". A name
    // without one stays whole, because npos + 1 wraps to 0.
    return name.substr(name.find('_') + 1);
}

template <typename Function>
void ClientBuild::Resolve(const char* name, Function* function) {
    const std::string symbol = std::string(name) + (info_.suffixed ? "1" : "");
    *function = library_.Find<Function>(symbol.c_str());
    // Adds to the text and carries on, so one run names all the missing symbols.
    if (*function == nullptr) error_ += "missing " + symbol + "; ";
}

ClientBuild::ClientBuild(const BuildInfo& build) : info_(build) {
    library_ = platform::DynamicLibrary::LoadFile(BuildPath(build));
    if (!library_.IsLoaded()) {
        error_ = "cannot load " + BuildPath(build);
        // The pointers in api_ all stay null on this path.
        return;
    }
    Resolve("CpuCard_InitEnv", &api_.initEnv);
    Resolve("CpuCard_ClearEnv", &api_.clearEnv);
    Resolve("CpuCard_GetRanum", &api_.getRanum);
    Resolve("CpuCard_Double_VerifyPin", &api_.verifyPin);
    Resolve("CpuCard_Double_ChangeUsePin", &api_.changePin);
    Resolve("CpuCard_Double_SignProc", &api_.signProc);
    Resolve("CpuCard_Double_VerifyProc", &api_.verifyProc);
    Resolve("CpuCard_GetCardInfo", &api_.getCardInfo);
    Resolve("CpuCard_GetSignCert", &api_.getSignCert);
    Resolve("CpuCard_Sign_NoHash", &api_.signNoHash);
    Resolve("CpuCard_Verify_NoHash", &api_.verifyNoHash);
    Resolve("CpuCard_rsaPubkeyEncrypt", &api_.publicKeyEncrypt);
    Resolve("CpuCard_rsaPrikeyDecrypt", &api_.privateKeyDecrypt);
    Resolve("GetCertVerified", &api_.getCertVerified);
    Resolve("GetCertInfo", &api_.getCertInfo);
    Resolve("GetUsrPubKey", &api_.getUsrPubKey);
    Resolve("EncodePEMBlock", &api_.encodePem);
    Resolve("DecodePEMBlock", &api_.decodePem);
    Resolve("SoftWare_RSA_Publickey_Encrypt", &api_.rsaPublic);
    Resolve("SoftWare_CDEA_Encrypt", &api_.cdeaEncrypt);
    Resolve("SoftWare_CDEA_Decrypt", &api_.cdeaDecrypt);
    if (info_.suffixed) {
        // Looked up directly because the name already ends in 1; Resolve would search for
        // "CpuCard_IdentifyCard11". In the plain builds the pointer stays null and that is no
        // error.
        api_.identifyCard = library_.Find<decltype(api_.identifyCard)>("CpuCard_IdentifyCard1");
        if (api_.identifyCard == nullptr) error_ += "missing CpuCard_IdentifyCard1; ";
    }
}

}  // namespace clienttest
