// SPDX-License-Identifier: Apache-2.0
// The 300 family's files, records and private-key operation, and the 400
// and 600 variants.
#include "card/CosCard300.h"

#include <algorithm>

#include "card/CosDescriptor.h"
#include "card/StatusWords.h"
#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"
#include "security/Des.h"
#include "security/RsaBlock.h"

namespace vk {
namespace {

constexpr char kReadRecordLength[] = "00B0000001";  // byte 0 of a record file
constexpr char kReadRecordBody[] = "00B00001";      // + Le: the L bytes at offset 1

constexpr int kWrongLength = 0x6C;  // SW1 of "wrong Le, xx bytes are there"
constexpr std::uint32_t kMaxOffset = 0xFFFF;
constexpr std::uint8_t kLongRecord = 128;  // from here on a record is read as a whole file
// A length byte of at most 255 plus that byte itself makes 256, so the longest record fits
// exactly. A chunk also fits, since its size is a single byte.
constexpr std::size_t kRecordBufferSize = 256;
constexpr std::uint32_t kCardInfoCapacity = 200;

}  // namespace

CosCard300::CosCard300(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
                       unsigned atrLength, const CardSettings& settings)
    : CosCard300(kCos300Descriptor, transport, handle, atr, atrLength, settings) {}

CosCard300::CosCard300(const CosDescriptor& descriptor, CardTransport& transport,
                       std::int32_t handle, const std::uint8_t* atr, unsigned atrLength,
                       const CardSettings& settings)
    : CosCard(descriptor, transport, handle, atr, atrLength, settings) {}

// Succeeds without touching the card or *length. CosCard::ReadFile calls this just before
// ReadWholeFile, which therefore receives the caller's capacity as an upper limit, not a file
// length.
int CosCard300::GetFileLength(std::uint32_t*) { return err::kOk; }

// Finds the end of the file by running into it. With a chunk of 128 and a file of 300 bytes, the
// reads at 0 and 128 succeed, the read at 256 answers 6C2C, and the last 44 bytes are fetched with
// that exact count, so *length becomes 300. On failure *length keeps its old value, though out may
// already hold earlier pieces.
int CosCard300::ReadWholeFile(std::uint8_t* out, std::uint32_t* length) {
    if (out == nullptr || length == nullptr || *length == 0) return err::kCardBadArgument;
    const std::uint32_t capacity = *length;
    const std::uint8_t chunk = Descriptor().readChunk;
    std::uint32_t offset = 0;
    for (;;) {
        // ReadBinary takes a 16-bit offset; without this check the cast below would wrap and read
        // the start of the file again.
        if (offset > kMaxOffset) return err::kReadCardFailed;
        // A full chunk can be larger than the room left in out, so it lands here first and is
        // copied only after the capacity check.
        platform::SecretBytes<kRecordBufferSize> piece;
        const int rc = ReadBinary(static_cast<std::uint16_t>(offset), piece.data(), chunk);
        if (rc == err::kOk) {
            if (offset + chunk > capacity) return err::kCardBufferTooSmall;
            std::copy_n(piece.data(), chunk, out + offset);
            offset += chunk;
            continue;
        }
        // The card ends a file with 6Cxx: xx bytes are left (6C00: none).
        if (!IsStatusWord(rc) || Sw1(rc) != kWrongLength) return err::kReadCardFailed;
        const auto left = static_cast<std::uint8_t>(Sw2(rc));
        if (left == 0) break;
        if (offset + left > capacity) return err::kCardBufferTooSmall;
        if (ReadBinary(static_cast<std::uint16_t>(offset), out + offset, left) != err::kOk) {
            return err::kReadCardFailed;
        }
        offset += left;
        break;
    }
    *length = offset;
    return err::kOk;
}

// Reads the length byte, then fetches the body in one of two ways. The read commands carry no file
// identifier, so the selection has to come first. No PIN is verified here.
int CosCard300::ReadRecordFile(std::uint8_t* out, std::uint32_t* length, std::uint16_t fileId) {
    if (handle_ == 0 || out == nullptr || length == nullptr) return err::kCardBadArgument;
    if (int rc = SelectFile(fileId); rc != err::kOk) return rc;
    std::uint8_t lengthByte[kResponseCapacity];
    std::uint8_t answerLength = kResponseCapacity;
    if (SendApdu(kReadRecordLength, lengthByte, &answerLength, nullptr, 0) != kSwSuccess ||
        answerLength != 1) {
        return err::kReadCardFailed;
    }
    const std::uint8_t recordLength = lengthByte[0];
    // Only L counts against the capacity, because the length byte is not handed out.
    if (*length < recordLength) return err::kCardBufferTooSmall;
    if (recordLength == 0) {
        *length = 0;
        return err::kOk;
    }
    if (recordLength < kLongRecord) {
        std::uint8_t bodyLength = recordLength;
        // The single data byte completes the four-byte header: L = 32 sends 00 B0 00 01 20.
        if (SendApdu(kReadRecordBody, out, &bodyLength, &recordLength, 1) != kSwSuccess ||
            bodyLength != recordLength) {
            return err::kReadCardFailed;
        }
        *length = bodyLength;
        return err::kOk;
    }
    platform::SecretBytes<kRecordBufferSize> record;
    // This way starts at offset 0, so the length byte comes along and the copy skips it: L = 200
    // asks for 201 bytes. On the 300, ReadWholeFile runs to the end of the file, so bytes after
    // the record make it fail; on the 600 it reads just the 201 asked for.
    std::uint32_t fileLength = recordLength + 1u;
    if (ReadWholeFile(record.data(), &fileLength) != err::kOk || fileLength != recordLength + 1u) {
        return err::kReadCardFailed;
    }
    std::copy_n(record.data() + 1, recordLength, out);
    *length = recordLength;
    return err::kOk;
}

int CosCard300::ReadCertId(std::uint8_t* out, std::uint32_t* length) {
    return ReadRecordFile(out, length, FileId(kCertIdFileSlot));
}

// The record is read first, then deciphered under a key made of the first 8 bytes of the card
// identifier. A record of more than 200 bytes is refused by ReadRecordFile.
int CosCard300::GetCardInfo(std::uint8_t* out, std::uint32_t* length) {
    platform::SecretBytes<kRecordBufferSize> record;
    std::uint32_t recordLength = kCardInfoCapacity;
    if (int rc = ReadRecordFile(record.data(), &recordLength, Descriptor().cardInfoFile);
        rc != err::kOk) {
        return rc;
    }
    platform::SecretBytes<kDesKeyLength> key;
    if (int rc = CardKeySeed(key.data()); rc != err::kOk) return rc;
    return DesDecryptUnpad(record.data(), recordLength, out, length, key.data());
}

int CosCard300::PrivateKeyOperation(int keySelector, const std::uint8_t* input,
                                    std::uint32_t inputLength, std::uint8_t* output,
                                    std::uint32_t* outputLength) {
    if (input == nullptr || inputLength != kRsaBlockLength || output == nullptr ||
        outputLength == nullptr || *outputLength == 0) {
        return err::kCardBadArgument;
    }
    const char* command = Descriptor().privateKeyTemplates[keySelector == 1 ? 0 : 1];
    platform::SecretBytes<kResponseCapacity> block;
    std::uint8_t blockLength = kResponseCapacity;
    if (SendReversed(command, block.data(), &blockLength, input, inputLength) != err::kOk ||
        blockLength != kRsaBlockLength) {
        return err::kRsaDecryptFailed;
    }
    if (UnpadBlock(block.data(), blockLength, output, outputLength) != err::kOk) {
        return err::kRsaDecryptFailed;
    }
    return err::kOk;
}

int CosCard300::PrivateKeyDecrypt(const std::uint8_t* input, std::uint32_t inputLength,
                                  std::uint8_t* output, std::uint32_t* outputLength) {
    if (handle_ == 0 || input == nullptr || inputLength != kRsaBlockLength || output == nullptr ||
        outputLength == nullptr || *outputLength < kRsaBlockLength) {
        return err::kCardBadArgument;
    }
    if (int rc = VerifyBuiltInPin(); rc != err::kOk) return rc;
    return PrivateKeyOperation(2, input, inputLength, output, outputLength);
}

CosCard400::CosCard400(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
                       unsigned atrLength, const CardSettings& settings)
    : CosCard300(kCos400Descriptor, transport, handle, atr, atrLength, settings) {}

CosCard600::CosCard600(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
                       unsigned atrLength, const CardSettings& settings)
    : CosCard300(kCos600Descriptor, transport, handle, atr, atrLength, settings) {
    // Without an identifier the object still works; only the length stays 10.
    Atr().GetCardIdentifier(cardId_, &cardIdLength_);
}

// This and the next override go back to the CosCard versions and belong together: the base
// ReadWholeFile reads exactly *length bytes, so it needs the real length from the DER header, not
// the untouched capacity that the 300 version leaves.
int CosCard600::GetFileLength(std::uint32_t* length) { return CosCard::GetFileLength(length); }

int CosCard600::ReadWholeFile(std::uint8_t* out, std::uint32_t* length) {
    return CosCard::ReadWholeFile(out, length);
}

}  // namespace vk
