// SPDX-License-Identifier: Apache-2.0
#include "support/GbkText.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace test_support {
namespace {

// Converts UTF-8 to GBK with a converter opened and closed within each call. Failure of iconv_open
// is this value and not null, so both functions compare with it.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

bool HasGbkConverter() {
    const iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == kNoConverter) return false;
    iconv_close(converter);
    return true;
}

std::string Utf8ToGbk(std::string_view utf8) {
    const iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == kNoConverter) {
        ADD_FAILURE() << "glibc has no GBK converter (gconv modules missing)";
        return {};
    }
    std::string input(utf8);
    std::string output(2 * input.size(), '\0');  // GBK never takes more bytes than UTF-8
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    // Saved at once because iconv_close may change errno before the message is built.
    const int error = errno;
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert \"" << utf8 << "\" to GBK: " << std::strerror(error);
        return {};
    }
    // Cuts the unused tail: a three-byte character gets a six-byte buffer, GBK fills two, four are
    // left over, and two remain.
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace test_support
