// SPDX-License-Identifier: Apache-2.0
// The texts the libraries cut into parts or encode: the multi-signature text
// split at a caller's separator, the secure module's segment split, the
// provider's unit-information record split and the signature text encoders.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "frame/MultiSign.h"
#include "provider/TextEncoder.h"
#include "provider/UnitRecord.h"
#include "securemodule/Segments.h"

namespace {

// Runs one input through four kinds of text code and traps when a result breaks a rule that must
// hold for any text. The entry point draws a capacity and a text first; the segment split, the
// record split and both encoders share that text, and the multi-signature split then draws its own
// values from what is left. The splits are checked by position and length, the encoders by the
// length they report.
constexpr unsigned kSignatureLength = 128;

// Each item gets a signature made of its own bytes, or a code the input picks.
void SplitMultiSignText(FuzzedDataProvider& input) {
    const std::string separator = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(1, 4));
    const unsigned capacity = input.ConsumeIntegralInRange<unsigned>(1, 4096);
    // Compared with a call counter that starts at 0, so -1 refuses no item and 2 refuses the
    // third.
    const int failAt = input.ConsumeIntegralInRange(-1, 8);
    const std::string data = fuzz::TakeText(input, 2048);
    // An exhausted input yields fewer bytes than asked for, so the separator can be empty despite
    // the minimum of 1.
    if (data.empty() || separator.empty()) return;

    int calls = 0;
    const vk::ItemSigner signer = [&](const std::uint8_t* item, int itemLength,
                                      std::uint8_t* signature, unsigned* signatureLength) {
        // Items must be non-empty ranges inside the caller's own buffer, not copies; the modulo
        // below also relies on a length above 0.
        if (item < reinterpret_cast<const std::uint8_t*>(data.data()) || itemLength <= 0 ||
            item + itemLength > reinterpret_cast<const std::uint8_t*>(data.data()) + data.size()) {
            __builtin_trap();
        }
        if (calls++ == failAt) return 51360;
        if (*signatureLength < kSignatureLength) __builtin_trap();
        // The item repeats to fill the block: for "abc", the last byte, index 127, is item[1],
        // 'b'.
        for (unsigned i = 0; i < kSignatureLength; ++i) signature[i] = item[i % itemLength];
        *signatureLength = kSignatureLength;
        return 0;
    };
    std::string out(capacity + 1, '\0');
    unsigned outLength = capacity;
    const int rc = vk::SignMultiData(reinterpret_cast<const std::uint8_t*>(data.data()),
                                     static_cast<int>(data.size()), out.data(), &outLength,
                                     separator.data(), static_cast<int>(separator.size()), signer);
    if (rc == 0 && outLength > capacity) __builtin_trap();
}

void SplitSegments(const std::string& text) {
    std::size_t covered = 0;
    int segments = 0;
    mirex::ForEachSegment(text, [&](std::string_view segment, bool last) {
        if (segment.find(mirex::kSegmentSeparator) != std::string_view::npos) __builtin_trap();
        // Each segment but the last accounts for the separator after it. With a two-character
        // separator, "a||" gives "a" and an empty last segment: 1 + 2 + 0 = 3, the whole text.
        covered += segment.size() + (last ? 0 : mirex::kSegmentSeparator.size());
        ++segments;
        return 0;
    });
    // An empty text must still produce one segment, itself empty.
    if (covered != text.size() || segments == 0) __builtin_trap();
}

void SplitUnitRecord(const std::string& record) {
    // Starts one below and ends one above the valid indexes; neither end may find a field.
    for (unsigned index = 0; index <= tkv::kLastUnitIndex + 1; ++index) {
        std::string_view field;
        if (!tkv::FindUnitField(record, index, &field)) continue;
        if (index == 0 || index > tkv::kLastUnitIndex) __builtin_trap();
        // A field is a view into the record, so both its ends must stay within it.
        if (field.data() < record.data() ||
            field.data() + field.size() > record.data() + record.size()) {
            __builtin_trap();
        }
    }
}

void Encode(const tkv::TextEncoder& encoder, const std::string& bytes, unsigned capacity) {
    std::string out(capacity, '\0');
    unsigned outLength = capacity;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // A single encoding must report exactly the predicted length, while Encode below is only held
    // to the capacity.
    if (encoder.EncodeOnce(out.data(), &outLength, data, bytes.size()) == 0 &&
        (outLength > capacity || outLength != tkv::EncodedLength(bytes.size()))) {
        __builtin_trap();
    }
    // The first call may have overwritten the length, so the room is announced again.
    outLength = capacity;
    if (encoder.Encode(out.data(), &outLength, data, bytes.size()) == 0 && outLength > capacity) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const unsigned capacity = input.ConsumeIntegralInRange<unsigned>(0, 1024);
    const std::string text =
        input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, 1024));
    SplitSegments(text);
    SplitUnitRecord(text);
    Encode(tkv::SingleTextEncoder(), text, capacity);
    Encode(tkv::DoubleTextEncoder(), text, capacity);
    SplitMultiSignText(input);
    return 0;
}
