// SPDX-License-Identifier: Apache-2.0
#include <memory>
#include <new>
#include <utility>

#include "platform/ExportGuard.h"
#include "provider/Provider.h"

namespace tkv {

Provider* ProviderFactory::Create() {
    Provider* provider = &nullProvider_;
    // Memory running out while the library loads leaves the NullProvider.
    platform::AllocationFailureAs(kAllocationTooSmall, [&] {
        const std::string runType = LoadRunType();
        auto certPaths = std::make_unique<CertPaths>(LoadCertPaths());
        std::unique_ptr<TextEncoder> encoder;
        if (runType == "11") {
            encoder = std::make_unique<SingleTextEncoder>();
        } else {
            encoder = std::make_unique<DoubleTextEncoder>();
        }
        provider = new CardProvider(std::move(encoder), std::move(certPaths));
        return kOk;
    });
    return provider;
}

namespace {

// A NullProvider in storage of its own that is never destroyed: it answers
// whatever is called after the library's static objects have gone.
Provider& ProviderAfterRelease() {
    alignas(NullProvider) static unsigned char storage[sizeof(NullProvider)];
    static NullProvider* const provider = ::new (storage) NullProvider;
    return *provider;
}

}  // namespace

void ProviderHolder::Release() {
    Provider* const built = std::exchange(built_, nullptr);
    provider_ = &ProviderAfterRelease();
    delete built;
}

}  // namespace tkv
