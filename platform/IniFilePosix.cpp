// SPDX-License-Identifier: Apache-2.0
// A single private-profile value, read with the shared parser.
#include "platform/IniFile.h"

namespace platform {

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
    IniDocument document;
    if (!document.ParseFile(path, nullptr, IniSyntax::kLenient)) return defaultValue;
    return document.GetString(section, key, defaultValue);
}

}  // namespace platform
