// SPDX-License-Identifier: Apache-2.0
#include "CertificateWalk.h"

#include "platform/DerHeader.h"

namespace mirex {
namespace {

constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kBitString = 0x03;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kExplicitVersion = 0xA0;
// issuer, validity and subject.
constexpr int kNameAndValiditySequences = 3;

// The content of one DER element, taken from the front element by element.
class DerContent {
  public:
    DerContent() = default;
    DerContent(const std::uint8_t* start, std::uint32_t size) : next_(start), left_(size) {}

    // Moves past the next element when it has the tag and fits in what is
    // left; its content into *content when asked for.
    bool Take(std::uint8_t tag, DerContent* content = nullptr) {
        platform::DerHeader header;
        if (left_ == 0 || *next_ != tag || !platform::ReadDerHeader(next_, left_, &header)) {
            return false;
        }
        if (content != nullptr)
            *content = DerContent(next_ + header.headerSize, header.contentLength);
        const std::uint32_t size = header.headerSize + header.contentLength;
        next_ += size;
        left_ -= size;
        return true;
    }

    // Takes the next element when it has the tag; true also when the next
    // element has another tag.
    bool TakeIfPresent(std::uint8_t tag) { return left_ == 0 || *next_ != tag || Take(tag); }

    bool Empty() const { return left_ == 0; }

  private:
    const std::uint8_t* next_ = nullptr;
    std::uint32_t left_ = 0;
};

// tbsCertificate: [0] version (optional), serialNumber, signature, issuer,
// validity, subject, then subjectPublicKeyInfo into *key.
bool WalkToPublicKey(DerContent tbs, DerContent* key) {
    if (!tbs.TakeIfPresent(kExplicitVersion) || !tbs.Take(kInteger) || !tbs.Take(kSequence)) {
        return false;
    }
    for (int i = 0; i < kNameAndValiditySequences; ++i) {
        if (!tbs.Take(kSequence)) return false;
    }
    return tbs.Take(kSequence, key);
}

}  // namespace

std::uint32_t CheckedCertificateSize(const std::uint8_t* cert, std::size_t available) {
    const std::uint32_t size = platform::DerElementSize(cert, available);
    if (size == 0) return 0;
    DerContent outer(cert, size);
    DerContent certificate;
    DerContent tbs;
    DerContent key;
    const bool fits = outer.Take(kSequence, &certificate) && certificate.Take(kSequence, &tbs) &&
                      certificate.Take(kSequence) && certificate.Take(kBitString) &&
                      certificate.Empty() && WalkToPublicKey(tbs, &key) && key.Take(kSequence) &&
                      key.Take(kBitString) && key.Empty();
    return fits ? size : 0;
}

}  // namespace mirex
