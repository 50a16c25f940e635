// SPDX-License-Identifier: Apache-2.0
// The thirteen exports of the provider library. Each runs its operation on
// the process's provider and, on failure, writes the code's text into errText.
#include <cstring>
#include <type_traits>

#include "TKV.h"
#include "platform/ExportGuard.h"
#include "platform/ExportVisibility.h"
#include "provider/Provider.h"

// Gives C callers plain functions over one shared provider object. Each export wraps its arguments
// in a lambda and passes it to RunExport, which fetches the provider from the holder, runs the
// lambda under a guard and asks the same provider for the error text. State such as the open card
// and the verified PIN lives in that provider, so it carries over from one export to the next. The
// order of the static objects below matters both at load and at unload.
#define TKV_EXPORT extern "C" VESKA_EXPORT_VISIBILITY

namespace {

// Built at load, the factory first: the configuration is read once per load.
tkv::ProviderFactory factory;
// Its constructor calls Create on the factory, so it must stay below it: statics in one source
// file are built in the order they are defined.
tkv::ProviderHolder holder(factory);
// With a trivial destructor nothing is run for the holder at exit, so its pointers can still be
// read after other statics are gone.
static_assert(std::is_trivially_destructible_v<tkv::ProviderHolder>);

// Built last, so destroyed first when the library unloads: the holder lets
// the provider go then, and an export that runs later (another library's
// clean-up at process exit) finds the NullProvider instead of freed memory.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() { holder.Release(); }
} releaseAtUnload;

// Both codes are the same, so the caller sees 54010 whichever one the guard returns.
constexpr platform::GuardCodes kGuardCodes{tkv::kAllocationTooSmall, tkv::kAllocationTooSmall};

// A null errText is allowed and just means no text. On success errText is not written, so callers
// should go by the returned code.
template <typename Operation>
int RunExport(char* errText, Operation&& operation) noexcept {
    tkv::Provider& provider = holder.Get();
    const int code = platform::RunGuarded(kGuardCodes, [&] { return operation(provider); });
    if (code != 0 && errText != nullptr) {
        // Guarded separately with its result dropped: trouble in fetching the text cannot replace
        // the operation's own code. A NullProvider writes nothing here.
        platform::RunGuarded(kGuardCodes, [&] { return provider.GetErrMsg(code, errText); });
    }
    return code;
}

// strlen must not be given null. CardProvider refuses both null data and length 0 with
// kBadArgument.
std::size_t LengthOrZero(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

}  // namespace

TKV_EXPORT int TKV_API TKVInitCard(char* errText) {
    return RunExport(errText, [](tkv::Provider& p) { return p.InitCard(); });
}

TKV_EXPORT int TKV_API TKVCloseCard(char* errText) {
    return RunExport(errText, [](tkv::Provider& p) { return p.CloseCard(); });
}

// Call this before TKVSignData or TKVCLientSignData, which otherwise return kPinNotVerified from a
// CardProvider.
TKV_EXPORT int TKV_API TKVVerifyPassword(const char* pin, char* errText) {
    return RunExport(errText, [&](tkv::Provider& p) { return p.VerifyPassword(pin); });
}

TKV_EXPORT int TKV_API TKVChangePwd(const char* oldPin, const char* newPin, char* errText) {
    return RunExport(errText, [&](tkv::Provider& p) { return p.ChangePwd(oldPin, newPin); });
}

TKV_EXPORT int TKV_API TKVSignData(const char* data, char* signatureText,
                                   unsigned* signatureTextLength, char* errText) {
    return RunExport(errText, [&](tkv::Provider& p) {
        return p.SignData(data, signatureText, signatureTextLength);
    });
}

TKV_EXPORT int TKV_API TKVVerifySignData(const char* data, const char* signaturePem,
                                         char* errText) {
    return RunExport(errText,
                     [&](tkv::Provider& p) { return p.VerifySignData(data, signaturePem); });
}

TKV_EXPORT int TKV_API TKVCLientSignData(const char* serverRandomPem, char* signatureText,
                                         unsigned* signatureTextLength, char* clientRandomPem,
                                         char* errText) {
    return RunExport(errText, [&](tkv::Provider& p) {
        return p.ClientSignData(serverRandomPem, signatureText, signatureTextLength,
                                clientRandomPem);
    });
}

TKV_EXPORT int TKV_API TKVClientVerify(const char* signedDataPem, const char* serverSignaturePem,
                                       const char* serverCertFile, char* errText) {
    return RunExport(errText, [&](tkv::Provider& p) {
        return p.ClientVerify(signedDataPem, serverSignaturePem, serverCertFile);
    });
}

// The length is found by strlen, so the data is sealed up to its first zero byte.
TKV_EXPORT int TKV_API TKVSealEnvelope(const char* data, char* envelopePem,
                                       unsigned* envelopePemLength, char* errText) {
    return RunExport(errText, [&](tkv::Provider& p) {
        return p.SealEnvelope(data, LengthOrZero(data), envelopePem, envelopePemLength);
    });
}

// The caller sets *plainDataLength to the size of plainData beforehand; 0 is refused.
TKV_EXPORT int TKV_API TKVOpenEnvelope(const char* envelopePem, char* plainData,
                                       unsigned* plainDataLength, char* errText) {
    return RunExport(errText, [&](tkv::Provider& p) {
        return p.OpenEnvelope(envelopePem, LengthOrZero(envelopePem), plainData, plainDataLength);
    });
}

// The index comes third here but first in the provider's method.
TKV_EXPORT int TKV_API TKVGetUnitInfo(char* value, int valueSize, unsigned index, char* errText) {
    return RunExport(errText,
                     [&](tkv::Provider& p) { return p.GetUnitInfo(index, value, valueSize); });
}

TKV_EXPORT int TKV_API TKVGetICCode(char* icCode, char* errText) {
    // Room for 12 characters and the terminator. The caller passes no size, so icCode must have at
    // least 13 bytes, all of which are cleared on success.
    constexpr int kIcCodeSize = 13;
    return RunExport(errText, [&](tkv::Provider& p) { return p.GetICCode(icCode, kIcCodeSize); });
}

// Both providers answer kNotSupported and leave keyState untouched.
TKV_EXPORT int TKV_API TKVGetKeyStateEX(int* keyState, char* errText) {
    return RunExport(errText, [&](tkv::Provider& p) { return p.GetKeyStateEX(keyState); });
}
