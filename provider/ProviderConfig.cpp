#include "provider/ProviderConfig.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/DynamicLibrary.h"
#include "platform/IniFile.h"
#include "provider/ProviderCodes.h"

namespace tkv {

namespace {

constexpr char kConfigFileName[] = "tkvconfig.ini";
constexpr char kProviderModuleName[] = "TKV.dll";

// The folder of the provider library when it carries its own file name,
// else the executable's folder (the module lookup by name finds nothing).
std::string ProviderFolder() {
    static const int kOwnAddress = 0;
    const std::string file = platform::ModuleFilePath(&kOwnAddress);
    const std::string ownName = platform::SharedLibraryFileName(kProviderModuleName);
    // Windows gives the module's file name with backslashes.
    const std::string baseName = std::filesystem::path(file).filename().string();
    if (baseName == ownName) return platform::ModuleFolder(&kOwnAddress);
    return platform::ExecutableFolder();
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

int ReadCertFile(const std::string& fileName, CertificateBytes* certificate) {
    if (certificate == nullptr) return kBadArgument;
    // An empty name (an empty configuration value) names no file; in the
    // system directory it would name the folder itself.
    if (fileName.empty()) return kCertificateNotOpened;
    FilePtr file(std::fopen(fileName.c_str(), "rb"));
    if (!file) file.reset(std::fopen((platform::SystemDirectory() + "/" + fileName).c_str(), "rb"));
    if (!file) return kCertificateNotOpened;
    certificate->length = static_cast<int>(
        std::fread(certificate->bytes.data(), 1, certificate->bytes.size(), file.get()));
    return kOk;
}

}  // namespace tkv
