// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the provider tests that need no card: the folders where
// certificate files are put (or planted), and the documented signature
// alphabets mapped back with OpenSSL's base64.
#pragma once

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "ExportFixtures.h"
#include "OpenSslReference.h"
#include "support/GbkText.h"

namespace provider_test {

using test::Bytes;
using test::Fixture;

// The deployment's fixed alphabets, as docs/provider.md gives them.
inline constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view kAlphabetOne =
    "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm0123456789+/";
inline constexpr std::string_view kAlphabetTwo =
    "9876543210mnbvcxzlkjhgfdsapoiuytrewqMNBVCXZLKJHGFDSAPOIUYTREWQ/+";

inline std::string Base64(const Bytes& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// OpenSSL's base64 decoding, with the padding bytes it reports dropped.
inline Bytes FromBase64(const std::string& text) {
    Bytes bytes(text.size() / 4 * 3 + 3);
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (length < 0) return {};
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

// The text with every symbol of `alphabet` replaced by the standard symbol of
// the same value; empty when a symbol is in neither the alphabet nor "=".
inline std::string ToStandard(std::string_view alphabet, const std::string& text) {
    std::string standard;
    for (const char symbol : text) {
        if (symbol == '=') {
            standard += symbol;
            continue;
        }
        const std::size_t value = alphabet.find(symbol);
        if (value == std::string_view::npos) return {};
        standard += kStandard[value];
    }
    return standard;
}

inline Bytes DecodeWithAlphabet(std::string_view alphabet, const std::string& text) {
    return FromBase64(ToStandard(alphabet, text));
}

inline std::string Gbk(std::string_view utf8) { return test_support::Utf8ToGbk(utf8); }

// A file already there is removed first: the Windows C++ runtime's copy does
// not overwrite an existing file even when asked to.
inline void PutFixture(const std::string& folder, const std::string& fixture,
                       const std::string& name) {
    const std::string target = folder + "/" + name;
    std::filesystem::remove(target);
    std::filesystem::copy_file(Fixture(fixture), target);
}

// The certificate files under the provider's default names, as an installation puts
// them beside the library or into the system directory.
inline void PutDefaultCertificates(const std::string& folder) {
    PutFixture(folder, "root.der", "root.cer");
    PutFixture(folder, "server1s.cer", "server1s.cer");
    PutFixture(folder, "card300-enc.der", "env.cer");
}

// A folder of the test's own that fixture files are put into. Not copied.
class FixtureFolder {
  public:
    explicit FixtureFolder(std::string path) : path_(std::move(path)) {}
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;

    const std::string& Path() const { return path_; }
    void Put(const std::string& fixture, const std::string& name) const {
        PutFixture(path_, fixture, name);
    }

  protected:
    ~FixtureFolder() = default;

  private:
    std::string path_;
};

// A folder of the process's own, made the current directory, holding wrong
// certificate files under the provider's default names (another CA as the
// root, a server certificate of that CA, another card's encryption
// certificate): the provider never looks there, and a test that finds them
// used fails.
class WorkingFolder : public FixtureFolder {
  public:
    WorkingFolder() : FixtureFolder("/tmp/veska-provider-" + std::to_string(getpid())) {
        std::filesystem::create_directories(Path());
        Put("other-ca.der", "root.cer");
        Put("verify-other-issuer.der", "server1s.cer");
        Put("card400-enc.der", "env.cer");
        std::filesystem::current_path(Path());
    }
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(Path(), ignored);
    }
};

// A folder that stands in for the system directory while the object lives:
// the build's simulated drivers and card client libraries (linked, or copied
// where links are not allowed) and the certificate files under the
// provider's default names. The system directory it replaced comes back
// afterwards.
class SystemFolder : public FixtureFolder {
  public:
    explicit SystemFolder(const std::string& path)
        : FixtureFolder(path),
          previous_(std::getenv("VESKA_SYSTEM_DIR") != nullptr ? std::getenv("VESKA_SYSTEM_DIR")
                                                               : VESKA_DRIVER_DIR) {
        std::filesystem::remove_all(Path());
        std::filesystem::create_directories(Path());
        for (const auto& entry : std::filesystem::directory_iterator(VESKA_DRIVER_DIR)) {
            const std::filesystem::path link = Path() + "/" + entry.path().filename().string();
            std::error_code noLinks;  // Windows allows links to privileged users only
            std::filesystem::create_symlink(entry.path(), link, noLinks);
            if (noLinks) {
                std::filesystem::copy(entry.path(), link, std::filesystem::copy_options::recursive);
            }
        }
        PutDefaultCertificates(Path());
        setenv("VESKA_SYSTEM_DIR", Path().c_str(), 1);
    }
    ~SystemFolder() {
        setenv("VESKA_SYSTEM_DIR", previous_.c_str(), 1);
        std::error_code loadedLibraries;  // Windows cannot remove a copy still loaded
        std::filesystem::remove_all(Path(), loadedLibraries);
    }

  private:
    std::string previous_;
};

inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace provider_test
