// SPDX-License-Identifier: Apache-2.0
#include "frame/ApiContext.h"

#include "common/ErrorCodes.h"
#include "platform/SecureWipe.h"
#include "readers/CardConnectionManager.h"

namespace vk {

ApiContext::~ApiContext() { platform::SecureWipe(certificate_, sizeof certificate_); }

void ApiContext::Reset() {
    currentHandle_ = 0;
    certificateLength_ = 0;
    platform::SecureWipe(certificate_, sizeof certificate_);
}

CosCard* ApiContext::CurrentCard() const { return cards_.FindCard(currentHandle_); }

int ApiContext::CloseCurrentCard() {
    if (!HasCurrentCard()) return err::kCardNotOpen;
    std::int32_t handle = currentHandle_;
    // Close works on a local copy, so currentHandle_ survives a failure and the close can be tried
    // again.
    if (int rc = cards_.Close(&handle); rc != err::kOk) return rc;
    Reset();
    return err::kOk;
}

// Closes the current card first (its failure keeps it current), then opens
// the new one with the built-in PIN check.
template <typename OpenReader>
int ApiContext::OpenAsCurrent(OpenReader openReader) {
    if (HasCurrentCard()) {
        if (int rc = CloseCurrentCard(); rc != err::kOk) return rc;
    }
    std::int32_t handle = 0;
    // The previous card is already closed here, so a failed open leaves no current card.
    if (int rc = openReader(&handle); rc != err::kOk) return rc;
    currentHandle_ = handle;
    return err::kOk;
}

int ApiContext::OpenWithProbe() {
    return OpenAsCurrent([this](std::int32_t* handle) {
        return cards_.Probe(handle, CardConnectionManager::Check::kBuiltInPin);
    });
}

int ApiContext::Open(int readerType, int readerIndex) {
    return OpenAsCurrent([&](std::int32_t* handle) {
        return cards_.Open(readerType, readerIndex, handle,
                           CardConnectionManager::Check::kBuiltInPin);
    });
}

int ApiContext::ResetCurrentCard() {
    if (!HasCurrentCard()) return err::kCardNotOpen;
    return cards_.Reset(currentHandle_);
}

int ApiContext::CachedUserCertificate(const std::uint8_t** cached, std::uint32_t* length) {
    CosCard* card = CurrentCard();
    if (card == nullptr) return err::kNoCardObject;
    // Length 0 means not cached; a failed read leaves it 0, and the next call reads the card
    // again. The returned pointer refers to the context's own buffer, which Reset wipes.
    if (certificateLength_ == 0) {
        std::uint32_t read = kCertificateCapacity;
        if (int rc = card->ReadSigningCert(certificate_, &read); rc != err::kOk) return rc;
        certificateLength_ = read;
    }
    *cached = certificate_;
    *length = certificateLength_;
    return err::kOk;
}

}  // namespace vk
