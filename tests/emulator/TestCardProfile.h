// SPDX-License-Identifier: Apache-2.0
// Personalised card profiles written by the tests themselves: an RSA-1024
// key made with OpenSSL, small certificate-like files and records, PINs and a
// PIN-change key, in a temporary folder per profile.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/CardEmulator.h"

namespace emu::test {

// What tells one family's card from another's for the host.
struct CardLayout {
    CardFamily family;
    const char* name;
    const char* atr;
    uint16_t signCert;
    uint16_t encCert;
    uint16_t certId;
    std::optional<uint16_t> cardInfo;
    uint8_t builtInReference;
    uint8_t userReference;
};

const CardLayout& LayoutOf(CardFamily family);
// 300, 400, 600 and generic, for parameterised tests.
std::vector<CardFamily> AllFamilies();
std::string FamilyTestName(CardFamily family);

constexpr const char* kTestBuiltInPin = "90815090";
constexpr const char* kTestChangeKey = "2BD6459F82C5B300";

struct ProfileOptions {
    std::string userPin = "1234567";
    unsigned userTries = 3;
    bool withKey = true;
    bool withChangeKey = true;
    bool traditionalPem = false;  // PKCS#8 otherwise
};

// The RSA-1024 key pair of every test card (made once per test program).
EVP_PKEY* TestKey();

// The file contents of every test card.
const std::vector<uint8_t>& SignCertBytes();   // 300 bytes, DER header 30 82 01 28
const std::vector<uint8_t>& EncCertBytes();    // 256 bytes, DER header 30 82 00 FC
const std::vector<uint8_t>& CertIdRecord();    // L = 20, then 20 bytes
const std::vector<uint8_t>& CardInfoRecord();  // L = 16, then 16 bytes

// A temporary folder holding one profile and its files; removed with the
// object.
class TestCardProfile {
  public:
    explicit TestCardProfile(CardFamily family, const ProfileOptions& options = {});
    TestCardProfile(const TestCardProfile&) = delete;
    TestCardProfile& operator=(const TestCardProfile&) = delete;
    ~TestCardProfile();

    const std::string& Folder() const { return folder_; }
    std::string Path() const { return folder_ + "/card.ini"; }
    // The profile text; tests may write a changed copy next to it.
    const std::string& Text() const { return text_; }
    void WriteFile(const std::string& name, const std::string& content) const;

    std::unique_ptr<CardEmulator> MakeCard() const;

  private:
    std::string folder_;
    std::string text_;
};

}  // namespace emu::test
