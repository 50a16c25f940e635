// SPDX-License-Identifier: Apache-2.0
// Transparent files: select by identifier, read at an offset, read a whole
// file of the length its DER header gives.
#include <algorithm>

#include "card/CosCard.h"
#include "card/CosDescriptor.h"
#include "card/StatusWords.h"
#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"

namespace vk {
namespace {

constexpr char kSelectFileHeader[] = "00A4000002";  // the file identifier follows as text
constexpr char kReadBinary[] = "00B0000080";        // P1 P2 = offset, P3 = count
constexpr char kReadDerHeader[] = "00b0000004";     // 30 82 hi lo

// 61xx only reaches here from a reader that leaves the answer to be fetched;
// the selection itself worked.
constexpr StatusRule kSelectFileStatus[] = {
    {kSwSuccess, kWholeWord, err::kOk},
    {0x6100, kSw1Only, err::kOk},
    {0, kAnyResult, err::kSelectUserInfoFailed},
};

constexpr int kWrongLength = 0x6C;  // SW1 of "wrong Le, xx bytes are there"

constexpr std::uint32_t kDerHeaderLength = 4;
constexpr std::uint32_t kMaxOffset = 0xFFFF;  // P1 P2

}  // namespace

// The card keeps the selected file as its current one, and the read commands below act on it
// without naming it. Every result outside the two success rows becomes kSelectUserInfoFailed.
int CosCard::SelectFile(std::uint16_t fileId) {
    const CommandText command = CommandText::WithFileId(kSelectFileHeader, fileId);
    return MapStatus(SendApduNoResponse(command.c_str(), nullptr, 0), kSelectFileStatus);
}

int CosCard::ReadBinary(std::uint16_t offset, std::uint8_t* out, std::uint8_t count) {
    if (out == nullptr || count == 0) return err::kCardBadArgument;
    CommandApdu command;
    if (int rc = command.FromTemplate(kReadBinary); rc != err::kOk) return rc;
    // The offset is split over P1 and P2: 0x0180 gives 01 and 80.
    command.PatchHeader(static_cast<std::uint8_t>(offset >> 8),
                        static_cast<std::uint8_t>(offset & 0xFF), count);
    // The exchange is given the full response capacity, while out need only hold count bytes, so
    // the answer is copied over once its length is known to match.
    platform::SecretBytes<kResponseCapacity> answer;  // file contents may be records
    std::uint8_t answerLength = kResponseCapacity;
    const int result = Transmit(command.Length(), command.Bytes(), &answerLength, answer.data());
    if (result == kSwSuccess && answerLength == count) {
        std::copy_n(answer.data(), count, out);
        return err::kOk;
    }
    // Passed on unmapped because CosCard300::ReadWholeFile takes the number of remaining bytes
    // from its low byte.
    if (IsStatusWord(result) && Sw1(result) == kWrongLength) return result;
    return err::kReadCardFailed;
}

int CosCard::GetFileLength(std::uint32_t* length) {
    if (length == nullptr) return err::kCardBadArgument;
    std::uint8_t header[kResponseCapacity];
    std::uint8_t headerLength = kResponseCapacity;
    const int result = SendApdu(kReadDerHeader, header, &headerLength, nullptr, 0);
    if (result != kSwSuccess || headerLength != kDerHeaderLength) return err::kReadCardFailed;
    // Bytes 2 and 3 are the big-endian content length, to which the header's own 4 bytes are
    // added: 30 82 03 10 gives 784 + 4 = 788.
    const std::uint32_t fileLength = (header[2] << 8 | header[3]) + kDerHeaderLength;
    if (*length < fileLength) return err::kCardBufferTooSmall;
    *length = fileLength;
    return err::kOk;
}

// Here *length is the exact number of bytes to read, not just a capacity, and it stays unchanged.
// A total of 300 with a chunk of 128 is read as 128, 128 and 44.
int CosCard::ReadWholeFile(std::uint8_t* out, std::uint32_t* length) {
    if (out == nullptr || length == nullptr || *length == 0) return err::kCardBadArgument;
    const std::uint32_t total = *length;
    const std::uint8_t chunk = descriptor_->readChunk;
    for (std::uint32_t offset = 0; offset < total;) {
        if (offset > kMaxOffset) return err::kReadCardFailed;
        // The minimum is at most chunk, a one-byte value, so the cast loses nothing.
        const auto count =
            static_cast<std::uint8_t>(std::min<std::uint32_t>(chunk, total - offset));
        const int rc = ReadBinary(static_cast<std::uint16_t>(offset), out + offset, count);
        // A file shorter than the total can surface here as a raw 6Cxx status word; out then holds
        // the pieces read so far.
        if (rc != err::kOk) return rc;
        offset += count;
    }
    return err::kOk;
}

// The order matters: the PIN opens access, the selection sets the file for both reads, and
// GetFileLength turns the capacity in *length into what ReadWholeFile expects. These calls are
// virtual, so card variants change the steps while keeping this sequence.
int CosCard::ReadFile(std::uint8_t* out, std::uint32_t* length, std::uint16_t fileId) {
    if (handle_ == 0 || out == nullptr || length == nullptr) return err::kCardBadArgument;
    if (int rc = VerifyBuiltInPin(); rc != err::kOk) return rc;
    if (int rc = SelectFile(fileId); rc != err::kOk) return rc;
    if (int rc = GetFileLength(length); rc != err::kOk) return rc;
    return ReadWholeFile(out, length);
}

int CosCard::ReadSigningCert(std::uint8_t* out, std::uint32_t* length) {
    return ReadFile(out, length, FileId(kSignCertFileSlot));
}

int CosCard::ReadEncryptionCert(std::uint8_t* out, std::uint32_t* length) {
    return ReadFile(out, length, FileId(kEncCertFileSlot));
}

}  // namespace vk
