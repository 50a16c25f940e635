#include "frame/ApiContext.h"

#include <openssl/crypto.h>

#include "frame/ErrorCodes.h"

namespace vk {

ApiContext::~ApiContext() { OPENSSL_cleanse(certificate, sizeof certificate); }

int ApiContext::OpenWithProbe() { return err::kNotSupported; }

void ApiContext::Reset() {
    currentHandle = 0;
    certificateLength = 0;
    OPENSSL_cleanse(certificate, sizeof certificate);
}

}  // namespace vk
