// The provider's outside input from disk: tkvconfig.ini beside the library,
// read once at load, and the certificate files, read at every use.
#pragma once

#include <array>
#include <cstddef>
#include <string>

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

struct CertificateBytes {
    std::array<unsigned char, kCertificateSize> bytes{};
    int length = 0;
};

// The file under its own name (relative to the current directory), else in
// the system directory; at most 2000 bytes. 54050 for an empty name and
// when neither opens.
int ReadCertFile(const std::string& fileName, CertificateBytes* certificate);

}  // namespace tkv
