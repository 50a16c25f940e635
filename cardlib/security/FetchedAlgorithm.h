// SPDX-License-Identifier: Apache-2.0
// An algorithm fetched from OpenSSL once and given back when the library that
// fetched it goes: a library unloaded while the process lives on must not
// leave a reference in OpenSSL's method store.
#pragma once

#include <openssl/evp.h>

namespace vk {

template <typename Method, Method* (*kFetch)(OSSL_LIB_CTX*, const char*, const char*),
          void (*kFree)(Method*)>
class FetchedAlgorithm {
  public:
    explicit FetchedAlgorithm(const char* name) : method_(kFetch(nullptr, name, nullptr)) {}
    ~FetchedAlgorithm() { kFree(method_); }
    FetchedAlgorithm(const FetchedAlgorithm&) = delete;
    FetchedAlgorithm& operator=(const FetchedAlgorithm&) = delete;

    // Null when the default provider lacks it.
    const Method* Get() const { return method_; }

  private:
    Method* method_;
};

using FetchedDigest = FetchedAlgorithm<EVP_MD, EVP_MD_fetch, EVP_MD_free>;
using FetchedCipher = FetchedAlgorithm<EVP_CIPHER, EVP_CIPHER_fetch, EVP_CIPHER_free>;

}  // namespace vk
