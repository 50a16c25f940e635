// SPDX-License-Identifier: Apache-2.0
// The provider's outside input from disk: tkvconfig.ini beside the library,
// read once at load, and the certificate files, read at every use.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tkv {

inline constexpr std::size_t kNameSize = 512;
inline constexpr std::size_t kCertificateSize = 2000;

// The four certificate names of the configuration, each at most 511 characters.
struct CertPaths {
    std::string root;
    std::string server;
    std::string verify;
    std::string env;
};

// The configuration file beside the loaded provider library, or beside the
// executable when the library was loaded under another file name.
class ConfigFile {
  public:
    // 54020 when fileName is null.
    int Locate(const char* fileName);
    // The private-profile lookup: the value, the default when the file or key
    // is missing, an empty text when the value is empty (then 54080). At most
    // 511 characters are kept.
    int ReadString(const char* section, const char* key, const char* defaultValue,
                   std::string* out) const;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

std::string LoadRunType();
CertPaths LoadCertPaths();

// Whether two module file names name the same file. Windows file names are
// case-insensitive: there ASCII letters compare without regard to case (a
// GBK character's two bytes compare as they are, its second byte being no
// letter); elsewhere the names compare exactly.
bool SameModuleFileName(std::string_view a, std::string_view b);

// Whether a loaded module's file name is the library `ownName`: the same
// name, or elsewhere than on Windows also that name with a version after it
// (libTKV.so.1, libTKV.so.1.2), as the loader finds a library by its SONAME.
bool IsModuleFileName(std::string_view loadedName, std::string_view ownName);

// A certificate file's bytes in a block of exactly their size, so that a
// read past them is a read past the block (and AddressSanitizer sees it).
struct CertificateBytes {
    std::vector<unsigned char> bytes;
    int length = 0;
};

// One certificate file, read whole. An absolute name is used as given; a
// relative one is looked up beside the provider library, then beside the
// calling program, then in the system directory, never in the working
// directory. Results: 54050 for an empty name, a file found nowhere and a
// file longer than 2000 bytes (refused, not cut); 51050 when the file does
// not hold one whole DER element at its start (cut, empty or malformed), so
// that no call is handed a certificate that reaches past the bytes read.
int ReadCertFile(const std::string& fileName, CertificateBytes* certificate);

}  // namespace tkv
