// SPDX-License-Identifier: Apache-2.0
// The result codes of the card client library's own checks (the public
// header gives them to callers; this is the same set for the code inside).
#pragma once

#include "cpucard_client.h"

namespace client {

inline constexpr int kOk = 0;
inline constexpr int kBadArgument = CPUCARD_E_ARGUMENT;
inline constexpr int kBufferTooSmall = CPUCARD_E_BUFFER;
inline constexpr int kBadCertificate = CPUCARD_E_CERTIFICATE;
inline constexpr int kNoItem = CPUCARD_E_NO_ITEM;
inline constexpr int kNoGbkForm = CPUCARD_E_TEXT;
inline constexpr int kUnusableKey = CPUCARD_E_KEY;
inline constexpr int kSignatureMismatch = CPUCARD_E_SIGNATURE;
inline constexpr int kNoSuchHandle = CPUCARD_E_HANDLE;
inline constexpr int kCryptoFailure = CPUCARD_E_CRYPTO;
inline constexpr int kNotBase64 = CPUCARD_E_PEM;

}  // namespace client
