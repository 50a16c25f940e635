// SPDX-License-Identifier: Apache-2.0
#include "security/Des.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <vector>

#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"
#include "security/FetchedAlgorithm.h"

// Single DES lives only in OpenSSL 3's legacy provider. Two-key triple DES with
// K1 = K2 is exactly single DES (E_K(D_K(E_K(x))) = E_K(x)), so every operation
// here runs on the default provider's DES-EDE ciphers.

namespace vk {
namespace {

enum class Mode { kEcb, kCbc };
// The values are the enc argument of EVP_CipherInit_ex2, so they must not be renumbered.
enum class Direction { kDecrypt = 0, kEncrypt = 1 };

constexpr std::uint8_t kPaddingMarker = 0x80;

const EVP_CIPHER* CipherFor(Mode mode) {
    // Both ciphers are fetched on the first call, whichever mode it asks for. A failed fetch is
    // kept as well: Get then stays null and later calls in that mode fail too.
    static const FetchedCipher ecb("DES-EDE-ECB");
    static const FetchedCipher cbc("DES-EDE-CBC");
    return mode == Mode::kEcb ? ecb.Get() : cbc.Get();
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Runs two-key triple DES over whole blocks; CBC starts from an all-zero block.
int RunTripleDes(Mode mode, Direction direction, const std::uint8_t* key16, const std::uint8_t* in,
                 std::uint32_t length, std::uint8_t* out) {
    // EVP_CipherUpdate takes its length as an int, hence the INT_MAX bound. A refused call leaves
    // out untouched.
    if (in == nullptr || out == nullptr || key16 == nullptr || length % kDesBlockLength != 0 ||
        length > static_cast<std::uint32_t>(INT_MAX)) {
        return kDesCipherFailed;
    }
    const EVP_CIPHER* cipher = CipherFor(mode);
    CipherContext context(EVP_CIPHER_CTX_new());
    if (cipher == nullptr || context == nullptr) return kDesCipherFailed;

    const std::array<std::uint8_t, kDesBlockLength> zeroIv{};
    const unsigned char* iv = mode == Mode::kCbc ? zeroIv.data() : nullptr;
    int written = 0;
    int finalWritten = 0;
    // Padding must be off before the update: otherwise enciphering 8 bytes would produce 16, past
    // the caller's buffer, and deciphering would hold back the last block to check its padding.
    const bool ok =
        EVP_CipherInit_ex2(context.get(), cipher, key16, iv, static_cast<int>(direction),
                           nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
        EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(length)) == 1 &&
        EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) == 1 &&
        static_cast<std::uint32_t>(written + finalWritten) == length;
    return ok ? 0 : kDesCipherFailed;
}

// Single DES as triple DES under K || K; the doubled key is wiped afterwards.
int RunSingleDes(Mode mode, Direction direction, const std::uint8_t* key, const std::uint8_t* in,
                 std::uint32_t length, std::uint8_t* out) {
    // Checked here because RunTripleDes sees only the address of the doubled key, which is not
    // null.
    if (key == nullptr) return kDesCipherFailed;
    platform::SecretBytes<kTripleDesKeyLength> doubled;
    std::copy(key, key + kDesKeyLength, doubled.data());
    std::copy(key, key + kDesKeyLength, doubled.data() + kDesKeyLength);
    return RunTripleDes(mode, direction, doubled.data(), in, length, out);
}

// Index of the last 0x80 in out[1..n), or 0 when there is none: a marker at
// index 0 would leave no plain text, so it counts as missing.
std::uint32_t PlainTextEnd(const std::uint8_t* out, std::uint32_t n) {
    // n must be at least 1, or n - 1 wraps round; DesDecryptUnpad refuses 0 beforehand. For 41 42
    // 80 00 00 00 00 00 the scan runs from index 7 down and returns 2.
    for (std::uint32_t i = n - 1; i > 0; --i) {
        if (out[i] == kPaddingMarker) return i;
    }
    return 0;
}

}  // namespace

int DesEncrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    return RunSingleDes(Mode::kEcb, Direction::kEncrypt, key, in, kDesBlockLength, out);
}

int DesDecrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    return RunSingleDes(Mode::kEcb, Direction::kDecrypt, key, in, kDesBlockLength, out);
}

int TripleDesEncrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    return RunTripleDes(Mode::kEcb, Direction::kEncrypt, key, in, kDesBlockLength, out);
}

int TripleDesDecrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    return RunTripleDes(Mode::kEcb, Direction::kDecrypt, key, in, kDesBlockLength, out);
}

int DesEncryptEcb(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out,
                  const std::uint8_t* key) {
    return RunSingleDes(Mode::kEcb, Direction::kEncrypt, key, in, length, out);
}

int DesDecryptEcb(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out,
                  const std::uint8_t* key) {
    return RunSingleDes(Mode::kEcb, Direction::kDecrypt, key, in, length, out);
}

int DesMac(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* key,
           std::uint8_t* mac) {
    // The bound leaves room for the padding, so paddedLength stays within the limit of
    // RunTripleDes.
    if ((data == nullptr && length != 0) || mac == nullptr ||
        length >= static_cast<std::uint32_t>(INT_MAX) - kDesBlockLength) {
        return kDesCipherFailed;
    }
    // A length of 13 gives (1 + 1) * 8 = 16, with the marker at index 13. Only the marker is
    // written here; the zero bytes behind it have to come from SecretVector's initial contents.
    const std::uint32_t paddedLength = (length / kDesBlockLength + 1) * kDesBlockLength;
    platform::SecretVector blocks(paddedLength);
    if (length != 0) std::copy(data, data + length, blocks.data());
    blocks[length] = kPaddingMarker;

    const int status = RunSingleDes(Mode::kCbc, Direction::kEncrypt, key, blocks.data(),
                                    paddedLength, blocks.data());
    if (status == 0) std::copy(blocks.end() - kDesBlockLength, blocks.end(), mac);
    return status;
}

int DesDecryptUnpad(const std::uint8_t* input, std::uint32_t n, std::uint8_t* out,
                    std::uint32_t* outLength, const std::uint8_t* key) {
    if (input == nullptr || n == 0 || n % kDesBlockLength != 0 || out == nullptr ||
        outLength == nullptr || *outLength == 0 || key == nullptr) {
        return err::kSelectBadArgument;
    }
    // All n bytes are deciphered into out before the marker is sought, so the capacity must cover
    // n, not just the plain text.
    if (*outLength < n) return err::kDesOutputTooSmall;
    if (DesDecryptEcb(input, n, out, key) != 0) return err::kDesNoPadding;

    const std::uint32_t end = PlainTextEnd(out, n);
    if (end == 0) return err::kDesNoPadding;
    *outLength = end;
    return 0;
}

}  // namespace vk
