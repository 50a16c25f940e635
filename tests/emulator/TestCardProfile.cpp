// SPDX-License-Identifier: Apache-2.0
#include "TestCardProfile.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/HexText.h"
#include "support/OpenSslHandles.h"

namespace emu::test {
namespace {

// The values are positional and follow the member order of CardLayout. The first row is also what
// LayoutOf returns for a family without a row, so reordering changes that fallback. A nullopt
// cardInfo keeps that file out of the profile text.
const CardLayout kLayouts[] = {
    {CardFamily::Cos300, "300", "3B7E1100008680000310000001434F53312E30", 0x1007, 0x1006, 0x1008,
     0x100D, 0x8A, 0x82},
    {CardFamily::Cos400, "400", "3B7E1100008680000410000002634304000104", 0x1007, 0x1006, 0x1008,
     0x100D, 0x8A, 0x82},
    {CardFamily::Cos600, "600", "3B7E1100008680000610000003475004000905", 0x1007, 0x1006, 0x1008,
     0x100D, 0x8A, 0x82},
    {CardFamily::Generic, "generic", "3B690000564B47001000000005", 0x0010, 0x0020, 0x0001,
     std::nullopt, 0x04, 0x01},
};

// A DER-like file: 30 82 hi lo and length bytes of a pattern.
std::vector<uint8_t> CertificateLike(size_t length, uint8_t step) {
    // The length counts only the bytes after this four-byte header and must fit in 16 bits. For
    // example, 296 is 0x0128, which gives 30 82 01 28 and a file of 300 bytes in all.
    std::vector<uint8_t> bytes = {0x30, 0x82, static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length & 0xFF)};
    for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(i * step + 1));
    return bytes;
}

std::vector<uint8_t> Record(size_t length, uint8_t first) {
    // The length is a single byte, so a record can hold at most 255 bytes. Record(20, 0x41) gives
    // 14, then 41 to 54.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(length)};
    for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
    return bytes;
}

std::string FileIdText(uint16_t fileId) {
    // The high byte goes first and leading zeros stay, so 0x0010 becomes the four digits 0010.
    const uint8_t bytes[] = {static_cast<uint8_t>(fileId >> 8), static_cast<uint8_t>(fileId)};
    return platform::ToHex(bytes, sizeof bytes);
}

std::string KeyPem(bool traditional) {
    const test_support::BioPtr bio(BIO_new(BIO_s_mem()));
    const int written =
        traditional
            ? PEM_write_bio_PrivateKey_traditional(bio.get(), TestKey(), nullptr, nullptr, 0,
                                                   nullptr, nullptr)
            : PEM_write_bio_PrivateKey(bio.get(), TestKey(), nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(written, 1);
    char* data = nullptr;
    // The pointer leads into memory owned by the BIO, so the text is copied into the returned
    // string before bio is released.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

std::string AsString(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string ProfileText(const CardLayout& layout, const ProfileOptions& options) {
    std::string text = "[card]\natr = " + std::string(layout.atr) + "\nfamily = " + layout.name +
                       "\n[pins]\nbuiltIn = " + kTestBuiltInPin +
                       "\nuserTries = " + std::to_string(options.userTries) + "\n";
    // The user and changeKey lines belong to [pins], so they must be added before the next section
    // header. An empty userPin leaves the user line out altogether.
    if (!options.userPin.empty()) text += "user = " + options.userPin + "\n";
    if (options.withChangeKey) text += "changeKey = " + std::string(kTestChangeKey) + "\n";
    if (options.withKey) text += "[key]\nprivate = key.pem\n";
    text += "[files]\n" + FileIdText(layout.signCert) + " = sign.der\n" +
            FileIdText(layout.encCert) + " = enc.der\n" + FileIdText(layout.certId) +
            " = certid.bin\n";
    if (layout.cardInfo) text += FileIdText(*layout.cardInfo) + " = cardinfo.bin\n";
    return text;
}

}  // namespace

const CardLayout& LayoutOf(CardFamily family) {
    for (const CardLayout& layout : kLayouts) {
        if (layout.family == family) return layout;
    }
    return kLayouts[0];
}

std::vector<CardFamily> AllFamilies() {
    return {CardFamily::Cos300, CardFamily::Cos400, CardFamily::Cos600, CardFamily::Generic};
}

std::string FamilyTestName(CardFamily family) { return std::string(FamilyName(family)); }

EVP_PKEY* TestKey() {
    // EVP_PKEY_Q_keygen is variadic and reads the RSA size as a size_t, so a plain int would not
    // do here. The key stays alive until the program ends, and callers must not free it.
    static EVP_PKEY* const key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024});
    return key;
}

const std::vector<uint8_t>& SignCertBytes() {
    static const std::vector<uint8_t> bytes = CertificateLike(296, 7);
    return bytes;
}

const std::vector<uint8_t>& EncCertBytes() {
    static const std::vector<uint8_t> bytes = CertificateLike(252, 13);
    return bytes;
}

const std::vector<uint8_t>& CertIdRecord() {
    static const std::vector<uint8_t> bytes = Record(20, 0x41);
    return bytes;
}

const std::vector<uint8_t>& CardInfoRecord() {
    static const std::vector<uint8_t> bytes = Record(16, 0xC0);
    return bytes;
}

TestCardProfile::TestCardProfile(CardFamily family, const ProfileOptions& options) {
    std::string pattern = std::filesystem::temp_directory_path() / "veska-card-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards. WriteFile builds its paths from folder_, which is why that is set before the
    // first file is written.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    folder_ = pattern;
    const CardLayout& layout = LayoutOf(family);
    text_ = ProfileText(layout, options);
    WriteFile("card.ini", text_);
    // The key and card info files are written whatever the options and family say. Only the lines
    // in card.ini decide whether the profile refers to them.
    WriteFile("key.pem", KeyPem(options.traditionalPem));
    WriteFile("sign.der", AsString(SignCertBytes()));
    WriteFile("enc.der", AsString(EncCertBytes()));
    WriteFile("certid.bin", AsString(CertIdRecord()));
    WriteFile("cardinfo.bin", AsString(CardInfoRecord()));
}

TestCardProfile::~TestCardProfile() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

void TestCardProfile::WriteFile(const std::string& name, const std::string& content) const {
    std::ofstream out(folder_ + "/" + name, std::ios::binary);
    out << content;
    EXPECT_TRUE(out.good()) << name;
}

std::unique_ptr<CardEmulator> TestCardProfile::MakeCard() const {
    std::string error;
    auto card = CardEmulator::Load(Path(), &error);
    // ASSERT_NE cannot be used in a function that returns a value, so a failed load is recorded
    // and the caller still receives the null pointer.
    EXPECT_NE(card, nullptr) << error;
    return card;
}

}  // namespace emu::test
