// SPDX-License-Identifier: Apache-2.0
// Owning handles of OpenSSL objects for the tests: the fixture tool's
// handles, plus the few kinds only the tests use.
#pragma once

#include <openssl/bio.h>

#include "tools/fixtures/OpenSslHandles.h"

namespace test_support {

using fixtures::CipherPtr;
using fixtures::PkeyPtr;
using fixtures::X509Ptr;
using CipherCtxPtr = fixtures::CipherContextPtr;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, fixtures::OpenSslDeleter<EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, fixtures::OpenSslDeleter<EVP_MD_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, fixtures::OpenSslDeleter<BIO_free>>;

}  // namespace test_support
