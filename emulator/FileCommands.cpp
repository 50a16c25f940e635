// SPDX-License-Identifier: Apache-2.0
#include "emulator/FileCommands.h"

#include <algorithm>

#include "emulator/FamilyTraits.h"

namespace emu {
namespace {

constexpr uint8_t kInsSelectFile = 0xA4;
constexpr uint8_t kInsReadBinary = 0xB0;
constexpr uint8_t kInsUpdateBinary = 0xD6;
constexpr size_t kFileIdLength = 2;
constexpr uint8_t kShortFileIdFlag = 0x80;  // P1 bit 8: a short file identifier, not an offset

enum class Access { kRead, kWrite };

// The selected file, when the card lets it be used that way now.
struct FileAccess {
    std::vector<uint8_t>* file = nullptr;
    uint16_t sw = sw::kOk;
};

// Every file needs the built-in PIN verified since the last reset, except
// the family's open file, which can be read without it.
FileAccess AccessSelectedFile(CardState& card, Access access) {
    const std::optional<uint16_t> selected = card.session.selectedFile;
    if (!selected) return {nullptr, sw::kNoFileSelected};
    const bool open =
        access == Access::kRead && TraitsOf(card.profile.family).openFile == *selected;
    if (!open && !card.session.builtInPinVerified) return {nullptr, sw::kSecurityNotSatisfied};
    return {&card.memory.files.at(*selected), sw::kOk};
}

size_t OffsetOf(const Apdu& command) { return static_cast<size_t>(command.p1 << 8 | command.p2); }

size_t BytesLeft(const std::vector<uint8_t>& file, size_t offset) {
    return offset < file.size() ? file.size() - offset : 0;
}

Response BytesAt(const std::vector<uint8_t>& file, size_t offset, size_t count) {
    const auto first = file.begin() + static_cast<long>(offset);
    return {std::vector<uint8_t>(first, first + static_cast<long>(count)), sw::kOk};
}

// A read that reaches past the end of the file, answered the family's way.
Response ReadPastTheEnd(const std::vector<uint8_t>& file, size_t offset, ReadPastEnd rule) {
    const size_t left = BytesLeft(file, offset);
    if (rule == ReadPastEnd::kAnswerCountLeft) {
        return Response::Status(StatusWithCount(sw::kWrongLe, left));
    }
    if (left == 0) return Response::Status(sw::kOffsetOutsideFile);
    Response answer = BytesAt(file, offset, left);
    answer.sw = sw::kEndOfFileReached;
    return answer;
}

// 00 A4 00 00 02 FID. An unknown file leaves no file selected.
Response SelectFile(CardState& card, const Apdu& command) {
    if (const auto wrong = CheckShape(command, 0x00, 0x00, kFileIdLength)) {
        return Response::Status(*wrong);
    }
    const uint16_t fileId = static_cast<uint16_t>(command.data[0] << 8 | command.data[1]);
    card.session.selectedFile.reset();
    if (card.memory.files.count(fileId) == 0) return Response::Status(sw::kFileNotFound);
    card.session.selectedFile = fileId;
    return Response::Status(sw::kOk);
}

// 00 B0 P1 P2 Le: Le bytes (00 = 256) of the selected file from offset P1 P2.
Response ReadBinary(CardState& card, const Apdu& command) {
    if (!command.data.empty() || !command.le) return Response::Status(sw::kWrongLength);
    if ((command.p1 & kShortFileIdFlag) != 0) return Response::Status(sw::kWrongP1P2);
    const FileAccess access = AccessSelectedFile(card, Access::kRead);
    if (access.file == nullptr) return Response::Status(access.sw);
    const size_t offset = OffsetOf(command);
    const size_t wanted = command.ExpectedLength();
    if (wanted <= BytesLeft(*access.file, offset)) return BytesAt(*access.file, offset, wanted);
    return ReadPastTheEnd(*access.file, offset, TraitsOf(card.profile.family).readPastEnd);
}

// 00 D6 P1 P2 Lc data: overwrites Lc bytes of the selected file from offset
// P1 P2. A file never grows.
Response UpdateBinary(CardState& card, const Apdu& command) {
    if (command.data.empty()) return Response::Status(sw::kWrongLength);
    if ((command.p1 & kShortFileIdFlag) != 0) return Response::Status(sw::kWrongP1P2);
    const FileAccess access = AccessSelectedFile(card, Access::kWrite);
    if (access.file == nullptr) return Response::Status(access.sw);
    const size_t offset = OffsetOf(command);
    if (offset > access.file->size()) return Response::Status(sw::kOffsetOutsideFile);
    if (command.data.size() > BytesLeft(*access.file, offset)) {
        return Response::Status(sw::kFileTooSmall);
    }
    std::copy(command.data.begin(), command.data.end(),
              access.file->begin() + static_cast<long>(offset));
    return Response::Status(sw::kOk);
}

}  // namespace

void AddFileCommands(CommandTable& table) {
    table.Add(kInsSelectFile, {0x00}, SelectFile);
    table.Add(kInsReadBinary, {0x00}, ReadBinary);
    table.Add(kInsUpdateBinary, {0x00}, UpdateBinary);
}

}  // namespace emu
