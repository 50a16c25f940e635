// SPDX-License-Identifier: Apache-2.0
#include "security/Digest.h"

#include <openssl/evp.h>

#include <algorithm>

#include "security/FetchedAlgorithm.h"

namespace vk {
namespace {

// Computes SHA-1 through OpenSSL's EVP interface and lays out the DER DigestInfo around a finished
// digest. Sha1 checks its arguments and hands over to Sha1Bytes, which takes the method from one
// function-local static, fetched on first use and shared by later calls. BuildDigestInfo hashes
// nothing: the caller brings the digest.
const EVP_MD* Sha1Method() {
    static const FetchedDigest method("SHA1");
    return method.Get();
}

}  // namespace

bool Sha1Bytes(const std::uint8_t* data, std::size_t dataLength, std::uint8_t* digest) {
    // Gives EVP_Digest a real address when data is null; dataLength must then be 0, since just one
    // byte stands behind it.
    static constexpr std::uint8_t kNothing = 0;
    const EVP_MD* method = Sha1Method();
    unsigned int written = 0;
    return method != nullptr &&
           EVP_Digest(data != nullptr ? data : &kNothing, dataLength, digest, &written, method,
                      nullptr) == 1 &&
           written == kSha1Length;
}

int Sha1(const std::uint8_t* data, std::uint32_t dataLength, std::uint8_t* digest,
         std::uint32_t* digestLength) {
    if (data == nullptr) return sha1_status::kDataNull;
    if (digest == nullptr || digestLength == nullptr) return sha1_status::kOutNull;
    if (dataLength == 0) return sha1_status::kDataEmpty;
    if (*digestLength < kSha1Length) return sha1_status::kCapacity;

    if (!Sha1Bytes(data, dataLength, digest)) return sha1_status::kDigestFailed;
    *digestLength = kSha1Length;
    return 0;
}

int BuildDigestInfo(int algorithm, const std::uint8_t* digest, std::uint8_t* out,
                    std::uint32_t* outLength) {
    if (digest == nullptr) return digest_info_status::kDigestNull;
    if (out == nullptr || outLength == nullptr || *outLength < kDigestInfoLength) {
        return digest_info_status::kCapacity;
    }
    if (algorithm != kDigestAlgorithmSha1) return digest_info_status::kAlgorithm;

    // The copy returns the end of the 15 prefix bytes, so the digest lands in out[15] to out[34].
    std::uint8_t* next = std::copy(kSha1DigestInfoPrefix.begin(), kSha1DigestInfoPrefix.end(), out);
    std::copy(digest, digest + kSha1Length, next);
    *outLength = kDigestInfoLength;
    return 0;
}

}  // namespace vk
