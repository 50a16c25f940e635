// SPDX-License-Identifier: Apache-2.0
#include "CycleSteps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "DemoFixtures.h"
#include "MirexSecure.h"
#include "TKV.h"
#include "TKVC.h"
#include "vkVeskaApp.h"

namespace soak {
namespace {

constexpr char kPin[] = "12345678";
constexpr int kFirstReader = 1;
// Signed by the provider, the adapter and the secure module, checked by
// the provider with the server's signature, sealed and opened again.
constexpr char kProviderText[] = "soak run: declaration of enterprise 4711";

// The card access library.

int OpenCard(CycleData&) { return vkOpenCpuCard(VK_READER_PCSC, kFirstReader); }
int VerifyPin(CycleData&) { return vkVerifyPassWD(kPin, 8); }
int CloseCard(CycleData&) { return vkCloseCpuCard(); }

int Sign(CycleData& data) {
    unsigned length = sizeof data.signature;
    return vkSignData(data.data, sizeof data.data, data.signature, &length, kPin);
}

int Verify(CycleData& data) {
    return vkVerifyData(data.modulus, sizeof data.modulus, data.data, sizeof data.data,
                        data.signature, sizeof data.signature);
}

// The provider.

int ProviderOpen(CycleData&) { return TKVInitCard(nullptr); }
int ProviderVerifyPin(CycleData&) { return TKVVerifyPassword(kPin, nullptr); }
int ProviderClose(CycleData&) { return TKVCloseCard(nullptr); }

int ProviderSign(CycleData&) {
    char signature[300] = {};
    unsigned length = sizeof signature - 1;
    return TKVSignData(kProviderText, signature, &length, nullptr);
}

int ProviderVerify(CycleData& data) {
    return TKVVerifySignData(kProviderText, data.serverSignaturePem.c_str(), nullptr);
}

int ProviderSeal(CycleData& data) {
    unsigned length = sizeof data.envelopePem;
    return TKVSealEnvelope(kProviderText, data.envelopePem, &length, nullptr);
}

// Success must give back the text sealed.
int OpenedAsSealed(int result, const char* plain) {
    return result == 0 && std::strcmp(plain, kProviderText) != 0 ? kWrongOutput : result;
}

int ProviderOpenEnvelope(CycleData& data) {
    char plain[500] = {};
    unsigned length = sizeof plain - 1;
    return OpenedAsSealed(TKVOpenEnvelope(data.envelopePem, plain, &length, nullptr), plain);
}

// The adapter: its blocks belong to the caller, who gives them back here
// (glibc's heap, docs/provider.md) so that growth means a leak of its own.
// The blocks are named after the call has written them.

int GiveBack(int result, std::initializer_list<char*> blocks) {
    for (char* block : blocks) std::free(block);
    return result;
}

int AdapterOpen(CycleData&) {
    char* error = nullptr;
    const int result = TKVInitCardNet(&error);
    return GiveBack(result, {error});
}

int AdapterVerifyPin(CycleData&) {
    char* error = nullptr;
    const int result = TKVVerifyPasswordNet(kPin, &error);
    return GiveBack(result, {error});
}

int AdapterSign(CycleData&) {
    char* signature = nullptr;
    unsigned length = 0;
    char* error = nullptr;
    const int result = TKVSignDataNet(kProviderText, &signature, &length, &error);
    return GiveBack(result, {signature, error});
}

int AdapterVerify(CycleData& data) {
    char* error = nullptr;
    const int result = TKVVerifySignDataNet(kProviderText, data.serverSignaturePem.c_str(), &error);
    return GiveBack(result, {error});
}

int AdapterSeal(CycleData& data) {
    char* pem = nullptr;
    unsigned capacity = sizeof data.envelopePem;
    char* error = nullptr;
    const int result = TKVSealEnvelopeNet(kProviderText, &pem, &capacity, &error);
    if (result == 0) std::snprintf(data.envelopePem, sizeof data.envelopePem, "%s", pem);
    return GiveBack(result, {pem, error});
}

int AdapterOpenEnvelope(CycleData& data) {
    char* plain = nullptr;
    unsigned capacity = 500;
    char* error = nullptr;
    const int result = TKVOpenEnvelopeNet(data.envelopePem, &plain, &capacity, &error);
    return GiveBack(OpenedAsSealed(result, plain), {plain, error});
}

int AdapterClose(CycleData&) {
    char* error = nullptr;
    const int result = TKVCloseCardNet(&error);
    return GiveBack(result, {error});
}

// The secure module: it loads its card client build at every open.

int ModuleOpen(CycleData&) { return InitCpuCard(); }
int ModuleVerifyPin(CycleData&) { return VerifyPwd(kPin); }
int ModuleClose(CycleData&) { return CloseCpuCard(); }

int ModuleSign(CycleData& data) {
    char certId[64];
    return SignData(kProviderText, data.moduleSignature, sizeof data.moduleSignature, certId,
                    sizeof certId);
}

int ModuleVerify(CycleData& data) {
    return VerifyData(kProviderText, data.moduleSignature, data.certificatePem.c_str(), nullptr);
}

std::string Pem(const unsigned char* bytes, std::size_t length) {
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    unsigned textLength = static_cast<unsigned>(text.size());
    if (vkEncodePEM(bytes, static_cast<int>(length), text.data(), &textLength) != 0) return {};
    text.resize(textLength);
    return text;
}

bool ReadCard(CycleData* data) {
    unsigned char cert[2048];
    unsigned certLength = sizeof cert;
    unsigned modulusLength = sizeof data->modulus;
    const bool ok = vkOpenCpuCard(VK_READER_PCSC, kFirstReader) == 0 &&
                    vkGetUserCert(cert, &certLength) == 0 &&
                    vkGetPubKeyFromCert(cert, data->modulus, &modulusLength) == 0;
    vkCloseCpuCard();
    if (ok) data->certificatePem = Pem(cert, certLength);
    return ok && !data->certificatePem.empty();
}

}  // namespace

const std::vector<LibraryPart>& CycleParts() {
    using enum StepRole;
    static const std::vector<LibraryPart> kParts = {
        {"card access library",
         {{"vkOpenCpuCard", kOpen, OpenCard},
          {"vkVerifyPassWD", kOther, VerifyPin},
          {"vkSignData", kSign, Sign},
          {"vkVerifyData", kOther, Verify},
          {"vkCloseCpuCard", kClose, CloseCard}}},
        {"provider",
         {{"TKVInitCard", kOpen, ProviderOpen},
          {"TKVVerifyPassword", kOther, ProviderVerifyPin},
          {"TKVSignData", kSign, ProviderSign},
          {"TKVVerifySignData", kOther, ProviderVerify},
          {"TKVSealEnvelope", kOther, ProviderSeal},
          {"TKVOpenEnvelope", kOther, ProviderOpenEnvelope},
          {"TKVCloseCard", kClose, ProviderClose}}},
        {"adapter",
         {{"TKVInitCardNet", kOpen, AdapterOpen},
          {"TKVVerifyPasswordNet", kOther, AdapterVerifyPin},
          {"TKVSignDataNet", kSign, AdapterSign},
          {"TKVVerifySignDataNet", kOther, AdapterVerify},
          {"TKVSealEnvelopeNet", kOther, AdapterSeal},
          {"TKVOpenEnvelopeNet", kOther, AdapterOpenEnvelope},
          {"TKVCloseCardNet", kClose, AdapterClose}}},
        {"secure module",
         {{"InitCpuCard", kOpen, ModuleOpen},
          {"VerifyPwd", kOther, ModuleVerifyPin},
          {"SignData", kSign, ModuleSign},
          {"VerifyData", kOther, ModuleVerify},
          {"CloseCpuCard", kClose, ModuleClose}}},
    };
    return kParts;
}

bool PrepareCycleData(CycleData* data) {
    if (!ReadCard(data)) {
        std::fprintf(stderr, "cannot read the card's public key and certificate\n");
        return false;
    }
    const std::string text = kProviderText;
    const demo::Bytes signature = demo::ServerSigns(demo::Bytes(text.begin(), text.end()));
    data->serverSignaturePem = Pem(signature.data(), signature.size());
    if (signature.empty() || data->serverSignaturePem.empty()) {
        std::fprintf(stderr, "cannot sign as the server\n");
        return false;
    }
    return true;
}

}  // namespace soak
