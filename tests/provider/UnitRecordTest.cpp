// SPDX-License-Identifier: Apache-2.0
// Unit information from card records that do not have the usual shape:
// emulated 300-family cards whose card-information record is short, holds a
// field longer than the caller's buffer or names whose GBK bytes hold '|';
// and from a signing certificate with such names.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CardRecords.h"
#include "CertificateBuilder.h"
#include "ProviderTestSupport.h"
#include "TKV.h"
#include "platform/HexText.h"
#include "platform/IniFile.h"

namespace {

namespace fs = std::filesystem;
using provider_test::Fixture;

// The record position of each index of TKVGetUnitInfo (docs/provider.md).
constexpr unsigned kRecordPositionOfIndex[14] = {0, 0, 1, 6, 7, 8, 5, 2, 3, 4, 9, 10, 11, 12};

// Holder names whose GBK form has '|' (0x7C) as the second byte of a
// character: 瑋 AC 7C, 遼 DF 7C, 東 96 7C, 億 83 7C.
constexpr char kName[] = "李瑋";
constexpr char kEnterprise[] = "遼東億達貿易有限公司";
constexpr char kAcceptancePoint[] = "遼寧東區受理點";
constexpr char kDepartment[] = "華東區業務部";

class UnitRecords : public provider_test::ProviderBench {
  protected:
    void SetUp() override {
        for (int slot = 1; slot < testbench::Bench::kSlots; ++slot) EmptySlot(slot);
    }
    void TearDown() override {
        char ignored[TKV_ERR_TEXT_MAX];
        while (TKVCloseCard(ignored) == 0) {
        }
        CardExports::TearDown();
    }

    // A copy of the 300-family test card's files in a folder of its own.
    std::string CopyOfCard300(const std::string& name) {
        const std::string folder = folder_->Path() + "/" + name;
        fs::create_directories(folder);
        for (const char* file : {"card300-key.pem", "card300-sign.der", "card300-enc.der",
                                 "card300-certid.bin", "card300.ini"}) {
            fs::copy_file(Fixture(file), folder + "/" + file, fs::copy_options::overwrite_existing);
        }
        return folder;
    }

    void InsertAndOpen(const std::string& folder) {
        std::string error;
        ASSERT_TRUE(Bench().Insert(0, folder + "/card300.ini", &error)) << error;
        ASSERT_EQ(TKVInitCard(errText), 0) << errText;
    }

    // The 300-family test card with `utf8Record` as its card information.
    void InsertCardWithRecord(const std::string& utf8Record) {
        const std::string folder = CopyOfCard300("unit-card");
        fixtures::Bytes identifier;
        ASSERT_TRUE(platform::ParseHex("0086800003100000", &identifier));
        fixtures::Bytes record;
        ASSERT_TRUE(fixtures::CardInfoRecord(utf8Record, fixtures::RecordKey(identifier), &record));
        std::ofstream(folder + "/card300-cardinfo.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(record.data()), static_cast<long>(record.size()));
        InsertAndOpen(folder);
    }

    // The 300-family test card without a card-information record, so that the
    // provider reads the unit information from its signing certificate, which
    // is `certificate`.
    void InsertCardWithCertificate(const fixtures::Bytes& certificate) {
        const std::string folder = CopyOfCard300("unit-card-cert");
        std::ofstream(folder + "/card300-sign.der", std::ios::binary)
            .write(reinterpret_cast<const char*>(certificate.data()),
                   static_cast<long>(certificate.size()));
        std::ifstream original(Fixture("card300.ini"));
        std::ofstream profile(folder + "/card300.ini");
        for (std::string line; std::getline(original, line);) {
            if (line.rfind("100D", 0) != 0) profile << line << "\n";
        }
        profile.close();
        InsertAndOpen(folder);
    }

    // Every field of TKVGetUnitInfo against the record's fields: split where
    // the UTF-8 text has "||" (no byte of a UTF-8 character is ASCII) and
    // converted by iconv.
    void ExpectEveryField(const std::string& utf8Record) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t at = utf8Record.find("||"); at != std::string::npos;
             at = utf8Record.find("||", start)) {
            fields.push_back(provider_test::Gbk(utf8Record.substr(start, at - start)));
            start = at + 2;
        }
        fields.push_back(provider_test::Gbk(utf8Record.substr(start)));
        ASSERT_EQ(fields.size(), 13u);
        for (unsigned index = 1; index <= 13; ++index) {
            char value[100];
            ASSERT_EQ(TKVGetUnitInfo(value, sizeof value, index, errText), 0) << index;
            EXPECT_EQ(std::string(value), fields[kRecordPositionOfIndex[index]]) << index;
        }
    }

    char errText[256] = {};
};

TEST_F(UnitRecords, ShortRecordGivesACodeForTheMissingFields) {
    InsertCardWithRecord("5E11||王五||身份证");
    char value[50];
    ASSERT_EQ(TKVGetUnitInfo(value, sizeof value, 7, errText), 0);
    EXPECT_EQ(std::string(value), provider_test::Gbk("身份证"));
    for (const unsigned index : {3u, 6u, 13u}) {
        std::memset(value, 0x55, sizeof value);
        EXPECT_EQ(TKVGetUnitInfo(value, sizeof value, index, errText), 54020) << index;
        EXPECT_EQ(value[0], 0x55) << index;
    }
    EXPECT_EQ(TKVGetICCode(value, errText), 54020);
}

TEST_F(UnitRecords, FieldLongerThanTheBufferIsNotCut) {
    InsertCardWithRecord(
        "5E11||王五||身份证||1||2||86030000000123456789||E||1||9||D||F||20250101000000||"
        "20451231235959");
    char icCode[20];
    std::memset(icCode, 0x55, sizeof icCode);
    EXPECT_EQ(TKVGetICCode(icCode, errText), 54010);
    EXPECT_EQ(icCode[0], 0x55);
    char value[21];
    ASSERT_EQ(TKVGetUnitInfo(value, sizeof value, 6, errText), 0);
    EXPECT_STREQ(value, "86030000000123456789");
    EXPECT_EQ(TKVGetUnitInfo(value, 14, 13, errText), 54010);  // the last field too
}

TEST_F(UnitRecords, TheTestNamesHaveAVerticalBarAsASecondByte) {
    EXPECT_EQ(provider_test::Gbk(kName), "\xC0\xEE\xAC\x7C");
    for (const char* text : {kEnterprise, kAcceptancePoint, kDepartment}) {
        EXPECT_NE(provider_test::Gbk(text).find('|'), std::string::npos) << text;
    }
}

// A "||" is a separator only where a GBK character begins: the name's last
// byte 7C and the separator behind it do not make "李" plus a stray byte and
// a next field "|身份证".
TEST_F(UnitRecords, NamesWithAVerticalBarInsideACharacterAreNotCutFromTheCard) {
    const std::string record = std::string("5E11||") + kName + "||身份证||110105198503120011||" +
                               "1100851203||860300000001||" + kEnterprise + "||110||" +
                               "91110108MA01C3XK2P||" + kAcceptancePoint + "||" + kDepartment +
                               "||20250101000000||20451231235959";
    InsertCardWithRecord(record);
    ExpectEveryField(record);
    char value[50];
    ASSERT_EQ(TKVGetUnitInfo(value, sizeof value, 2, errText), 0);
    EXPECT_EQ(std::string(value), provider_test::Gbk(kName));
    ASSERT_EQ(TKVGetUnitInfo(value, sizeof value, 7, errText), 0);
    EXPECT_EQ(std::string(value), provider_test::Gbk("身份证"));
}

// The test card without its card-information record: every field, the IC
// code too, is the item of its signing certificate that a reader of the
// certificate profile gets (the fixture tool's expected-items.ini).
TEST_F(UnitRecords, WithoutACardRecordTheFieldsComeFromTheSigningCertificate) {
    std::map<int, std::string> items;
    for (const int item :
         {VK_CERT_ITEM_NUMBER, VK_CERT_ITEM_VALID_FROM, VK_CERT_ITEM_VALID_TO,
          VK_CERT_ITEM_HOLDER_NAME, VK_CERT_ITEM_ENTERPRISE_NAME, VK_CERT_ITEM_INSURANCE_NUMBER,
          VK_CERT_ITEM_ID_TYPE, VK_CERT_ITEM_ACCEPTANCE_POINT, VK_CERT_ITEM_ID_NUMBER,
          VK_CERT_ITEM_CARD_NUMBER, VK_CERT_ITEM_ENTERPRISE_CODE, VK_CERT_ITEM_ENTERPRISE_TYPE,
          VK_CERT_ITEM_HOLDER_EXTRA}) {
        items[item] = platform::ReadIniString(Fixture("expected-items.ini"), "card300-sign",
                                              std::to_string(item), "");
        ASSERT_FALSE(items[item].empty()) << item;
    }
    std::string record;
    ASSERT_TRUE(fixtures::UserInfoText(items, &record));
    InsertCardWithCertificate(test_support::ReadFileBytes(Fixture("card300-sign.der")));
    ExpectEveryField(record);
    char icCode[13];
    ASSERT_EQ(TKVGetICCode(icCode, errText), 0) << errText;
    EXPECT_EQ(std::string(icCode), items[VK_CERT_ITEM_CARD_NUMBER]);
}

TEST_F(UnitRecords, NamesWithAVerticalBarInsideACharacterAreNotCutFromTheCertificate) {
    fixtures::CertificatePlan plan;
    plan.role = fixtures::CertificateRole::Signing;
    plan.serialHex = "5E1103000000000000A9";
    plan.notBefore = "20250101000000";
    plan.notAfter = "20451231235959";
    plan.items = {{VK_CERT_ITEM_HOLDER_NAME, kName},
                  {VK_CERT_ITEM_ENTERPRISE_NAME, kEnterprise},
                  {VK_CERT_ITEM_ID_TYPE, "身份证"},
                  {VK_CERT_ITEM_ID_NUMBER, "110105198503120011"},
                  {VK_CERT_ITEM_INSURANCE_NUMBER, "1100851203"},
                  {VK_CERT_ITEM_CARD_NUMBER, "860300000001"},
                  {VK_CERT_ITEM_ENTERPRISE_CODE, "91110108MA01C3XK2P"},
                  {VK_CERT_ITEM_ENTERPRISE_TYPE, "110"},
                  {VK_CERT_ITEM_ACCEPTANCE_POINT, kAcceptancePoint},
                  {VK_CERT_ITEM_HOLDER_EXTRA, kDepartment}};
    const fixtures::PkeyPtr key = fixtures::GenerateRsaKey();
    ASSERT_NE(key, nullptr);
    const fixtures::X509Ptr certificate =
        fixtures::BuildCertificate(plan, key.get(), fixtures::Signer{nullptr, key.get()});
    ASSERT_NE(certificate, nullptr);
    std::string record;
    ASSERT_TRUE(fixtures::UserInfoText(fixtures::ExpectedItems(plan), &record));
    InsertCardWithCertificate(fixtures::CertificateDer(certificate.get()));
    ExpectEveryField(record);
}

}  // namespace
