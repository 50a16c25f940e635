// SPDX-License-Identifier: Apache-2.0
#include "Configuration.h"

#include <filesystem>
#include <system_error>

#include "Files.h"
#include "Terminal.h"
#include "platform/DynamicLibrary.h"
#include "platform/Environment.h"
#include "platform/HexText.h"
#include "platform/IniFile.h"
#include "platform/SecretBuffer.h"
#include "platform/Settings.h"

namespace veska_cli {
namespace {

// Reads the card library's settings file to turn a bare fault into a message with a file, a key
// and a remedy. CheckSettingsFile looks at presence and syntax, KeyFault at the two keys, and
// SettingsFault runs both in that order. SettingsFailure explains a code the library has already
// returned. Each call finds and parses the file afresh, so nothing is shared between them.
// ChooseSignerRoot stands apart and picks the path of the root certificate.
constexpr char kSection[] = "vkVeskaApp";
constexpr char kConfigVariable[] = "VKVESKA_CONFIG";
// The lengths the library accepts: 8 characters, and 8 bytes as hex.
constexpr std::size_t kBuiltInPinLength = 8;
constexpr std::size_t kMasterKeyHexLength = 16;
constexpr char kRootVariable[] = "VESKA_CLIENT_ROOT";
constexpr char kRootFileName[] = "root.der";

Failure ConfigurationFailure(std::string english, std::string remedy) {
    // The text goes into the message field and english stays empty, because there is no library
    // message to translate; code 0 marks a fault found by the tool itself.
    return Failure{Exit::kConfiguration, 0, english, {}, std::move(remedy)};
}

bool IsHex(const std::string& text, std::size_t hexLength) {
    if (text.size() != hexLength) return false;
    // The buffer holds 8 bytes whatever hexLength says, so a caller must not ask for more than
    // kMasterKeyHexLength digits. The decoded bytes may be a real key and are therefore kept in a
    // secret buffer; only the success of decoding is used.
    platform::SecretBytes<kMasterKeyHexLength / 2> bytes;
    return platform::DecodeHex(text.data(), hexLength / 2, bytes.data());
}

// What is wrong with the keys of the settings: empty when both are usable.
std::string KeyFault(const platform::IniDocument& settings) {
    // The default "\x01" tells an absent key from one that is set: absence is accepted, while a
    // set value must have 8 characters. A value of 6 gives "builtInPin is 6 characters long, not
    // 8", which reports the length and never the PIN.
    const platform::SecretText pin(settings.GetString(kSection, "builtInPin", "\x01"));
    if (pin.Value() != "\x01" && pin.Value().size() != kBuiltInPinLength) {
        return "builtInPin is " + std::to_string(pin.Value().size()) + " characters long, not " +
               std::to_string(kBuiltInPinLength);
    }
    const platform::SecretText key(settings.GetString(kSection, "pinChangeMasterKey", ""));
    // This key has no usable default, so absent and empty are the same fault.
    if (key.Value().empty()) return "pinChangeMasterKey is missing";
    if (!IsHex(key.Value(), kMasterKeyHexLength)) {
        return "pinChangeMasterKey is not " + std::to_string(kMasterKeyHexLength) + " hex digits";
    }
    return {};
}

std::string SetRemedy(const std::string& path) {
    return "set it in section [" + std::string(kSection) + "] of " + path +
           " (ask the card issuer for the value).";
}

}  // namespace

std::optional<Failure> CheckSettingsFile() {
    const std::string path = platform::SettingsFilePath();
    // Decides how a missing file is judged below: it is a fault when the variable names the file,
    // and accepted at the default place.
    const bool named = !platform::AbsolutePathFromEnvironment(kConfigVariable).empty();
    if (!FileExists(path)) {
        Trace("settings file %s: not there", path.c_str());
        if (!named) return std::nullopt;
        return ConfigurationFailure(
            std::string(kConfigVariable) + " names " + path + ", which does not exist",
            "create " + path + ", or point " + std::string(kConfigVariable) +
                " at the card library's settings file.");
    }
    platform::IniDocument settings;
    std::string error;
    if (!settings.ParseFile(path, &error)) {
        return ConfigurationFailure("the settings file cannot be read: " + error,
                                    "correct or remove that line of " + path + ".");
    }
    Trace("read settings file %s", path.c_str());
    return std::nullopt;
}

Failure SettingsFailure(int code, std::string message) {
    const std::string path = platform::SettingsFilePath();
    Failure failure{Exit::kConfiguration, code, std::move(message), {}, {}};
    platform::IniDocument settings;
    // Read leniently, as the library does, so that a malformed line does not keep KeyFault from
    // naming the key that caused the library's code.
    if (!FileExists(path) || !settings.ParseFile(path, nullptr, platform::IniSyntax::kLenient)) {
        failure.english = "the settings file " + path + " is missing";
        failure.remedy = "create it with section [" + std::string(kSection) +
                         "] and its key pinChangeMasterKey (ask the card issuer for the value).";
        return failure;
    }
    const std::string fault = KeyFault(settings);
    // An empty fault means that the library refused something these checks do not cover, so the
    // text stays general.
    failure.english =
        "in the settings file " + path + ": " + (fault.empty() ? "a value is unusable" : fault);
    failure.remedy = SetRemedy(path);
    return failure;
}

std::optional<Failure> SettingsFault() {
    // Syntax comes first, because its message carries the parser's own error.
    if (auto fault = CheckSettingsFile()) return fault;
    const std::string path = platform::SettingsFilePath();
    platform::IniDocument settings;
    // CheckSettingsFile lets a file missing at its default place pass; here that is a fault as
    // well.
    if (!FileExists(path) || !settings.ParseFile(path, nullptr) || !KeyFault(settings).empty()) {
        Failure failure = SettingsFailure(0, {});
        // No library text was passed in, so the explanation moves into message, the same shape
        // ConfigurationFailure gives.
        failure.message = failure.english;
        failure.english.clear();
        return failure;
    }
    return std::nullopt;
}

SignerRoot ChooseSignerRoot(const std::optional<std::string>& given) {
    // A given path is taken as it stands, even when relative.
    if (given) return {*given, true};
    const std::string configured = platform::EnvironmentValue(kRootVariable);
    // A value that does not start with '/' is passed over, so "certs/root.der" leads to root.der
    // in the system directory.
    if (!configured.empty() && configured.front() == '/') return {configured, true};
    return {platform::SystemDirectory() + "/" + kRootFileName, false};
}

}  // namespace veska_cli
