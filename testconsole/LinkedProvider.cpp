// SPDX-License-Identifier: Apache-2.0
// The console's provider calls going to the provider library's exports.
#include "ConsoleCore.h"
#include "TKV.h"

namespace testconsole {
namespace {

// Hands each provider call on to the matching library export with its arguments unchanged and
// returns the export's result code as it came.
class TkvExports final : public ProviderCalls {
  public:
    int InitCard(char* errText) override { return TKVInitCard(errText); }
    int CloseCard(char* errText) override { return TKVCloseCard(errText); }
    int VerifyPassword(const char* pin, char* errText) override {
        return TKVVerifyPassword(pin, errText);
    }
    int SignData(const char* data, char* signatureText, unsigned* signatureTextLength,
                 char* errText) override {
        return TKVSignData(data, signatureText, signatureTextLength, errText);
    }
};

}  // namespace

ProviderCalls& LinkedProvider() {
    // Built on the first call and the same object afterwards; it holds no data, so callers share
    // nothing through it.
    static TkvExports provider;
    return provider;
}

}  // namespace testconsole
