// SPDX-License-Identifier: Apache-2.0
// The provider's own error texts, generated in GBK from provider_messages.tsv.
#include <cstring>

#include "provider/Provider.h"

namespace tkv {

namespace {

struct ProviderMessage {
    int code;
    const char* text;
};

#include "provider/ProviderMessageTable.inc"

}  // namespace

bool CopyProviderText(int code, char* text) {
    for (const ProviderMessage& message : kProviderMessages) {
        if (message.code != code) continue;
        std::memcpy(text, message.text, std::strlen(message.text) + 1);
        return true;
    }
    return false;
}

}  // namespace tkv
