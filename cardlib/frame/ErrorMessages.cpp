// SPDX-License-Identifier: Apache-2.0
#include "frame/ErrorMessages.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace vk {
namespace {

// One message table per code family, chosen by the code read as unsigned.
enum class MessageTable { kA, kB, kC, kD };

struct MessageRow {
    MessageTable table;
    int code;
    const char* text;  // GBK; a "%d" in table C marks where the count goes
};

#include "frame/ErrorMessageTable.inc"

constexpr std::string_view kCountMark = "%d";

MessageTable TableOf(int code) {
    const auto value = static_cast<std::uint32_t>(code);
    if (value < 50500U) return MessageTable::kA;
    if (value < 51000U) return MessageTable::kB;
    if (value < 53000U) return MessageTable::kC;
    return MessageTable::kD;  // also every negative code
}

// Table C is keyed by the base code; its last digit is a count, not part of
// the key. Only called for table C codes, which are positive.
int CountOf(int code) { return code % 10; }

int LookupKey(MessageTable table, int code) {
    return table == MessageTable::kC ? code - CountOf(code) : code;
}

const char* FindText(MessageTable table, int key) {
    for (const MessageRow& row : kMessageRows) {
        if (row.table == table && row.code == key) return row.text;
    }
    return nullptr;
}

// Writes `text` with its count mark (if any) replaced by `count`, then the
// suffix. The row text is never used as a format string.
void WriteMessage(std::string_view text, int count, int code, char* buffer) {
    const std::size_t mark = text.find(kCountMark);
    if (mark == std::string_view::npos) {
        std::snprintf(buffer, kMessageBufferSize, "%.*s, errcode = %d",
                      static_cast<int>(text.size()), text.data(), code);
        return;
    }
    const std::string_view head = text.substr(0, mark);
    const std::string_view tail = text.substr(mark + kCountMark.size());
    std::snprintf(buffer, kMessageBufferSize, "%.*s%d%.*s, errcode = %d",
                  static_cast<int>(head.size()), head.data(), count, static_cast<int>(tail.size()),
                  tail.data(), code);
}

}  // namespace

const char* FormatErrorMessage(int code, char* buffer) {
    const MessageTable table = TableOf(code);
    const char* text = FindText(table, LookupKey(table, code));
    const int count = table == MessageTable::kC ? CountOf(code) : 0;
    WriteMessage(text != nullptr ? text : kUnknownMessage, count, code, buffer);
    return buffer;
}

}  // namespace vk
