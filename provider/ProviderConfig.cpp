// SPDX-License-Identifier: Apache-2.0
#include "provider/ProviderConfig.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/DerHeader.h"
#include "platform/DynamicLibrary.h"
#include "platform/IniFile.h"
#include "provider/ProviderCodes.h"

namespace tkv {

namespace {

constexpr char kConfigFileName[] = "tkvconfig.ini";
constexpr char kProviderModuleName[] = "TKV.dll";

#ifdef _WIN32
constexpr bool kFileNamesIgnoreCase = true;
#else
constexpr bool kFileNamesIgnoreCase = false;
#endif

// An object of the provider library, whose address names the library.
const int kOwnAddress = 0;

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsGbkLeadByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

// ASCII letters without regard to case; the two bytes of a GBK character as
// they are.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (IsGbkLeadByte(a[i]) && i + 1 < a.size()) {
            if (a.substr(i, 2) != b.substr(i, 2)) return false;
            ++i;
        } else if (IsAsciiLetter(a[i]) ? AsciiLower(a[i]) != AsciiLower(b[i]) : a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The folder of the provider library when it carries its own file name,
// else the executable's folder (the module lookup by name finds nothing).
std::string ProviderFolder() {
    const std::string file = platform::ModuleFilePath(&kOwnAddress);
    const std::string ownName = platform::SharedLibraryFileName(kProviderModuleName);
    // Windows gives the module's file name with backslashes.
    const std::string baseName = std::filesystem::path(file).filename().string();
    if (IsModuleFileName(baseName, ownName)) return platform::ModuleFolder(&kOwnAddress);
    return platform::ExecutableFolder();
}

bool IsFolderSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// A name that does not depend on the working directory: it begins at a
// root (on Windows also a drive letter, a colon and a root, or the bare
// drive that names a module's folder at the root of a drive).
bool IsRootedName(const std::string& name) {
#ifdef _WIN32
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':' &&
        (name.size() == 2 || IsFolderSeparator(name[2]))) {
        return true;
    }
#endif
    return !name.empty() && IsFolderSeparator(name[0]);
}

std::string ConfigValue(const ConfigFile& config, const char* section, const char* key,
                        const char* defaultValue) {
    std::string value;
    config.ReadString(section, key, defaultValue, &value);  // an empty value stays empty
    return value;
}

ConfigFile LocatedConfig() {
    ConfigFile config;
    config.Locate(kConfigFileName);
    return config;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Where trust material is looked up by a relative name, in this order. A
// folder that is unknown or itself relative would mean the working
// directory, so it is left out.
std::vector<std::string> CertificateFolders() {
    std::vector<std::string> folders;
    for (std::string folder : {platform::ModuleFolder(&kOwnAddress), platform::ExecutableFolder(),
                               platform::SystemDirectory()}) {
        if (IsRootedName(folder)) folders.push_back(std::move(folder));
    }
    return folders;
}

FilePtr OpenCertificateFile(const std::string& fileName) {
    if (IsRootedName(fileName)) return FilePtr(std::fopen(fileName.c_str(), "rb"));
    for (const std::string& folder : CertificateFolders()) {
        FilePtr file(std::fopen((folder + "/" + fileName).c_str(), "rb"));
        if (file) return file;
    }
    return nullptr;
}

// The file's bytes when it has no more than the buffer holds.
bool ReadWholeFile(std::FILE* file, CertificateBytes* certificate) {
    std::array<unsigned char, kCertificateSize> buffer{};
    const std::size_t length = std::fread(buffer.data(), 1, buffer.size(), file);
    unsigned char beyond = 0;
    if (std::fread(&beyond, 1, 1, file) != 0) return false;
    certificate->bytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
    certificate->length = static_cast<int>(length);
    return true;
}

}  // namespace

int ConfigFile::Locate(const char* fileName) {
    if (fileName == nullptr) return kBadArgument;
    path_ = ProviderFolder() + "/" + fileName;
    return kOk;
}

int ConfigFile::ReadString(const char* section, const char* key, const char* defaultValue,
                           std::string* out) const {
    if (section == nullptr || key == nullptr || out == nullptr) return kBadArgument;
    *out =
        platform::ReadIniString(path_, section, key, defaultValue != nullptr ? defaultValue : "");
    if (out->size() > kNameSize - 1) out->resize(kNameSize - 1);
    return out->empty() ? kConfigValueEmpty : kOk;
}

std::string LoadRunType() { return ConfigValue(LocatedConfig(), "common", "runtype", "11"); }

CertPaths LoadCertPaths() {
    const ConfigFile config = LocatedConfig();
    CertPaths paths;
    paths.root = ConfigValue(config, "certs", "root", "root.cer");
    paths.server = ConfigValue(config, "certs", "server", "server1s.cer");
    paths.verify = ConfigValue(config, "certs", "verify", "server1s.cer");
    paths.env = ConfigValue(config, "certs", "env", "env.cer");
    return paths;
}

bool SameModuleFileName(std::string_view a, std::string_view b) {
    return kFileNamesIgnoreCase ? SameIgnoringAsciiCase(a, b) : a == b;
}

bool IsModuleFileName(std::string_view loadedName, std::string_view ownName) {
    if (SameModuleFileName(loadedName, ownName)) return true;
    if (kFileNamesIgnoreCase || !loadedName.starts_with(ownName)) return false;
    // A version: "." and digits, any number of times.
    std::string_view version = loadedName.substr(ownName.size());
    while (version.size() >= 2 && version[0] == '.' && IsAsciiDigit(version[1])) {
        version.remove_prefix(1);
        while (!version.empty() && IsAsciiDigit(version[0])) version.remove_prefix(1);
    }
    return version.empty();
}

int ReadCertFile(const std::string& fileName, CertificateBytes* certificate) {
    if (certificate == nullptr) return kBadArgument;
    // An empty name (an empty configuration value) names no file; in a
    // folder it would name the folder itself.
    if (fileName.empty()) return kCertificateNotOpened;
    const FilePtr file = OpenCertificateFile(fileName);
    // A longer file is refused rather than cut: the certificate would reach
    // past the bytes read.
    if (!file || !ReadWholeFile(file.get(), certificate)) return kCertificateNotOpened;
    const auto length = static_cast<std::size_t>(certificate->length);
    if (platform::DerElementSize(certificate->bytes.data(), length) == 0) {
        return kCertificateDoesNotFit;
    }
    return kOk;
}

}  // namespace tkv
