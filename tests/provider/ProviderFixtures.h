// Shared pieces of the provider tests that need no card: a working folder
// holding the default certificate files and the documented signature
// alphabets mapped back with OpenSSL's base64.
#pragma once

#include <openssl/evp.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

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

// A folder of the process's own, made the current directory, holding the
// certificate files under the provider's default names.
class WorkingFolder {
  public:
    WorkingFolder() : path_("/tmp/veska-provider-" + std::to_string(getpid())) {
        std::filesystem::create_directories(path_);
        Put("root.der", "root.cer");
        Put("server1s.cer", "server1s.cer");
        Put("card300-enc.der", "env.cer");
        std::filesystem::current_path(path_);
    }
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    const std::string& Path() const { return path_; }
    void Put(const std::string& fixture, const std::string& name) const {
        std::filesystem::copy_file(Fixture(fixture), path_ + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

  private:
    std::string path_;
};

inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace provider_test
