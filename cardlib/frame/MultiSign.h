// SPDX-License-Identifier: Apache-2.0
// Signing a list of items in one call: the data is split at a separator,
// each item is signed and its signature written as base64 text, and the
// texts are joined by the separator.
#pragma once

#include <cstdint>
#include <functional>

namespace vk {

// Signs one item into a 128-byte signature; 0 or an error code.
using ItemSigner = std::function<int(const std::uint8_t* item, int itemLength,
                                     std::uint8_t* signature, unsigned* signatureLength)>;

int SignMultiData(const std::uint8_t* data, int dataLength, char* out, unsigned* outLength,
                  const char* separator, int separatorLength, const ItemSigner& signItem);

}  // namespace vk
