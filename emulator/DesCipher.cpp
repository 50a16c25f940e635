// SPDX-License-Identifier: Apache-2.0
#include "emulator/DesCipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "platform/SecureWipe.h"

namespace emu {
namespace {

// Fetched once and given back when the emulator's library goes (the
// simulated drivers are unloaded while the process lives on). The emulator
// keeps its own cipher code on purpose: it must not share the library's.
class FetchedTripleDesEcb {
  public:
    FetchedTripleDesEcb() : cipher_(EVP_CIPHER_fetch(nullptr, "DES-EDE-ECB", nullptr)) {}
    ~FetchedTripleDesEcb() { EVP_CIPHER_free(cipher_); }
    FetchedTripleDesEcb(const FetchedTripleDesEcb&) = delete;
    FetchedTripleDesEcb& operator=(const FetchedTripleDesEcb&) = delete;
    const EVP_CIPHER* Get() const { return cipher_; }

  private:
    EVP_CIPHER* cipher_;
};

// The first call fetches the cipher and later calls reuse it. A failed fetch leaves null in the
// static, so it is not retried and DesEcb keeps returning false for non-empty input.
const EVP_CIPHER* TwoKeyTripleDesEcb() {
    static const FetchedTripleDesEcb cipher;
    return cipher.Get();
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// K || K: the triple-DES key that acts as single DES under K.
class DoubledKey {
  public:
    explicit DoubledKey(const uint8_t* key) {
        std::copy(key, key + kDesKeyLength, bytes_.begin());
        std::copy(key, key + kDesKeyLength, bytes_.begin() + kDesKeyLength);
    }
    DoubledKey(const DoubledKey&) = delete;
    DoubledKey& operator=(const DoubledKey&) = delete;
    // The doubled copy holds the key itself, so it is wiped on every way out of DesEcb.
    ~DoubledKey() { platform::SecureWipe(bytes_.data(), bytes_.size()); }
    const uint8_t* data() const { return bytes_.data(); }

  private:
    std::array<uint8_t, 2 * kDesKeyLength> bytes_{};
};

}  // namespace

bool DesEcb(DesDirection direction, const uint8_t* key, const uint8_t* in, size_t len,
            uint8_t* out) {
    // EVP takes the length as an int, hence the upper limit. Null pointers are refused even when
    // len is 0.
    if (key == nullptr || in == nullptr || out == nullptr || len % kDesBlockLength != 0 ||
        len > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    if (len == 0) return true;
    const EVP_CIPHER* cipher = TwoKeyTripleDesEcb();
    CipherContext context(EVP_CIPHER_CTX_new());
    if (cipher == nullptr || context == nullptr) return false;
    const DoubledKey doubled(key);
    int written = 0;
    int finalWritten = 0;
    // Padding must be off before the update: with it on, enciphering 8 bytes would produce 16 and
    // run past an out buffer of len bytes. The direction's values 0 and 1 are passed directly as
    // EVP's decrypt/encrypt flag.
    return EVP_CipherInit_ex2(context.get(), cipher, doubled.data(), nullptr,
                              static_cast<int>(direction), nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
           EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(len)) == 1 &&
           EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) == 1 &&
           static_cast<size_t>(written + finalWritten) == len;
}

std::vector<uint8_t> PadWithMarker(const uint8_t* data, size_t len) {
    std::vector<uint8_t> padded(data, data + len);
    padded.push_back(kPaddingMarker);
    // Rounds up to whole blocks after the marker is in: 5 data bytes become 6, then 8; 8 become 9,
    // then 16.
    padded.resize((padded.size() + kDesBlockLength - 1) / kDesBlockLength * kDesBlockLength, 0);
    return padded;
}

bool DesCbcMac(const uint8_t* key, const uint8_t* data, size_t len, uint8_t* mac) {
    if (mac == nullptr || (data == nullptr && len != 0)) return false;
    const std::vector<uint8_t> padded = PadWithMarker(data, len);
    std::array<uint8_t, kDesBlockLength> chain{};
    for (size_t offset = 0; offset < padded.size(); offset += kDesBlockLength) {
        // XORs the next block into the previous cipher block, which DesEcb then enciphers in
        // place. A null key is caught there, and mac is written only after the last block
        // succeeds.
        for (size_t i = 0; i < kDesBlockLength; ++i) chain[i] ^= padded[offset + i];
        if (!DesEcb(DesDirection::kEncipher, key, chain.data(), chain.size(), chain.data())) {
            return false;
        }
    }
    std::copy(chain.begin(), chain.end(), mac);
    return true;
}

}  // namespace emu
