// SPDX-License-Identifier: Apache-2.0
#include "security/ClientLibrary.h"

#include <cstring>

#include "common/ErrorCodes.h"
#include "platform/DerHeader.h"
#include "platform/DynamicLibrary.h"
#include "platform/EntryPoints.h"
#include "security/RsaBlock.h"
#include "vkVeskaApp.h"

namespace vk {
namespace {

constexpr char kClientLibraryName[] = "cpucard_client.dll";
// Installed, the client library sits in this subfolder of the card access
// library's own folder (in the build tree: lib/veska).
constexpr char kClientLibrarySubfolder[] = "veska";

// Item ids go to the client library as they come: both headers must number
// the items alike.
static_assert(VK_CERT_ITEM_NUMBER == CPUCARD_ITEM_NUMBER);
static_assert(VK_CERT_ITEM_VALID_FROM == CPUCARD_ITEM_VALID_FROM);
static_assert(VK_CERT_ITEM_VALID_TO == CPUCARD_ITEM_VALID_TO);
static_assert(VK_CERT_ITEM_HOLDER_NAME == CPUCARD_ITEM_HOLDER_NAME);
static_assert(VK_CERT_ITEM_ENTERPRISE_NAME == CPUCARD_ITEM_ENTERPRISE_NAME);
static_assert(VK_CERT_ITEM_INSURANCE_NUMBER == CPUCARD_ITEM_INSURANCE_NUMBER);
static_assert(VK_CERT_ITEM_ID_TYPE == CPUCARD_ITEM_ID_TYPE);
static_assert(VK_CERT_ITEM_ACCEPTANCE_POINT == CPUCARD_ITEM_ACCEPTANCE_POINT);
static_assert(VK_CERT_ITEM_ID_NUMBER == CPUCARD_ITEM_ID_NUMBER);
static_assert(VK_CERT_ITEM_CARD_NUMBER == CPUCARD_ITEM_CARD_NUMBER);
static_assert(VK_CERT_ITEM_ENTERPRISE_CODE == CPUCARD_ITEM_ENTERPRISE_CODE);
static_assert(VK_CERT_ITEM_ENTERPRISE_TYPE == CPUCARD_ITEM_ENTERPRISE_TYPE);
static_assert(VK_CERT_ITEM_HOLDER_EXTRA == CPUCARD_ITEM_HOLDER_EXTRA);

}  // namespace

ClientLibrary::~ClientLibrary() { Unload(); }

void ClientLibrary::Unload() {
    entries_ = EntryPoints{};
    library_.Unload();
}

int ClientLibrary::Bind() {
    if (library_.IsLoaded()) return err::kOk;
    library_ = platform::DynamicLibrary::LoadByName(
        kClientLibraryName, platform::ModuleSubfolder(kClientLibraryName, kClientLibrarySubfolder));
    using platform::EntryPoint;
    if (!platform::BindEntryPoints(
            library_, "", &entries_,
            EntryPoint{"SoftWare_RSA_Publickey_Encrypt", &EntryPoints::rsa},
            EntryPoint{"GetUsrPubKey", &EntryPoints::publicKey},
            EntryPoint{"GetCertInfo", &EntryPoints::certInfo},
            EntryPoint{"SoftWare_CDEA_Encrypt", &EntryPoints::cdeaEncrypt},
            EntryPoint{"SoftWare_CDEA_Decrypt", &EntryPoints::cdeaDecrypt})) {
        Unload();
        return err::kClientLibrary;
    }
    return err::kOk;
}

int ClientLibrary::RsaPublicOperation(const std::uint8_t* modulus, std::uint32_t modulusLength,
                                      const std::uint8_t* exponent, std::uint32_t exponentLength,
                                      const std::uint8_t* input, std::uint32_t inputLength,
                                      std::uint8_t* output, std::uint32_t capacity) {
    if (modulus == nullptr || modulusLength != kRsaBlockLength || exponent == nullptr ||
        exponentLength == 0 || input == nullptr || inputLength != kRsaBlockLength ||
        output == nullptr || capacity < kRsaBlockLength) {
        return err::kCardBadArgument;
    }
    if (int rc = Bind(); rc != err::kOk) return rc;
    std::memcpy(output, input, kRsaBlockLength);
    const int resultLength =
        entries_.rsa(output, exponent, static_cast<int>(exponentLength), modulus,
                     static_cast<int>(modulusLength), kRsaBlockLength);
    return resultLength == static_cast<int>(kRsaBlockLength) ? err::kOk : err::kRsaLength;
}

int ClientLibrary::PublicKey(const std::uint8_t* cert, std::uint8_t* key,
                             std::uint32_t* keyLength) {
    if (cert == nullptr || key == nullptr || keyLength == nullptr || *keyLength < kRsaBlockLength) {
        return err::kCardBadArgument;
    }
    if (int rc = Bind(); rc != err::kOk) return rc;
    int length = static_cast<int>(*keyLength);
    if (entries_.publicKey(cert, key, &length) != 0 || length < 0 ||
        static_cast<std::uint32_t>(length) > *keyLength) {
        return err::kCertPublicKey;
    }
    *keyLength = static_cast<std::uint32_t>(length);
    return err::kOk;
}

int ClientLibrary::CertificateItem(const std::uint8_t* cert, std::uint32_t certLength, int itemId,
                                   char* value, std::uint32_t* valueLength) {
    if (cert == nullptr || certLength == 0 || value == nullptr || valueLength == nullptr ||
        *valueLength == 0) {
        return err::kCardBadArgument;
    }
    if (int rc = Bind(); rc != err::kOk) return rc;
    // The library is handed a certificate only when it holds its whole DER
    // element: one that reads as far as the header says would read past it.
    if (platform::DerElementSize(cert, certLength) == 0) return err::kCertInfo;
    int aux = 0;
    int length = static_cast<int>(*valueLength);
    if (entries_.certInfo(static_cast<int>(certLength), cert, itemId, &aux, &length, value) != 0 ||
        length < 0 || static_cast<std::uint32_t>(length) > *valueLength) {
        return err::kCertInfo;
    }
    *valueLength = static_cast<std::uint32_t>(length);
    return err::kOk;
}

int ClientLibrary::Cdea(CdeaFn EntryPoints::*cipher, int failure, const std::uint8_t* key,
                        const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* output,
                        std::uint32_t* outputLength) {
    if (key == nullptr || input == nullptr || inputLength == 0 || output == nullptr ||
        outputLength == nullptr || *outputLength == 0) {
        return err::kCardBadArgument;
    }
    if (int rc = Bind(); rc != err::kOk) return rc;
    int length = static_cast<int>(*outputLength);
    // The cipher must report success and as many bytes as it was given;
    // anything else would leave the output unciphered or cut short.
    if ((entries_.*cipher)(key, input, static_cast<int>(inputLength), output, &length) != 0 ||
        length != static_cast<int>(inputLength)) {
        return failure;
    }
    *outputLength = static_cast<std::uint32_t>(length);
    return err::kOk;
}

int ClientLibrary::CdeaEncrypt(const std::uint8_t* key, const std::uint8_t* input,
                               std::uint32_t inputLength, std::uint8_t* output,
                               std::uint32_t* outputLength) {
    return Cdea(&EntryPoints::cdeaEncrypt, err::kEncipherFailed, key, input, inputLength, output,
                outputLength);
}

int ClientLibrary::CdeaDecrypt(const std::uint8_t* key, const std::uint8_t* input,
                               std::uint32_t inputLength, std::uint8_t* output,
                               std::uint32_t* outputLength) {
    return Cdea(&EntryPoints::cdeaDecrypt, err::kOpenEnvelopeFailed, key, input, inputLength,
                output, outputLength);
}

}  // namespace vk
