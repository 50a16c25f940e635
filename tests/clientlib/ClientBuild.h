// SPDX-License-Identifier: Apache-2.0
// One build of the card client library loaded the way the secure module
// loads it: by file, with every entry point resolved by its name (plus the
// suffix 1 in the builds 1). Unloaded again when the object goes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cpucard_client.h"
#include "platform/DynamicLibrary.h"

namespace clienttest {

struct BuildInfo {
    const char*
        name;  // the library's name without ".dll", in the folder that plays the system directory
    bool suffixed;  // the builds 1
    bool pcsc;      // the PC/SC builds
};

inline constexpr BuildInfo kBuilds[] = {
    {"cpucard_client", false, false},
    {"cpucard_client1", true, false},
    {"cpucard_clientpcsc", false, true},
    {"cpucard_client1pcsc", true, true},
};

std::string BuildPath(const BuildInfo& build);

// How GoogleTest shows a build in messages.
void PrintTo(const BuildInfo& build, std::ostream* out);

// Names for parameterised tests: client, client1, clientpcsc, client1pcsc.
std::string BuildName(const BuildInfo& build);

struct ClientApi {
    decltype(&CpuCard_InitEnv) initEnv = nullptr;
    decltype(&CpuCard_ClearEnv) clearEnv = nullptr;
    decltype(&CpuCard_GetRanum) getRanum = nullptr;
    decltype(&CpuCard_Double_VerifyPin) verifyPin = nullptr;
    decltype(&CpuCard_Double_ChangeUsePin) changePin = nullptr;
    decltype(&CpuCard_Double_SignProc) signProc = nullptr;
    decltype(&CpuCard_Double_VerifyProc) verifyProc = nullptr;
    decltype(&CpuCard_GetCardInfo) getCardInfo = nullptr;
    decltype(&CpuCard_GetSignCert) getSignCert = nullptr;
    decltype(&CpuCard_Sign_NoHash) signNoHash = nullptr;
    decltype(&CpuCard_Verify_NoHash) verifyNoHash = nullptr;
    decltype(&CpuCard_rsaPubkeyEncrypt) publicKeyEncrypt = nullptr;
    decltype(&CpuCard_rsaPrikeyDecrypt) privateKeyDecrypt = nullptr;
    decltype(&GetCertVerified) getCertVerified = nullptr;
    decltype(&GetCertInfo) getCertInfo = nullptr;
    decltype(&GetUsrPubKey) getUsrPubKey = nullptr;
    decltype(&EncodePEMBlock) encodePem = nullptr;
    decltype(&DecodePEMBlock) decodePem = nullptr;
    decltype(&SoftWare_RSA_Publickey_Encrypt) rsaPublic = nullptr;
    decltype(&SoftWare_CDEA_Encrypt) cdeaEncrypt = nullptr;
    decltype(&SoftWare_CDEA_Decrypt) cdeaDecrypt = nullptr;
    // Builds 1 only.
    decltype(&CpuCard_IdentifyCard1) identifyCard = nullptr;
};

class ClientBuild {
  public:
    explicit ClientBuild(const BuildInfo& build);
    ClientBuild(const ClientBuild&) = delete;
    ClientBuild& operator=(const ClientBuild&) = delete;

    // Empty when the library loaded and every entry point of its kind
    // resolved; otherwise what went wrong.
    const std::string& Error() const { return error_; }
    const ClientApi& Api() const { return api_; }
    const BuildInfo& Info() const { return info_; }

  private:
    template <typename Function>
    void Resolve(const char* name, Function* function);

    BuildInfo info_;
    platform::DynamicLibrary library_;
    ClientApi api_;
    std::string error_;
};

}  // namespace clienttest
