// SPDX-License-Identifier: Apache-2.0
// Text in the GBK code page (936), the form texts take at every exported
// interface, and UTF-8, the form certificates and sources hold. The texts may
// be secrets (a PIN typed into the console): the conversions wipe every copy
// they make on the way, and the old value of the result when they replace it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// False (and *gbk untouched) when utf8 is no valid UTF-8 or holds a
// character GBK lacks.
bool Utf8ToGbk(std::string_view utf8, std::string* gbk);
// False (and *utf8 untouched) when gbk is no valid GBK text.
bool GbkToUtf8(std::string_view gbk, std::string* utf8);

}  // namespace platform
