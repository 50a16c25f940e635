// SPDX-License-Identifier: Apache-2.0
// Card files of sizes and contents the fixture cards do not have: cards made
// from a fixture profile with some files replaced.
#include <gtest/gtest.h>

#include <algorithm>

#include "CardOnReader.h"
#include "card/CosCard300.h"
#include "common/ErrorCodes.h"

namespace cardtest {
namespace {

namespace err = vk::err;

// A file that starts like a DER certificate of n bytes in all.
Bytes CertificateLike(std::size_t n) {
    Bytes file(n);
    for (std::size_t i = 0; i < n; ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 1);
    file[0] = 0x30;
    file[1] = 0x82;
    file[2] = static_cast<std::uint8_t>((n - 4) >> 8);
    file[3] = static_cast<std::uint8_t>(n - 4);
    return file;
}

Bytes Record(const Bytes& content) {
    Bytes record(content.size() + 1);
    record[0] = static_cast<std::uint8_t>(content.size());
    std::copy(content.begin(), content.end(), record.begin() + 1);
    return record;
}

class FileLayout : public CardOnReader {
  protected:
    std::string SignFileId() const { return Is300Family(spot().family) ? "1007" : "0010"; }
    std::string CertIdFileId() const { return Is300Family(spot().family) ? "1008" : "0001"; }

    void UseFiles(const std::map<std::string, Bytes>& files) {
        profile_ = std::make_unique<ScratchProfile>(spot().fixture, files);
        ASSERT_NO_FATAL_FAILURE(UseProfile(profile_->Path()));
    }

    // The card-information record with this plain text (padded with the
    // given bytes), enciphered under the card identifier.
    Bytes CardInfoRecord(const Bytes& paddedPlain) {
        const Bytes key = FromHex(ExpectedItem(spot().fixture, "cardIdentifier").substr(0, 16));
        return Record(DesEcbEncrypt(key, paddedPlain));
    }

    // The READ BINARY commands sent, without the PIN and the SELECT.
    std::vector<std::string> Reads() {
        std::vector<std::string> reads;
        for (const std::string& command : History()) {
            if (command.rfind("00B0", 0) == 0) reads.push_back(command);
        }
        return reads;
    }

  private:
    std::unique_ptr<ScratchProfile> profile_;
};

TEST_P(FileLayout, ExactLengthReadOf788BytesIn7Pieces) {
    if (ReadsUntilEnd(spot().family)) GTEST_SKIP() << "reads until the card reports the end";
    const Bytes file = CertificateLike(788);  // header 30 82 03 10
    ASSERT_NO_FATAL_FAILURE(UseFiles({{SignFileId(), file}}));
    Bytes read(2048);
    std::uint32_t length = 787;
    EXPECT_EQ(card().ReadSigningCert(read.data(), &length), err::kCardBufferTooSmall);
    EXPECT_EQ(Reads(), std::vector<std::string>{"00B0000004"});
    ClearHistory();
    length = 788;
    ASSERT_EQ(card().ReadSigningCert(read.data(), &length), err::kOk);
    EXPECT_EQ(length, 788u);
    read.resize(length);
    EXPECT_EQ(read, file);
    EXPECT_EQ(Reads(),
              (std::vector<std::string>{"00B0000004", "00B0000080", "00B0008080", "00B0010080",
                                        "00B0018080", "00B0020080", "00B0028080", "00B0030014"}));
}

TEST_P(FileLayout, ReadUntilEndStopsAt6C00) {
    if (!ReadsUntilEnd(spot().family)) GTEST_SKIP() << "reads by the DER length";
    const Bytes file = CertificateLike(768);
    ASSERT_NO_FATAL_FAILURE(UseFiles({{SignFileId(), file}}));
    Bytes read(2048);
    std::uint32_t length = static_cast<std::uint32_t>(read.size());
    ASSERT_EQ(card().ReadSigningCert(read.data(), &length), err::kOk);
    read.resize(length);
    EXPECT_EQ(read, file);
    EXPECT_EQ(Reads(),
              (std::vector<std::string>{"00B0000080", "00B0008080", "00B0010080", "00B0018080",
                                        "00B0020080", "00B0028080", "00B0030080"}));
    // The same file into exactly 768 bytes, and into 767.
    length = 768;
    EXPECT_EQ(card().ReadSigningCert(read.data(), &length), err::kOk);
    length = 767;
    EXPECT_EQ(card().ReadSigningCert(read.data(), &length), err::kCardBufferTooSmall);
}

Bytes Letters(std::size_t n) {
    Bytes letters(n);
    for (std::size_t i = 0; i < n; ++i) letters[i] = static_cast<std::uint8_t>('A' + i % 26);
    return letters;
}

TEST_P(FileLayout, LongRecordIsReadAsAWholeFile) {
    if (!Is300Family(spot().family)) GTEST_SKIP() << "one READ BINARY of the whole record";
    const Bytes id = Letters(200);
    ASSERT_NO_FATAL_FAILURE(UseFiles({{CertIdFileId(), Record(id)}}));
    Bytes read(256);
    std::uint32_t length = static_cast<std::uint32_t>(read.size());
    ASSERT_EQ(card().ReadCertId(read.data(), &length), err::kOk);
    read.resize(length);
    EXPECT_EQ(read, id);
    // 201 bytes: one piece of 128, then the 73 left (the 300 and 400 learn
    // that from 6C49).
    const std::vector<std::string> expected =
        ReadsUntilEnd(spot().family)
            ? std::vector<std::string>{"00B0000001", "00B0000080", "00B0008080", "00B0008049"}
            : std::vector<std::string>{"00B0000001", "00B0000080", "00B0008049"};
    EXPECT_EQ(Reads(), expected);
    length = 199;
    EXPECT_EQ(card().ReadCertId(read.data(), &length), err::kCardBufferTooSmall);
}

TEST_P(FileLayout, GenericRecordFitsOneAnswer) {
    if (Is300Family(spot().family)) GTEST_SKIP() << "reads long records in pieces";
    // Length byte and record come in one answer of at most 200 bytes.
    const Bytes id = Letters(199);
    ASSERT_NO_FATAL_FAILURE(UseFiles({{CertIdFileId(), Record(id)}}));
    Bytes read(256);
    std::uint32_t length = static_cast<std::uint32_t>(read.size());
    ASSERT_EQ(card().ReadCertId(read.data(), &length), err::kOk);
    read.resize(length);
    EXPECT_EQ(read, id);
    EXPECT_EQ(Reads(), (std::vector<std::string>{"00B0000001", "00B00000C8"}));
    length = 199;  // the record needs room for its length byte too
    EXPECT_EQ(card().ReadCertId(read.data(), &length), err::kCardBufferTooSmall);
    ASSERT_NO_FATAL_FAILURE(UseFiles({{CertIdFileId(), Record(Letters(200))}}));
    length = 256;
    EXPECT_EQ(card().ReadCertId(read.data(), &length), err::kCardStateFailed);
}

TEST_P(FileLayout, RecordThatDoesNotMatchItsLengthByte) {
    // The length byte promises 20 bytes, the file holds 10 of them.
    Bytes record = Record(Bytes(20, 'X'));
    record.resize(11);
    ASSERT_NO_FATAL_FAILURE(UseFiles({{CertIdFileId(), record}}));
    Bytes read(200);
    std::uint32_t length = static_cast<std::uint32_t>(read.size());
    EXPECT_EQ(card().ReadCertId(read.data(), &length),
              Is300Family(spot().family) ? err::kReadCardFailed : err::kCardStateFailed);
}

struct CardInfoCase {
    const char* name;
    Bytes plain;      // deciphered record content (already padded)
    bool enciphered;  // false: raw bytes of the wrong length
    std::uint32_t capacity;
    int expected;
    Bytes text;  // expected output on success
};

TEST_P(FileLayout, CardInformationRecords) {
    if (!Is300Family(spot().family)) GTEST_SKIP() << "no card-information record";
    const CardInfoCase cases[] = {
        {"PaddedLastBlock", FromHex("414243444546474880000000 00000000"), true, 200, err::kOk,
         FromText("ABCDEFGH")},
        {"MarkerAtTheEnd", FromHex("41424344454647 80"), true, 200, err::kOk, FromText("ABCDEFG")},
        {"NoMarker",
         FromHex("41424344454647484142434445464748"),
         true,
         200,
         err::kDesNoPadding,
         {}},
        {"MarkerOnlyFirst", FromHex("8000000000000000"), true, 200, err::kDesNoPadding, {}},
        {"NotAMultipleOf8",
         FromHex("414243444546474880000000"),
         false,
         200,
         err::kSelectBadArgument,
         {}},
        {"OutputTooSmall",
         FromHex("414243444546474880000000 00000000"),
         true,
         8,
         err::kDesOutputTooSmall,
         {}},
    };
    for (const CardInfoCase& c : cases) {
        const Bytes record = c.enciphered ? CardInfoRecord(c.plain) : Record(c.plain);
        ASSERT_NO_FATAL_FAILURE(UseFiles({{"100D", record}}));
        Bytes info(200);
        std::uint32_t length = c.capacity;
        ASSERT_EQ(card().GetCardInfo(info.data(), &length), c.expected) << c.name;
        if (c.expected != err::kOk) continue;
        info.resize(length);
        EXPECT_EQ(info, c.text) << c.name;
    }
}

TEST_P(FileLayout, AnswersLongerThanTheBuffer) {
    std::uint8_t response[200];
    std::uint8_t length = 10;
    EXPECT_EQ(card().SendApdu("0084000010", response, &length, nullptr, 0),
              err::kCardBufferTooSmall);
    length = 16;
    EXPECT_EQ(card().SendApdu("0084000010", response, &length, nullptr, 0), 0x9000);
    EXPECT_EQ(length, 16);
    // 201 bytes never reach an operation.
    Script("0084000010", std::string(402, 'A') + "9000");
    length = 200;
    EXPECT_EQ(card().SendApdu("0084000010", response, &length, nullptr, 0), err::kBufferTooSmall);
    EXPECT_EQ(card().GetRandom(response, 16), err::kGetRandomFailed);
}

INSTANTIATE_TEST_SUITE_P(Card, FileLayout, ::testing::ValuesIn(OneSpotPerClass()), SpotName());

}  // namespace
}  // namespace cardtest
