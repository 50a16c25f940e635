// SPDX-License-Identifier: Apache-2.0
// Commands as values: the hex-text template of a command, completed at run
// time, and the command bytes built from it. Parameters reach a command in
// one of five ways:
//   data behind the header        CommandApdu::Append (PINs, digests, blocks)
//   Le as a data byte             CommandApdu::Append of one byte behind a
//                                 4-byte template ("00B00001" + L)
//   file identifier as text       CommandText::WithFileId ("%s%04x")
//   P3 printed into the text      CommandText::WithP3 ("%02x" at offset 8)
//   header bytes patched          CommandApdu::PatchHeader (P1 P2 P3)
// Both types wipe their storage when they go: commands carry PINs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

// Converts hex text in place: pairs of characters from the start become bytes
// ("0"-"9", "A"-"F" and "a"-"f"; an odd last character is paired with the
// terminating NUL and not counted), a NUL is written behind the bytes and
// *length gets the text length / 2. 0, or 51050 for a null text or length, an
// empty text or one longer than 510 characters (more than 255 bytes).
int HexToBytesInPlace(char* text, std::uint32_t* length);

// A command template completed at run time; an empty text when the pieces do
// not make a template (which the transport then refuses with 51050).
class CommandText {
  public:
    static constexpr std::size_t kCapacity = 256;  // 255 characters and the NUL

    CommandText() = default;
    explicit CommandText(const char* text);
    ~CommandText();
    CommandText(const CommandText& other);
    CommandText& operator=(const CommandText& other);

    // header followed by the file identifier as four lower-case hex digits.
    static CommandText WithFileId(const char* header, std::uint16_t fileId);
    // The two characters at offset 8 (P3 of a 10-character header) replaced by
    // p3 printed with "%02x"; the text ends behind them.
    static CommandText WithP3(const char* header, std::uint8_t p3);
    // header followed by the bytes as upper-case hex text.
    static CommandText WithHexData(const char* header, const std::uint8_t* data,
                                   std::size_t length);

    const char* c_str() const { return text_; }
    bool empty() const { return text_[0] == '\0'; }

  private:
    char text_[kCapacity] = {};
};

// The bytes of one command in a zero-filled 256-byte buffer; at most 255 of
// them are sent, because the transport carries the length in one byte.
class CommandApdu {
  public:
    static constexpr std::size_t kCapacity = 256;
    static constexpr std::size_t kMaxLength = 255;
    static constexpr std::size_t kHeaderLength = 5;

    CommandApdu() = default;
    ~CommandApdu();
    CommandApdu(const CommandApdu&) = delete;
    CommandApdu& operator=(const CommandApdu&) = delete;

    // Copies the template text into the buffer and converts it in place. 0, or
    // 51050 for a null or empty template or one longer than 255 characters.
    int FromTemplate(const char* commandTemplate);
    // Appends data behind the bytes so far. 0, or 51050 when the command would
    // pass 255 bytes. Null data with length 0 appends nothing.
    int Append(const std::uint8_t* data, std::uint32_t length);
    // Overwrites P1, P2 and P3 (bytes 2, 3 and 4) of a converted header.
    void PatchHeader(std::uint8_t p1, std::uint8_t p2, std::uint8_t p3);
    void SetP3(std::uint8_t p3) { bytes_[4] = p3; }

    const std::uint8_t* Bytes() const { return bytes_; }
    std::uint8_t Length() const { return static_cast<std::uint8_t>(length_); }

  private:
    std::uint8_t bytes_[kCapacity] = {};
    std::size_t length_ = 0;
};

}  // namespace vk
