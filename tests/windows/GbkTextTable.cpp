// SPDX-License-Identifier: Apache-2.0
// GBK reference for the Windows test programs: UTF-8 decoded here, each
// character looked up in the table Python's codec wrote at build time
// (gbk_table.py). Independent of the code page functions the libraries use.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/GbkText.h"

namespace test_support {
namespace {

const std::vector<unsigned char>& Table() {
    static const std::vector<unsigned char> table = [] {
        std::ifstream in(VESKA_GBK_TABLE, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }();
    return table;
}

// The next character of a UTF-8 text from the Basic Multilingual Plane;
// false for malformed input or a character beyond it.
bool NextCharacter(std::string_view text, std::size_t& at, std::uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
        code = lead & 0x1F;
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        code = lead & 0x0F;
        length = 3;
    } else {
        return false;
    }
    if (at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return false;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return true;
}

}  // namespace

bool HasGbkConverter() { return Table().size() == 2 * 0x10000; }

std::string Utf8ToGbk(std::string_view utf8) {
    if (!HasGbkConverter()) {
        ADD_FAILURE() << "GBK table " << VESKA_GBK_TABLE << " missing";
        return {};
    }
    std::string gbk;
    for (std::size_t at = 0; at < utf8.size();) {
        std::uint32_t code = 0;
        if (!NextCharacter(utf8, at, code)) {
            ADD_FAILURE() << "not UTF-8 of the Basic Multilingual Plane: \"" << utf8 << "\"";
            return {};
        }
        const unsigned value = (Table()[2 * code] << 8) | Table()[2 * code + 1];
        if (code != 0 && value == 0) {
            ADD_FAILURE() << "no GBK form for U+" << std::hex << code;
            return {};
        }
        if (value > 0xFF) gbk += static_cast<char>(value >> 8);
        gbk += static_cast<char>(value & 0xFF);
    }
    return gbk;
}

}  // namespace test_support
