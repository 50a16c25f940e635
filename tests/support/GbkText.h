// SPDX-License-Identifier: Apache-2.0
// UTF-8 text converted to GBK by glibc's iconv(3): the independent reference
// for the GBK bytes the libraries hand out.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// False when glibc has no GBK converter (gconv modules missing).
bool HasGbkConverter();

// The GBK bytes of the text. A test failure and an empty string when there is
// no converter or the text holds a character GBK lacks.
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace test_support
