// SPDX-License-Identifier: Apache-2.0
// A single private-profile value, read with GetPrivateProfileStringA.
#include <windows.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/IniFile.h"
#include "platform/SecureWipe.h"

namespace platform {
namespace {

// The call looks for a file named without a folder in the Windows directory;
// a relative path is made absolute first, so it names the same file as the
// shared parser would.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

constexpr DWORD kFirstCapacity = 256;
constexpr DWORD kMaxCapacity = 1 << 20;

}  // namespace

// The call cuts a value that does not fit and then returns capacity - 1, so
// the buffer grows until the value leaves room. Every buffer is wiped: a
// value may be a PIN or a key.
std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
    const std::string file = AbsolutePath(path);
    for (DWORD capacity = kFirstCapacity; capacity <= kMaxCapacity; capacity *= 2) {
        std::vector<char> buffer(capacity, '\0');
        const DWORD length =
            GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(),
                                     buffer.data(), capacity, file.c_str());
        const bool fits = length + 1 < capacity;
        std::string value = fits ? std::string(buffer.data(), length) : std::string();
        SecureWipe(buffer.data(), buffer.size());
        if (fits) return value;
    }
    return defaultValue;
}

}  // namespace platform
