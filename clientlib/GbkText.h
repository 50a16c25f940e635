// Texts cross the library's interface in GBK (code page 936); certificates
// hold them in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace client {

// False when utf8 is no valid UTF-8 or holds a character GBK lacks.
bool Utf8ToGbk(std::string_view utf8, std::string* gbk);

}  // namespace client
