/*
 * Supplies the card tests with fixture and scratch files, settings, and reference results computed
 * with OpenSSL and iconv instead of the code under test. Conversions and cipher helpers throw when
 * they cannot give a result, so a test never goes on with a half-made value. A scratch profile is
 * a fixture profile rewritten into a temporary folder, with chosen card files replaced by the
 * test's own bytes. Settings are switched through one environment variable, VKVESKA_CONFIG, which
 * the whole process shares.
 */
#include "CardTestSupport.h"

#include <iconv.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/IniFile.h"

namespace cardtest {
namespace {

// Taking the free function as a template argument leaves the deleter without state, so a pointer
// to the function need not be handed to each unique_ptr.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// The key carries its own reference from X509_get_pubkey, so it stays valid after the certificate
// is freed on return.
PkeyPtr PublicKeyOf(const Bytes& certificateDer) {
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a local copy.
    const unsigned char* p = certificateDer.data();
    X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(certificateDer.size())));
    if (!certificate) throw std::runtime_error("certificate does not parse");
    return PkeyPtr(X509_get_pubkey(certificate.get()));
}

}  // namespace

// Spaces are dropped before the digits are counted, so "84 5E" and "845E" give the same two bytes.
// An odd count or any other character throws; empty text gives no bytes. For "5E" the nibbles 5
// and 14 join to 0x5E.
Bytes FromHex(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("bad hex digit");
    };
    std::string digits;
    std::copy_if(hex.begin(), hex.end(), std::back_inserter(digits),
                 [](char c) { return c != ' '; });
    if (digits.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    Bytes bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(nibble(digits[i]) << 4 | nibble(digits[i + 1])));
    }
    return bytes;
}

// Upper case without separators, so results compare as plain text with the command strings of the
// tests: 0x5E becomes "5E".
std::string Hex(const std::uint8_t* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

Bytes Reversed(Bytes bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

std::string FixturePath(const std::string& fileName) {
    return std::string(VESKA_FIXTURE_DIR) + "/" + fileName;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // istreambuf_iterator hands over raw characters; istream_iterator would skip bytes that look
    // like white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string ExpectedItem(const std::string& section, const std::string& key) {
    return platform::ReadIniString(FixturePath("expected-items.ini"), section, key, "");
}

Bytes Utf8ToGbk(const std::string& utf8) {
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GBK converter");
    // iconv wants a writable char**, hence the copy of the input.
    std::string input = utf8;
    // GBK needs at most two bytes for a character, so this room is never used up and a failure
    // below is about the text itself.
    std::string output(4 * input.size() + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t rc = iconv(converter, &in, &inLeft, &out, &outLeft);
    // Closed before the result is looked at, so the throw below leaves no converter open.
    iconv_close(converter);
    if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("text is not GBK");
    // iconv has moved out just behind the last byte written, which makes it the end of the result.
    return Bytes(output.data(), out);
}

// True only for a signature that matches. A mismatch and an OpenSSL error both give false, while a
// certificate that does not parse throws.
bool VerifySha1Signature(const Bytes& certificateDer, const Bytes& data, const Bytes& signature) {
    PkeyPtr key = PublicKeyOf(certificateDer);
    MdCtxPtr context(EVP_MD_CTX_new());
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(),
                            data.size()) == 1;
}

// PKCS#1 v1.5 padding puts random bytes in the block, so two calls with the same input differ; a
// test can compare what the card deciphers, not the block. The first encrypt call has no output
// buffer and only asks for the size, the second does the work.
Bytes EncryptToCertificate(const Bytes& certificateDer, const Bytes& plain) {
    PkeyPtr key = PublicKeyOf(certificateDer);
    PkeyCtxPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
    std::size_t length = 0;
    if (EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &length, plain.data(), plain.size()) != 1) {
        throw std::runtime_error("cannot encipher to the certificate");
    }
    Bytes block(length);
    if (EVP_PKEY_encrypt(context.get(), block.data(), &length, plain.data(), plain.size()) != 1) {
        throw std::runtime_error("cannot encipher to the certificate");
    }
    // The first call reports an upper bound; the second sets the length really written.
    block.resize(length);
    return block;
}

// The key must be 8 bytes, because the cipher reads 16 from the doubled one. Padding is off, so
// the plain text must be a multiple of 8 bytes, else the final step fails and this throws; 24
// bytes in give 24 bytes out.
Bytes DesEcbEncrypt(const Bytes& key, const Bytes& plain) {
    // Two-key triple DES with K1 = K2 is single DES (the default provider has no DES).
    Bytes doubled = key;
    doubled.insert(doubled.end(), key.begin(), key.end());
    CipherCtxPtr context(EVP_CIPHER_CTX_new());
    Bytes cipher(plain.size() + 8);
    int length = 0;
    int tail = 0;
    if (EVP_EncryptInit_ex(context.get(), EVP_des_ede_ecb(), nullptr, doubled.data(), nullptr) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher.data(), &length, plain.data(),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher.data() + length, &tail) != 1) {
        throw std::runtime_error("DES failed");
    }
    cipher.resize(static_cast<std::size_t>(length + tail));
    return cipher;
}

ScratchDirectory::ScratchDirectory() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/veska-card-tests.XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Copies the fixture profile line by line. An entry of [files] that the test replaces is left out
// and written anew right under the section header, pointing to a file in the scratch folder. The
// copy lies in another folder than the fixtures, so the remaining relative paths are made full
// ones.
ScratchProfile::ScratchProfile(const std::string& fixtureStem,
                               const std::map<std::string, Bytes>& files)
    : path_(directory_.File(fixtureStem + ".ini")) {
    std::ifstream in(FixturePath(fixtureStem + ".ini"));
    std::ostringstream profile;
    bool inFiles = false;
    for (std::string line; std::getline(in, line);) {
        // Stays set until the next section header, so equal keys in other sections are left alone.
        if (!line.empty() && line.front() == '[') inFiles = line == "[files]";
        const std::string key = line.substr(0, line.find_first_of(" ="));
        if (inFiles && files.count(key) != 0) continue;
        // Only entries written with a space on each side of the sign get a full path; other lines
        // are copied as they are.
        const auto equals = line.find(" = ");
        if (!line.empty() && line.front() != '[' && line.front() != ';' &&
            equals != std::string::npos && (key == "private" || inFiles)) {
            // Paths relative to the fixture folder.
            line = key + " = " + FixturePath(line.substr(equals + 3));
        }
        profile << line << "\n";
        if (line == "[files]") {
            for (const auto& [fileId, contents] : files) {
                const std::string path = directory_.File(fileId + ".bin");
                WriteFileBytes(path, contents);
                profile << fileId << " = " << path << "\n";
            }
        }
    }
    // The temporary stream is closed at the end of this statement, so the profile is complete on
    // disk before anyone opens it.
    std::ofstream(path_) << profile.str();
}

ScopedSettings::ScopedSettings(const std::string& lines) {
    const std::string path = directory_.File("vkveska.conf");
    std::ofstream(path) << "[vkVeskaApp]\n" << lines << "\n";
    setenv("VKVESKA_CONFIG", path.c_str(), 1);
}

// Goes back to the fixture settings, not to those in force before, so scopes must not be nested.
ScopedSettings::~ScopedSettings() { UseFixtureSettings(); }

void UseFixtureSettings() { setenv("VKVESKA_CONFIG", FixturePath("vkveska.conf").c_str(), 1); }

}  // namespace cardtest
