// SPDX-License-Identifier: Apache-2.0
// Helpers of the card tests: hex text, the fixture files (personalised card
// profiles, certificates, expected values), profiles with files of a test's
// own, library settings files, and OpenSSL as the independent judge of
// signatures and enciphered blocks.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "support/Bytes.h"
#include "support/FileBytes.h"
#include "support/GbkText.h"
#include "support/Hex.h"

namespace cardtest {

using test_support::Bytes;
using test_support::FromHex;
using test_support::ReadFileBytes;
using test_support::ToHex;  // upper case, as the emulator's history prints commands
using test_support::Utf8ToGbk;
using test_support::WriteFileBytes;

inline Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes Reversed(Bytes bytes);

std::string FixturePath(const std::string& fileName);
// A value of expected-items.ini of the fixtures (UTF-8 text).
std::string ExpectedItem(const std::string& section, const std::string& key);

// OpenSSL: a SHA-1 PKCS#1 v1.5 signature of data under the certificate's key.
bool VerifySha1Signature(const Bytes& certificateDer, const Bytes& data, const Bytes& signature);
// OpenSSL: plain enciphered to the certificate's key (RSA, PKCS#1 v1.5 type 2).
Bytes EncryptToCertificate(const Bytes& certificateDer, const Bytes& plain);
// OpenSSL: single DES, ECB, whole blocks.
Bytes DesEcbEncrypt(const Bytes& key, const Bytes& plain);

// A directory under /tmp that is removed with everything in it.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A copy of a fixture card profile whose card files are replaced or added:
// file identifier (4 hex digits as in the profile) -> file contents.
class ScratchProfile {
  public:
    ScratchProfile(const std::string& fixtureStem, const std::map<std::string, Bytes>& files);
    const std::string& Path() const { return path_; }

  private:
    ScratchDirectory directory_;
    std::string path_;
};

// Points VKVESKA_CONFIG at a settings file with these lines in [vkVeskaApp]
// while the object lives; the fixtures' settings afterwards.
class ScopedSettings {
  public:
    explicit ScopedSettings(const std::string& lines);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

  private:
    ScratchDirectory directory_;
};

// VKVESKA_CONFIG = the fixtures' vkveska.conf.
void UseFixtureSettings();

}  // namespace cardtest
