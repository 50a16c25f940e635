// SPDX-License-Identifier: Apache-2.0
// SELECT FILE, READ BINARY and UPDATE BINARY on personalised cards of every
// family, with the built-in PIN guarding the files.
#include <gtest/gtest.h>

#include "CardSteps.h"
#include "TestCardProfile.h"

namespace emu {
namespace {

using namespace emu::test;

class CardFiles : public testing::TestWithParam<CardFamily> {
  protected:
    const CardLayout& Layout() const { return LayoutOf(GetParam()); }
    bool IsGeneric() const { return GetParam() == CardFamily::Generic; }

    std::string BuiltInPin() const {
        return VerifyCommand(Layout().builtInReference, HexOf(kTestBuiltInPin));
    }
    std::string WrongBuiltInPin() const {
        return VerifyCommand(Layout().builtInReference, HexOf("90815091"));
    }

    // Each scenario on a fresh card.
    void Run(const std::vector<Scenario>& scenarios) const {
        for (const Scenario& scenario : scenarios) {
            auto card = profile_.MakeCard();
            ASSERT_NE(card, nullptr);
            RunSteps(*card, scenario);
        }
    }

    TestCardProfile profile_{GetParam()};
};

std::string Ok(const std::vector<uint8_t>& file, size_t offset, size_t count) {
    return FileHex(file, offset, count) + "9000";
}

TEST_P(CardFiles, SelectsAndReadsWithTheBuiltInPin) {
    const CardLayout& layout = Layout();
    const std::vector<uint8_t>& sign = SignCertBytes();
    std::vector<Scenario> scenarios = {
        {"nothing selected", {Cmd(BuiltInPin(), "9000"), Cmd(ReadCommand(0, 4), "6986")}},
        {"unknown file", {Cmd(SelectCommand(0x4242), "6A82"), Cmd(ReadCommand(0, 4), "6986")}},
        {"an unknown file drops the selection",
         {Cmd(BuiltInPin(), "9000"), Cmd(SelectCommand(layout.signCert), "9000"),
          Cmd(SelectCommand(0x4242), "6A82"), Cmd(ReadCommand(0, 4), "6986")}},
        {"signing certificate",
         {Cmd(SelectCommand(layout.signCert), "9000"), Cmd(ReadCommand(0, 4), "6982"),
          Cmd(BuiltInPin(), "9000"),
          Cmd(ReadCommand(0, 4),
              "30820128"
              "9000")}},
        {"encryption certificate",
         {Cmd(SelectCommand(layout.encCert), "9000"), Cmd(ReadCommand(0, 4), "6982"),
          Cmd(BuiltInPin(), "9000"),
          Cmd(ReadCommand(0, 4),
              "308200FC"
              "9000")}},
        {"a wrong built-in PIN has no retry counter and opens nothing",
         {Cmd(WrongBuiltInPin(), "6300"), Cmd(WrongBuiltInPin(), "6300"),
          Cmd(WrongBuiltInPin(), "6300"), Cmd(WrongBuiltInPin(), "6300"),
          Cmd(SelectCommand(layout.signCert), "9000"), Cmd(ReadCommand(0, 4), "6982"),
          Cmd(BuiltInPin(), "9000"), Cmd(ReadCommand(0, 4), Ok(sign, 0, 4))}},
        {"a wrong built-in PIN ends the verified state",
         {Cmd(BuiltInPin(), "9000"), Cmd(WrongBuiltInPin(), "6300"),
          Cmd(SelectCommand(layout.signCert), "9000"), Cmd(ReadCommand(0, 4), "6982")}},
        {"the built-in PIN has 8 bytes",
         {Cmd(VerifyCommand(layout.builtInReference, HexOf("9081509")), "6700"),
          Cmd(VerifyCommand(layout.builtInReference, HexOf("908150900")), "6700")}},
        {"a reset ends the built-in PIN and the selection",
         {Cmd(BuiltInPin(), "9000"), Cmd(SelectCommand(layout.signCert), "9000"),
          Cmd(ReadCommand(0, 4), Ok(sign, 0, 4)), Reset(), Cmd(ReadCommand(0, 4), "6986"),
          Cmd(SelectCommand(layout.signCert), "9000"), Cmd(ReadCommand(0, 4), "6982")}},
        {"reads at an offset",
         {Cmd(BuiltInPin(), "9000"), Cmd(SelectCommand(layout.signCert), "9000"),
          Cmd(ReadCommand(0x0100, 0x10), Ok(sign, 0x100, 16)),
          Cmd(ReadCommand(0x012B, 1), Ok(sign, 0x12B, 1)),
          Cmd(ReadCommand(0x0080, 0x80), Ok(sign, 0x80, 128))}},
        {"Le 00 reads 256 bytes",
         {Cmd(BuiltInPin(), "9000"), Cmd(SelectCommand(layout.signCert), "9000"),
          Cmd(ReadCommand(0, 0), Ok(sign, 0, 256))}},
        {"malformed reads",
         {Cmd(BuiltInPin(), "9000"), Cmd(SelectCommand(layout.signCert), "9000"),
          Cmd("00B00000", "6700"), Cmd("00B0000001AA", "6700"), Cmd("00B0800004", "6A86")}},
        {"malformed selects",
         {Cmd("00A4010002" + Hex16(layout.signCert), "6A86"), Cmd("00A400000110", "6700"),
          Cmd("00A4000003" + Hex16(layout.signCert) + "00", "6700"), Cmd("00A4000000", "6700")}},
    };
    if (layout.cardInfo) {
        scenarios.push_back(
            {"card-information record",
             {Cmd(SelectCommand(*layout.cardInfo), "9000"), Cmd(ReadCommand(0, 1), "6982"),
              Cmd(BuiltInPin(), "9000"), Cmd(ReadCommand(0, 17), Ok(CardInfoRecord(), 0, 17))}});
    }
    Run(scenarios);
}

// The 300 family lets the certificate-ID record be read without the
// built-in PIN; the generic card does not.
TEST_P(CardFiles, GuardsTheCertificateIdRecordTheFamilysWay) {
    const CardLayout& layout = Layout();
    const std::string firstByte = IsGeneric() ? "6982" : Ok(CertIdRecord(), 0, 1);
    const std::string record = IsGeneric() ? "6982" : Ok(CertIdRecord(), 1, 20);
    Run({{"without the built-in PIN",
          {Cmd(SelectCommand(layout.certId), "9000"), Cmd(ReadCommand(0, 1), firstByte),
           Cmd("00B0000114", record)}},
         {"with the built-in PIN",
          {Cmd(BuiltInPin(), "9000"), Cmd(SelectCommand(layout.certId), "9000"),
           Cmd(ReadCommand(0, 21), Ok(CertIdRecord(), 0, 21))}}});
}

// What a read reaching past the end of the 300-byte signing certificate gets.
struct PastEndCase {
    const char* what;
    uint16_t offset;
    uint8_t le;
    std::string cos300;   // 300, 400, 600: 6Cxx with the bytes left
    std::string generic;  // the bytes left with 6282, 6B00 when none are left
};

TEST_P(CardFiles, AnswersReadsPastTheEndTheFamilysWay) {
    const std::vector<uint8_t>& sign = SignCertBytes();
    const PastEndCase cases[] = {
        {"44 bytes left", 0x0100, 0x80, "6C2C", FileHex(sign, 0x100, 44) + "6282"},
        {"one byte left", 0x012B, 0x02, "6C01", FileHex(sign, 0x12B, 1) + "6282"},
        {"at the end", 0x012C, 0x01, "6C00", "6B00"},
        {"far beyond the end", 0x1000, 0x01, "6C00", "6B00"},
        {"Le 00 with 300 bytes left", 0x0000, 0x00, Ok(sign, 0, 256), Ok(sign, 0, 256)},
        {"Le 00 with 172 bytes left", 0x0080, 0x00, "6CAC", FileHex(sign, 0x80, 172) + "6282"},
    };
    auto card = profile_.MakeCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(Exchange(*card, BuiltInPin()), "9000");
    ASSERT_EQ(Exchange(*card, SelectCommand(Layout().signCert)), "9000");
    for (const PastEndCase& c : cases) {
        EXPECT_EQ(Exchange(*card, ReadCommand(c.offset, c.le)), IsGeneric() ? c.generic : c.cos300)
            << c.what;
    }
}

// The 300 family's host reads 128-byte pieces until the card answers 6Cxx,
// then the xx bytes left; the others read the length the DER header gives.
std::vector<uint8_t> ReadUntilEnd(CardEmulator& card) {
    std::vector<uint8_t> content;
    for (uint16_t offset = 0;; offset = static_cast<uint16_t>(content.size())) {
        std::vector<uint8_t> answer = Bytes(Exchange(card, ReadCommand(offset, 0x80)));
        const uint8_t sw1 = answer[answer.size() - 2];
        const uint8_t sw2 = answer.back();
        if (sw1 == 0x6C) {
            if (sw2 == 0) return content;
            answer = Bytes(Exchange(card, ReadCommand(offset, sw2)));
            content.insert(content.end(), answer.begin(), answer.end() - 2);
            return content;
        }
        EXPECT_EQ(sw1, 0x90);
        if (sw1 != 0x90) return content;
        content.insert(content.end(), answer.begin(), answer.end() - 2);
    }
}

std::vector<uint8_t> ReadByDerHeader(CardEmulator& card) {
    const std::vector<uint8_t> header = Bytes(Exchange(card, ReadCommand(0, 4)));
    const size_t length = 4 + (header[2] << 8 | header[3]);
    std::vector<uint8_t> content;
    while (content.size() < length) {
        const size_t piece = std::min<size_t>(0x80, length - content.size());
        const std::vector<uint8_t> answer = Bytes(Exchange(
            card, ReadCommand(static_cast<uint16_t>(content.size()), static_cast<uint8_t>(piece))));
        EXPECT_EQ(answer.size(), piece + 2);
        if (answer.size() != piece + 2) break;
        content.insert(content.end(), answer.begin(), answer.end() - 2);
    }
    return content;
}

TEST_P(CardFiles, HandsOutWholeCertificatesTheWayTheHostReadsThem) {
    const CardLayout& layout = Layout();
    auto card = profile_.MakeCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(Exchange(*card, BuiltInPin()), "9000");
    const struct {
        uint16_t fileId;
        const std::vector<uint8_t>& content;
    } files[] = {{layout.signCert, SignCertBytes()}, {layout.encCert, EncCertBytes()}};
    for (const auto& file : files) {
        ASSERT_EQ(Exchange(*card, SelectCommand(file.fileId)), "9000");
        EXPECT_EQ(ReadByDerHeader(*card), file.content) << Hex16(file.fileId);
        if (!IsGeneric()) {
            EXPECT_EQ(ReadUntilEnd(*card), file.content) << Hex16(file.fileId);
        }
    }
}

TEST_P(CardFiles, UpdatesInsideTheFileAndKeepsItOverAReset) {
    const CardLayout& layout = Layout();
    const std::string updated =
        "14AABB43"
        "9000";
    Run({{"needs the built-in PIN, and keeps the bytes",
          {Cmd(SelectCommand(layout.certId), "9000"), Cmd("00D6000102AABB", "6982"),
           Cmd(BuiltInPin(), "9000"), Cmd("00D6000102AABB", "9000"),
           Cmd(ReadCommand(0, 4), updated), Reset(), Cmd(BuiltInPin(), "9000"),
           Cmd(SelectCommand(layout.certId), "9000"), Cmd(ReadCommand(0, 4), updated)}},
         {"stays inside the file",
          {Cmd(BuiltInPin(), "9000"), Cmd(SelectCommand(layout.certId), "9000"),
           Cmd("00D6001402AABB", "6A84"), Cmd("00D6001501AA", "6A84"), Cmd("00D6001601AA", "6B00"),
           Cmd("00D6001401AA", "9000"), Cmd(ReadCommand(0x14, 1), "AA9000"),
           Cmd("00D6000000", "6700"), Cmd("00D6800001AA", "6A86")}},
         {"needs a selected file", {Cmd(BuiltInPin(), "9000"), Cmd("00D6000001AA", "6986")}}});
}

INSTANTIATE_TEST_SUITE_P(Families, CardFiles, testing::ValuesIn(AllFamilies()),
                         [](const auto& family) { return FamilyTestName(family.param); });

}  // namespace
}  // namespace emu
