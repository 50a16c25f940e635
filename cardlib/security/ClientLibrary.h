// SPDX-License-Identifier: Apache-2.0
// The binding of the card client library: loaded by bare name on first use
// and kept, with the five entry points the security services call. Each
// wrapper checks its arguments the same way before it calls the library.
#pragma once

#include <cstdint>

#include "cpucard_client.h"
#include "platform/DynamicLibrary.h"

namespace vk {

class ClientLibrary {
  public:
    ClientLibrary() = default;
    ~ClientLibrary();
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    // 0 when the library and its five entry points are there, else 51530.
    int Bind();

    // block (128 bytes) in, block^65537 mod modulus out; 51740 unless the
    // library reports a 128-byte result.
    int RsaPublicOperation(const std::uint8_t* modulus, std::uint32_t modulusLength,
                           const std::uint8_t* exponent, std::uint32_t exponentLength,
                           const std::uint8_t* input, std::uint32_t inputLength,
                           std::uint8_t* output, std::uint32_t capacity);
    // The 128-byte modulus of the certificate's key. The library is given no
    // length: cert must hold the whole DER element its header announces
    // (callers that know the length check it first, PublicKeyOfCertificate).
    int PublicKey(const std::uint8_t* cert, std::uint8_t* key, std::uint32_t* keyLength);
    // The text of one certificate item; 51550 without calling the library when
    // the certificate's DER element does not fit in its certLength bytes.
    int CertificateItem(const std::uint8_t* cert, std::uint32_t certLength, int itemId, char* value,
                        std::uint32_t* valueLength);
    // The CDEA cipher: 51430 (enciphering) or 51490 (deciphering) when the
    // library reports a failure or a length other than the input's.
    int CdeaEncrypt(const std::uint8_t* key, const std::uint8_t* input, std::uint32_t inputLength,
                    std::uint8_t* output, std::uint32_t* outputLength);
    int CdeaDecrypt(const std::uint8_t* key, const std::uint8_t* input, std::uint32_t inputLength,
                    std::uint8_t* output, std::uint32_t* outputLength);

  private:
    using RsaFn = decltype(&SoftWare_RSA_Publickey_Encrypt);
    using PublicKeyFn = decltype(&GetUsrPubKey);
    using CertInfoFn = decltype(&GetCertInfo);
    using CdeaFn = decltype(&SoftWare_CDEA_Encrypt);

    // The five entry points; all null while the library is not bound.
    struct EntryPoints {
        RsaFn rsa = nullptr;
        PublicKeyFn publicKey = nullptr;
        CertInfoFn certInfo = nullptr;
        CdeaFn cdeaEncrypt = nullptr;
        CdeaFn cdeaDecrypt = nullptr;
    };

    int Cdea(CdeaFn EntryPoints::*cipher, int failure, const std::uint8_t* key,
             const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* output,
             std::uint32_t* outputLength);
    void Unload();

    platform::DynamicLibrary library_;
    EntryPoints entries_;
};

}  // namespace vk
