// SPDX-License-Identifier: Apache-2.0
// The provider interface behind the thirteen exports, and its two
// implementations: CardProvider over the card access library, NullProvider
// when the provider could not be built.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/SecretBuffer.h"
#include "provider/ProviderCodes.h"
#include "provider/ProviderConfig.h"
#include "provider/TextEncoder.h"

namespace tkv {

class Provider {
  public:
    virtual ~Provider() = default;
    virtual int GetUnitInfo(unsigned index, char* value, int valueSize) = 0;
    virtual int OpenEnvelope(const char* envelopePem, std::size_t envelopeTextLength,
                             char* plainData, unsigned* plainDataLength) = 0;
    virtual int SealEnvelope(const char* data, std::size_t dataLength, char* envelopePem,
                             unsigned* envelopePemLength) = 0;
    virtual int GetKeyStateEX(int* keyState) = 0;
    virtual int GetICCode(char* icCode, int icCodeSize) = 0;
    virtual int GetErrMsg(int code, char* text) = 0;
    virtual int ClientVerify(const char* signedDataPem, const char* serverSignaturePem,
                             const char* serverCertFile) = 0;
    virtual int ClientSignData(const char* serverRandomPem, char* signatureText,
                               unsigned* signatureTextLength, char* clientRandomPem) = 0;
    virtual int VerifySignData(const char* data, const char* signaturePem) = 0;
    virtual int SignData(const char* data, char* signatureText, unsigned* signatureTextLength) = 0;
    virtual int ChangePwd(const char* oldPin, const char* newPin) = 0;
    virtual int VerifyPassword(const char* pin) = 0;
    virtual int CloseCard() = 0;
    virtual int InitCard() = 0;
};

class CardProvider final : public Provider {
  public:
    CardProvider(std::unique_ptr<TextEncoder> encoder, std::unique_ptr<CertPaths> certPaths)
        : encoder_(std::move(encoder)), certPaths_(std::move(certPaths)) {}

    int GetUnitInfo(unsigned index, char* value, int valueSize) override;
    int OpenEnvelope(const char* envelopePem, std::size_t envelopeTextLength, char* plainData,
                     unsigned* plainDataLength) override;
    int SealEnvelope(const char* data, std::size_t dataLength, char* envelopePem,
                     unsigned* envelopePemLength) override;
    int GetKeyStateEX(int* keyState) override;
    int GetICCode(char* icCode, int icCodeSize) override;
    int GetErrMsg(int code, char* text) override;
    int ClientVerify(const char* signedDataPem, const char* serverSignaturePem,
                     const char* serverCertFile) override;
    int ClientSignData(const char* serverRandomPem, char* signatureText,
                       unsigned* signatureTextLength, char* clientRandomPem) override;
    int VerifySignData(const char* data, const char* signaturePem) override;
    int SignData(const char* data, char* signatureText, unsigned* signatureTextLength) override;
    int ChangePwd(const char* oldPin, const char* newPin) override;
    int VerifyPassword(const char* pin) override;
    int CloseCard() override;
    int InitCard() override;

  private:
    bool HasStoredPin() const;

    platform::SecretArray<char, kNameSize> storedPin_;
    bool cardOpened_ = false;
    std::unique_ptr<TextEncoder> encoder_;
    std::unique_ptr<CertPaths> certPaths_;
};

class NullProvider final : public Provider {
  public:
    int GetUnitInfo(unsigned, char*, int) override { return kNotSupported; }
    int OpenEnvelope(const char*, std::size_t, char*, unsigned*) override { return kNotSupported; }
    int SealEnvelope(const char*, std::size_t, char*, unsigned*) override { return kNotSupported; }
    int GetKeyStateEX(int*) override { return kNotSupported; }
    int GetICCode(char*, int) override { return kNotSupported; }
    int GetErrMsg(int, char*) override { return kNotSupported; }
    int ClientVerify(const char*, const char*, const char*) override { return kNotSupported; }
    int ClientSignData(const char*, char*, unsigned*, char*) override { return kNotSupported; }
    int VerifySignData(const char*, const char*) override { return kNotSupported; }
    int SignData(const char*, char*, unsigned*) override { return kNotSupported; }
    int ChangePwd(const char*, const char*) override { return kNotSupported; }
    int VerifyPassword(const char*) override { return kNotSupported; }
    int CloseCard() override { return kNotSupported; }
    int InitCard() override { return kNotSupported; }
};

// Builds the provider from the configuration; the NullProvider it embeds
// when memory runs out.
class ProviderFactory {
  public:
    Provider* Create();
    // Whether the provider is the embedded NullProvider rather than one that
    // Create built.
    bool IsEmbedded(const Provider* provider) const { return provider == &nullProvider_; }

  private:
    NullProvider nullProvider_;
};

// The process's provider, fixed at load. The holder is plain pointers and is
// never destroyed, so it can still be asked while the library's static
// objects go. Release, called when the library unloads (and at process
// exit), deletes the provider the factory built, which wipes its stored PIN
// and closes no card; from then on the holder answers every call with a
// NullProvider that lives until the process ends.
class ProviderHolder {
  public:
    explicit ProviderHolder(ProviderFactory& factory)
        : provider_(factory.Create()),
          built_(factory.IsEmbedded(provider_) ? nullptr : provider_) {}
    Provider& Get() const { return *provider_; }
    void Release();

  private:
    Provider* provider_;
    Provider* built_;
};

// Writes the text of a provider code (54010 to 54130) in GBK with its
// terminator and returns true; false for any other code.
bool CopyProviderText(int code, char* text);

}  // namespace tkv
