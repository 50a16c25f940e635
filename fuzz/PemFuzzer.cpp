// SPDX-License-Identifier: Apache-2.0
// PEM texts from outside: the card access library's decoder, the card client
// library's decoder (which the secure module uses for every PEM input) and
// the provider's PEM input of envelope opening, which decodes before it needs
// a card. The two decoders share one coding, so on a text of base64 symbols
// ending in at most two padding characters they must agree, failures
// included. On other texts they may differ: the card access library counts
// any other character, and padding before the end, as 0 (by design), the
// card client library refuses the text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "TKV.h"
#include "cpucard_client.h"
#include "vkVeskaApp.h"

namespace {

struct Decoded {
    int rc = 0;
    fuzz::Bytes bytes;
};

Decoded DecodeWithCardLibrary(const std::string& text, unsigned capacity) {
    Decoded out;
    out.bytes.resize(capacity + 1);
    unsigned length = capacity;
    out.rc = vkDecodePEM(text.data(), static_cast<int>(text.size()), out.bytes.data(), &length);
    if (out.rc == 0 && length > capacity) __builtin_trap();
    out.bytes.resize(out.rc == 0 ? length : 0);
    return out;
}

Decoded DecodeWithClientLibrary(const std::string& text, int capacity) {
    Decoded out;
    out.bytes.resize(static_cast<std::size_t>(capacity) + 1);
    int length = capacity;
    out.rc = DecodePEMBlock(text.data(), static_cast<int>(text.size()), out.bytes.data(), &length);
    if (out.rc == 0 && (length < 0 || length > capacity)) __builtin_trap();
    out.bytes.resize(out.rc == 0 ? static_cast<std::size_t>(length) : 0);
    return out;
}

// Decoded bytes must encode back to a text that decodes to them again.
void CheckRoundTrip(const fuzz::Bytes& bytes) {
    if (bytes.empty()) return;
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    unsigned length = static_cast<unsigned>(text.size());
    if (vkEncodePEM(bytes.data(), static_cast<int>(bytes.size()), text.data(), &length) != 0) {
        __builtin_trap();
    }
    text.resize(length);
    if (DecodeWithCardLibrary(text, static_cast<unsigned>(bytes.size())).bytes != bytes) {
        __builtin_trap();
    }
}

bool IsBase64Symbol(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Base64 symbols, then at most two padding characters.
bool IsBase64Alphabet(const std::string& text) {
    const std::size_t symbols = text.find_last_not_of('=') + 1;
    return text.size() - symbols <= 2 &&
           std::all_of(text.begin(), text.begin() + static_cast<long>(symbols), IsBase64Symbol);
}

// Both succeed with the same bytes, or (on a text of the alphabet) both fail.
void CheckAgreement(const std::string& text, const Decoded& card, const Decoded& client) {
    if (card.rc == 0 && client.rc == 0 && card.bytes != client.bytes) __builtin_trap();
    if (IsBase64Alphabet(text) && (card.rc == 0) != (client.rc == 0)) __builtin_trap();
}

void OpenEnvelopeText(const std::string& text) {
    char plain[1024];
    unsigned plainLength = sizeof plain;
    char errText[TKV_ERR_TEXT_MAX] = {};
    TKVOpenEnvelope(text.c_str(), plain, &plainLength, errText);
    if (std::memchr(errText, '\0', sizeof errText) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseBuildTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const unsigned capacity = input.ConsumeIntegralInRange<unsigned>(1, 4096);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const Decoded card = DecodeWithCardLibrary(text, capacity);
    const Decoded client = DecodeWithClientLibrary(text, static_cast<int>(capacity));
    CheckAgreement(text, card, client);
    CheckRoundTrip(card.bytes);
    CheckRoundTrip(client.bytes);
    if (!text.empty() && std::strlen(text.c_str()) == text.size()) OpenEnvelopeText(text);
    return 0;
}
