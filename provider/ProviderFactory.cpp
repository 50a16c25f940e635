#include <memory>

#include "common/ExportGuard.h"
#include "provider/Provider.h"

namespace tkv {

Provider* ProviderFactory::Create() {
    Provider* provider = &nullProvider_;
    // Memory running out while the library loads leaves the NullProvider.
    vk::AllocationFailureAs(kAllocationTooSmall, [&] {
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

}  // namespace tkv
