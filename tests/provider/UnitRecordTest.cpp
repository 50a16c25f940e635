// Unit information from card records that do not have the usual shape:
// emulated 300-family cards whose card-information record is short or holds
// a field longer than the caller's buffer.
#include <filesystem>
#include <fstream>

#include "CardRecords.h"
#include "ProviderTestSupport.h"
#include "TKV.h"
#include "platform/HexText.h"

namespace {

namespace fs = std::filesystem;
using provider_test::Fixture;

class UnitRecords : public provider_test::ProviderBench {
  protected:
    void SetUp() override {
        for (int slot = 1; slot < bench::Bench::kSlots; ++slot) EmptySlot(slot);
    }
    void TearDown() override {
        char ignored[TKV_ERR_TEXT_MAX];
        while (TKVCloseCard(ignored) == 0) {
        }
        CardExports::TearDown();
    }

    // The 300-family test card with `utf8Record` as its card information.
    void InsertCardWithRecord(const std::string& utf8Record) {
        const std::string folder = folder_->Path() + "/unit-card";
        fs::create_directories(folder);
        for (const char* file : {"card300-key.pem", "card300-sign.der", "card300-enc.der",
                                 "card300-certid.bin", "card300.ini"}) {
            fs::copy_file(Fixture(file), folder + "/" + file, fs::copy_options::overwrite_existing);
        }
        fixtures::Bytes identifier;
        ASSERT_TRUE(platform::ParseHex("0086800003100000", &identifier));
        fixtures::Bytes record;
        ASSERT_TRUE(fixtures::CardInfoRecord(utf8Record, fixtures::RecordKey(identifier), &record));
        std::ofstream(folder + "/card300-cardinfo.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(record.data()), static_cast<long>(record.size()));
        std::string error;
        ASSERT_TRUE(Bench().Insert(0, folder + "/card300.ini", &error)) << error;
        ASSERT_EQ(TKVInitCard(errText), 0) << errText;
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

}  // namespace
