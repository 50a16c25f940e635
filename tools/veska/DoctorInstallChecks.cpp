// SPDX-License-Identifier: Apache-2.0
// veska doctor's checks of the installation: the settings file, the card
// client library builds and the provider's configuration.
#include "Configuration.h"
#include "DoctorChecks.h"
#include "Files.h"
#include "platform/DerHeader.h"
#include "platform/DynamicLibrary.h"
#include "platform/IniFile.h"
#include "platform/Settings.h"
#include "vkVeskaApp.h"

namespace veska_cli {
namespace {

// The builds of the card client library; the card access library loads the
// first, the others serve programs that link the other entry points.
constexpr const char* kClientBuilds[] = {"cpucard_client.dll", "cpucard_client1.dll",
                                         "cpucard_clientpcsc.dll", "cpucard_client1pcsc.dll"};

// The provider's configuration beside its library, and the certificates it
// names, with their defaults.
constexpr char kProviderLibrary[] = "TKV.dll";
constexpr char kProviderConfig[] = "tkvconfig.ini";
struct ProviderCertificate {
    const char* key;
    const char* defaultName;
};
constexpr ProviderCertificate kProviderCertificates[] = {{"root", "root.cer"},
                                                         {"server", "server1s.cer"},
                                                         {"verify", "server1s.cer"},
                                                         {"env", "env.cer"}};
constexpr std::uintmax_t kProviderCertificateMax = 2000;

// The card access library's folder, where the installation puts the
// provider library, and its veska/ subfolder for the card client library.
std::string CardLibraryFolder() {
    return platform::ModuleFolder(reinterpret_cast<const void*>(&vkGetErrMsg));
}

// Where a build of the card client library lies: the folder beside the card
// access library, the system directory, or the loader's search path.
std::string ClientBuildPlace(const std::string& file, const std::string& beside) {
    for (const std::string& folder : {beside, platform::SystemDirectory()}) {
        if (!folder.empty() && FileExists(folder + "/" + file)) return folder;
    }
    return "the loader's search path";
}

// Why the certificate file cannot serve the provider; empty when it can.
std::string CertificateFault(const std::string& path) {
    std::string bytes, error;
    if (!platform::ReadTextFile(path, &bytes, &error)) return "cannot be read: " + error;
    if (bytes.size() > kProviderCertificateMax) return "is longer than 2000 bytes";
    if (platform::DerElementSize(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 bytes.size()) == 0)
        return "is no whole DER certificate";
    return {};
}

// A relative name is looked up beside the provider library, then in the
// system directory (the calling program's folder, which the provider also
// searches, is the caller's).
std::string ResolveCertificate(const std::string& name, const std::string& folder) {
    if (name.empty() || name.front() == '/') return name;
    for (const std::string& place : {folder, platform::SystemDirectory()}) {
        if (FileExists(place + "/" + name)) return place + "/" + name;
    }
    return folder + "/" + name;
}

void CheckProviderCertificates(const platform::IniDocument& config, const std::string& folder,
                               CheckResult* check) {
    RecordList certificates;
    for (const ProviderCertificate& entry : kProviderCertificates) {
        const std::string name = config.GetString("certs", entry.key, entry.defaultName);
        const std::string path = ResolveCertificate(name, folder);
        const std::string fault = name.empty() ? "has no name" : CertificateFault(path);
        Record record;
        record.Add("key", entry.key).Add("file", path).Add("readable", fault.empty());
        certificates.push_back(std::move(record));
        if (fault.empty() || check->state == CheckState::kFail) continue;
        check->state = CheckState::kFail;
        check->summary = std::string("the ") + entry.key + " certificate " + path + " " + fault;
        check->remedy = "put the certificate files beside the provider library in " + folder +
                        ", or name them with absolute paths in [certs] of " + kProviderConfig + ".";
        check->kind = Exit::kConfiguration;
    }
    check->details.Add("certificates", std::move(certificates));
}

}  // namespace

CheckResult CheckSettings() {
    CheckResult check{"settings"};
    check.details.Add("file", platform::SettingsFilePath());
    if (const std::optional<Failure> fault = SettingsFault()) {
        check.state = CheckState::kFail;
        check.summary = fault->message;
        check.remedy = fault->remedy;
        check.kind = Exit::kConfiguration;
        return check;
    }
    // Their values are secrets: only their form is told.
    check.details.Add("built_in_pin", "usable").Add("pin_change_master_key", "usable");
    check.summary = "found, and its keys are usable";
    return check;
}

CheckResult CheckClientLibraries() {
    CheckResult check{"client_library"};
    const std::string beside =
        platform::ModuleSubfolder(reinterpret_cast<const void*>(&vkGetErrMsg), "veska");
    RecordList builds;
    TextList missing;
    for (const char* build : kClientBuilds) {
        const std::string file = platform::SharedLibraryFileName(build);
        const bool found = platform::DynamicLibrary::LoadByName(build, beside).IsLoaded();
        Record record;
        record.Add("file", file).Add("found", found);
        if (found) {
            record.Add("folder", ClientBuildPlace(file, beside));
        } else {
            missing.items.push_back(file);
        }
        builds.push_back(std::move(record));
    }
    check.details.Add("builds", std::move(builds));
    if (!missing.items.empty() &&
        missing.items.front() == platform::SharedLibraryFileName(kClientBuilds[0])) {
        check.state = CheckState::kFail;
        check.summary = ClientLibrarySearch();
        check.remedy =
            "install the card client library (the runtime package) or put it in " + beside + ".";
        check.kind = Exit::kCard;
    } else if (!missing.items.empty()) {
        check.state = CheckState::kWarn;
        check.summary = "the card access library's build is found; missing: ";
        for (const std::string& file : missing.items) check.summary += file + " ";
        check.summary.pop_back();
        check.remedy = "install the missing builds if a program of the holder needs them.";
    } else {
        check.summary = "all four builds are found";
    }
    return check;
}

namespace {

// The provider's file in the folder: an installed runtime package holds only
// the name with its major version (libTKV.so.1), a build tree or a -dev
// install also the bare one.
std::string ProviderLibraryIn(const std::string& folder) {
    const std::string library = platform::SharedLibraryFileName(kProviderLibrary);
#ifndef _WIN32
    if (!FileExists(folder + "/" + library) && FileExists(folder + "/" + library + ".1"))
        return library + ".1";
#endif
    return library;
}

}  // namespace

CheckResult CheckProvider() {
    CheckResult check{"provider"};
    const std::string folder = CardLibraryFolder();
    const std::string library = ProviderLibraryIn(folder);
    check.details.Add("folder", folder);
    if (!FileExists(folder + "/" + library)) {
        check.summary = "no provider library " + library + " in " + folder + ": nothing to check";
        return check;
    }
    const std::string configPath = folder + "/" + kProviderConfig;
    check.details.Add("config", configPath);
    platform::IniDocument config;
    const bool found = FileExists(configPath);
    if (found) config.ParseFile(configPath, nullptr, platform::IniSyntax::kLenient);
    check.summary = found ? std::string(kProviderConfig) + " found, its certificates readable"
                          : std::string("no ") + kProviderConfig + ": the defaults apply";
    CheckProviderCertificates(config, folder, &check);
    if (!found && check.state == CheckState::kOk) {
        check.state = CheckState::kWarn;
        check.remedy = "copy the sample tkvconfig.ini (share/veska/settings) to " + folder +
                       " and name the deployment's certificates in it.";
    }
    return check;
}

}  // namespace veska_cli
