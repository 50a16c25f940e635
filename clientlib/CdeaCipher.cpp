// SPDX-License-Identifier: Apache-2.0
#include "CdeaCipher.h"

#include <climits>

#include "OpenSslPointers.h"
#include "ResultCodes.h"

namespace client {

// Runs one complete CBC pass through OpenSSL in either direction and keeps nothing between calls;
// on kCryptoFailure, out may already be partly written.
int CdeaTransform(CdeaDirection direction, const std::uint8_t* key, const std::uint8_t* in,
                  std::size_t length, std::uint8_t* out) {
    if (key == nullptr || in == nullptr || out == nullptr || length == 0 ||
        length % kCdeaBlockLength != 0 || length > INT_MAX) {
        return kBadArgument;
    }
    static constexpr std::uint8_t kZeroIv[kCdeaBlockLength] = {};
    const int encrypt = direction == CdeaDirection::kEncrypt ? 1 : 0;
    // Freeing the context wipes the key schedule.
    const CipherCtxPtr context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    // Padding is on by default in OpenSSL, so it must be switched off between init and update.
    // Otherwise encrypting 32 bytes would write 48 and overrun out. The final check requires
    // exactly length bytes.
    if (context == nullptr ||
        EVP_CipherInit_ex2(context.get(), EVP_aes_128_cbc(), key, kZeroIv, encrypt, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(length)) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1 ||
        static_cast<std::size_t>(written + finalWritten) != length) {
        return kCryptoFailure;
    }
    return kOk;
}

}  // namespace client
