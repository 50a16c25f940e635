// SPDX-License-Identifier: Apache-2.0
// The length-query convention of every call that hands out a list or bytes:
// a null output asks for the count, a count too small gets the count needed
// and CKR_BUFFER_TOO_SMALL, otherwise the items are copied.
#pragma once

#include <algorithm>
#include <cstddef>

#include "Cryptoki.h"

namespace p11 {

template <typename T>
CK_RV HandOut(const T* items, std::size_t count, T* out, CK_ULONG_PTR outCount) {
    if (out == nullptr) {
        *outCount = count;
        return CKR_OK;
    }
    if (*outCount < count) {
        *outCount = count;
        return CKR_BUFFER_TOO_SMALL;
    }
    std::copy(items, items + count, out);
    *outCount = count;
    return CKR_OK;
}

}  // namespace p11
