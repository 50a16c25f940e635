// SPDX-License-Identifier: Apache-2.0
#include "LongFormLength.h"

#include <algorithm>

namespace diff {
namespace {

// Rebuilds a DER tree with one length written longer than needed. Rewritten descends along the
// path, lengthens the target and re-encodes each enclosing element on the way back, so the outer
// lengths include the growth. Empty bytes mean failure and are passed up unchanged. For a change
// inside the first child, the certificate variant then signs that child again and overwrites the
// signature in place.
constexpr std::uint8_t kLongForm = 0x80;
constexpr std::size_t kSignatureLength = 128;

// One element (a one-byte tag): its header size and content length.
struct Element {
    std::size_t header = 0;
    std::size_t length = 0;
};

// Writes *element only on success, and then header and content lie wholly inside bytes, so callers
// can slice without further checks.
bool ReadElement(const Bytes& bytes, std::size_t at, Element* element) {
    if (at + 2 > bytes.size()) return false;
    const std::uint8_t first = bytes[at + 1];
    std::size_t length = first;
    std::size_t header = 2;
    if (first & kLongForm) {
        const std::size_t count = first & ~kLongForm;
        // A count of 0 is BER's indefinite form, which has no length to read. The bounds check
        // must come before the loop that reads the length bytes.
        if (count == 0 || count > 4 || at + 2 + count > bytes.size()) return false;
        length = 0;
        // Big-endian: 82 01 00 gives count 2, length 256 and, with the tag, header 4.
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes[at + 2 + i];
        header += count;
    }
    if (at + header + length > bytes.size()) return false;
    *element = Element{header, length};
    return true;
}

// The length in its shortest form, or with one byte more: long form below
// 128 (0x81 xx), a leading zero byte from 128 on.
Bytes LengthBytes(std::size_t length, bool longer) {
    if (length < kLongForm && !longer) return {static_cast<std::uint8_t>(length)};
    Bytes value;
    for (std::size_t rest = length; rest != 0; rest >>= 8) {
        value.insert(value.begin(), static_cast<std::uint8_t>(rest));
    }
    // Length 0 leaves value empty and needs its zero byte to become 81 00. Length 5 is already
    // longer as 81 05, while 200 goes from 81 C8 to 82 00 C8.
    if (value.empty() || (longer && length >= kLongForm)) value.insert(value.begin(), 0);
    value.insert(value.begin(), static_cast<std::uint8_t>(kLongForm | value.size()));
    return value;
}

Bytes Encoded(std::uint8_t tag, const Bytes& content, bool longer) {
    Bytes out{tag};
    const Bytes length = LengthBytes(content.size(), longer);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The element at `at` rewritten along path[depth...].
Bytes Rewritten(const Bytes& bytes, std::size_t at, const DerPath& path, std::size_t depth) {
    Element element;
    if (!ReadElement(bytes, at, &element)) return {};
    const std::size_t start = at + element.header;
    const Bytes content(bytes.begin() + static_cast<long>(start),
                        bytes.begin() + static_cast<long>(start + element.length));
    if (depth == path.size()) return Encoded(bytes[at], content, true);
    Bytes children;
    std::size_t position = 0;
    bool found = false;
    // Siblings are copied byte for byte, but each must parse, even those behind the target.
    for (std::size_t index = 0; position < content.size(); ++index) {
        Element child;
        if (!ReadElement(content, position, &child)) return {};
        const std::size_t size = child.header + child.length;
        if (index == path[depth]) {
            const Bytes changed = Rewritten(content, position, path, depth + 1);
            if (changed.empty()) return {};
            children.insert(children.end(), changed.begin(), changed.end());
            found = true;
        } else {
            children.insert(children.end(), content.begin() + static_cast<long>(position),
                            content.begin() + static_cast<long>(position + size));
        }
        position += size;
    }
    // An index past the last child ends here as empty. Enclosing lengths take their shortest form,
    // so content growing from 127 to 128 bytes also widens its own header, from 7F to 81 80.
    return found ? Encoded(bytes[at], children, false) : Bytes{};
}

}  // namespace

Bytes WithLongFormLength(const Bytes& der, const DerPath& path) {
    return Rewritten(der, 0, path, 0);
}

Bytes CertificateWithLongFormLength(const Bytes& der, const DerPath& path, EVP_PKEY* signer) {
    Bytes changed = WithLongFormLength(der, path);
    // The signature covers only the first child, so changes elsewhere leave it valid.
    if (changed.empty() || path.empty() || path[0] != 0) return changed;
    Element outer;
    Element tbs;
    // Offsets are read from the changed bytes, as either header may have grown.
    if (!ReadElement(changed, 0, &outer) || !ReadElement(changed, outer.header, &tbs)) return {};
    const auto tbsStart = changed.begin() + static_cast<long>(outer.header);
    const Bytes body(tbsStart, tbsStart + static_cast<long>(tbs.header + tbs.length));
    const Bytes signature = Sign(signer, body);
    // The signature is the end of the certificate's last element. The signer must be a 1024-bit
    // RSA key, so that 128 bytes replace 128 and no length changes.
    std::copy(signature.begin(), signature.end(),
              changed.end() - static_cast<long>(kSignatureLength));
    return changed;
}

}  // namespace diff
