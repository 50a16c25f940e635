// SPDX-License-Identifier: Apache-2.0
// Owning pointers for the OpenSSL objects of the card client library.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace client {

template <auto Free>
struct OpenSslFree {
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};

using X509Ptr = std::unique_ptr<X509, OpenSslFree<&X509_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFree<&BN_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, OpenSslFree<&BN_CTX_free>>;
using MontCtxPtr = std::unique_ptr<BN_MONT_CTX, OpenSslFree<&BN_MONT_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree<&EVP_CIPHER_CTX_free>>;
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, OpenSslFree<&ASN1_TIME_free>>;
using Asn1ObjectPtr = std::unique_ptr<ASN1_OBJECT, OpenSslFree<&ASN1_OBJECT_free>>;

// Bytes OpenSSL allocated for the caller (OPENSSL_free is a macro).
struct OpenSslBytesFree {
    void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};
using OpenSslBytesPtr = std::unique_ptr<unsigned char, OpenSslBytesFree>;

struct Asn1SequenceFree {
    void operator()(ASN1_SEQUENCE_ANY* items) const {
        sk_ASN1_TYPE_pop_free(items, ASN1_TYPE_free);
    }
};
// The elements of a DER SEQUENCE, each as an ASN1_TYPE.
using Asn1SequencePtr = std::unique_ptr<ASN1_SEQUENCE_ANY, Asn1SequenceFree>;

}  // namespace client
