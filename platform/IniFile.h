// Reading settings from ini files with the usual private-profile rules:
// section and key names compare without letter case, the first match wins,
// blanks around names and values are trimmed, and the default comes back
// when the file, the section or the key is missing. An empty value is empty.
#pragma once

#include <string>

namespace platform {

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue);

}  // namespace platform
