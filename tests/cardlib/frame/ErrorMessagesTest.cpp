// SPDX-License-Identifier: Apache-2.0
// Message texts of result codes, checked against an independent UTF-8 -> GBK
// conversion (glibc iconv) of this file's own copy of the catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ErrorCodes.h"
#include "frame/ErrorMessages.h"
#include "support/GbkText.h"

namespace vk {
namespace {

struct CatalogueRow {
    int code;
    const char* text;  // UTF-8
};

// Rows looked up by the exact code: codes below 50500.
constexpr CatalogueRow kReaderRows[] = {
    {0, "无错误"},
    {50100, "输入参数错误"},
    {50110, "ini文件错误"},
    {50120, "初始化PCSC读卡器失败"},
    {50130, "读卡器中无卡"},
    {50140, "复位读卡器失败"},
    {50150, "缓冲区太小"},
    {50160, "关闭PCSC读卡器失败"},
    {50190, "获取读卡器失败"},
    {50200, "加载Dll失败"},
    {50270, "加载Dll失败"},
    {50280, "清除PCSC环境失败"},
    {50290, "发送APDU失败"},
    {50300, "未知读卡器"},
    {50310, "内存空间不足"},
    {50320, "打开Veska读卡器失败"},
    {50330, "关闭Veska读卡器失败"},
};

// Rows looked up by the exact code: 50500 to 50999.
constexpr CatalogueRow kSelectionRows[] = {
    {50500, "输入参数错误"}, {50540, "初始化PCSC环境失败"}, {50550, "生成读卡器列表失败"},
    {50560, "加载Dll失败"},  {50570, "未知读卡器"},
};

// Rows looked up by base code (last digit cleared): 51000 to 52999.
constexpr CatalogueRow kCardRows[] = {
    {51000, "智能卡已损坏"},
    {51010, "无卡"},
    {51020, "卡片无效"},
    {51030, "口令无效,还可以重试%d次"},
    {51040, "端口描述符为0"},
    {51050, "输入数据有误"},
    {51060, "取随机数失败"},
    {51070, "外部认证失败"},
    {51080, "口令已被锁定"},
    {51090, "选择MF失败"},
    {51100, "更换口令失败,还可以重试%d次"},
    {51110, "解锁失败,还可以重试%d次"},
    {51120, "口令长度不正确"},
    {51130, "创建验签公钥文件失败"},
    {51140, "写密钥失败"},
    {51150, "写使用卡口令失败"},
    {51160, "写解锁卡口令失败"},
    {51170, "写写卡口令失败"},
    {51180, "生成RSA密钥对失败"},
    {51190, "读出公钥失败"},
    {51200, "获得卡状态失败"},
    {51210, "卡被永久锁定"},
    {51220, "清除eeprom失败"},
    {51230, "选择验签证书文件失败"},
    {51240, "选择加密证书文件失败"},
    {51250, "选择验签公钥文件失败"},
    {51260, "选择加密公钥文件失败"},
    {51270, "选择加密私钥文件失败"},
    {51280, "选择用户信息文件失败"},
    {51290, "锁定文件系统失败"},
    {51300, "从ic卡读数据失败"},
    {51310, "向ic卡写数据失败"},
    {51320, "用SHA1算法得到摘要失败"},
    {51330, "DER编码失败"},
    {51340, "PKS编码失败"},
    {51350, "逆转字节编码失败"},
    {51360, "签名失败"},
    {51370, "签名不符验签失败"},
    {51380, "内部认证失败"},
    {51390, "RAM坏"},
    {51400, "XRAM坏"},
    {51410, "EEPROM坏"},
    {51420, "系统故障"},
    {51430, "加密串失败"},
    {51440, "计算mac失败"},
    {51450, "锁定文件系统失败"},
    {51460, "验证mac失败"},
    {51470, "写文件系统起始地址失败"},
    {51480, "rsa私钥解密失败"},
    {51490, "拆数字信封失败"},
    {51500, "写加密私钥失败"},
    {51510, "缓冲区小"},
    {51520, "未识别智能卡"},
    {51530, "初始化专用算法库错误"},
    {51540, "未识别读卡器"},
    {51550, "拆分证书信息错"},
    {51560, "取证书时间错"},
    {51570, "证书未生效"},
    {51580, "证书已过期"},
    {51590, "取过程密钥错"},
    {51600, "更新二进制文件错"},
    {51610, "写RA密钥错"},
    {51620, "创建文件系统错"},
    {51630, "写口令错误"},
    {51640, "pem编码错误"},
    {51650, "pem解码错误"},
    {51660, "从证书取公钥错"},
    {51670, "内存分配失败"},
    {51680, "外部认证失败"},
    {51690, "初始化卡失败"},
    {51700, "创建文件失败"},
    {51720, "卡片未初始化"},
};

// Rows looked up by the exact code: 53000 and above.
constexpr CatalogueRow kFrameRows[] = {
    {53000, "参数错误"},         {53010, "填充数据出错"},
    {53020, "开辟的缓冲太小"},   {53030, "没有匹配的分割符"},
    {53080, "开辟内存空间出错"}, {53130, "未打开卡"},
    {53140, "RA的参数错误"},     {53160, "拆分数字信封的时候没有找到填充字符"},
};

constexpr const char* kUnknown = "未知错误";
constexpr std::string_view kCountMark = "%d";

// The UTF-8 text of a catalogue row with its count mark (if any) replaced.
std::string WithCount(std::string_view text, int count) {
    std::string result(text);
    if (const auto mark = result.find(kCountMark); mark != std::string::npos) {
        result.replace(mark, kCountMark.size(), std::to_string(count));
    }
    return result;
}

class ErrorMessageTest : public ::testing::Test {
  protected:
    static constexpr std::size_t kGuardSize = 56;
    static constexpr char kGuard = '\x5a';

    void SetUp() override {
        ASSERT_TRUE(test_support::HasGbkConverter())
            << "glibc has no GBK converter (gconv modules missing)";
        buffer_.fill(kGuard);
    }

    // Formats into one buffer reused by every call of a test, so that a text
    // left over from a longer message would show; checks that nothing past
    // the 200 bytes is written and that the result is the buffer.
    std::string Format(int code) {
        const char* result = FormatErrorMessage(code, buffer_.data());
        EXPECT_EQ(result, buffer_.data());
        const auto end = std::find(buffer_.begin(), buffer_.begin() + kMessageBufferSize, '\0');
        EXPECT_NE(end, buffer_.begin() + kMessageBufferSize) << "no NUL within the buffer";
        EXPECT_TRUE(std::all_of(buffer_.begin() + kMessageBufferSize, buffer_.end(),
                                [](char c) { return c == kGuard; }))
            << "wrote past the message buffer for code " << code;
        return std::string(buffer_.begin(), end);
    }

    // The GBK bytes expected for a UTF-8 message and a code.
    std::string Expected(std::string_view message, int code) const {
        return test_support::Utf8ToGbk(std::string(message) +
                                       ", errcode = " + std::to_string(code));
    }

    std::array<char, kMessageBufferSize + kGuardSize> buffer_{};
};

struct ExactTable {
    const char* family;
    std::span<const CatalogueRow> rows;
};

constexpr ExactTable kExactTables[] = {
    {"reader", kReaderRows},
    {"selection", kSelectionRows},
    {"frame", kFrameRows},
};

TEST_F(ErrorMessageTest, ExactTablesGiveEachRowsTextWithItsCode) {
    for (const ExactTable& table : kExactTables) {
        for (const CatalogueRow& row : table.rows) {
            SCOPED_TRACE(testing::Message() << table.family << " row " << row.code);
            EXPECT_EQ(Format(row.code), Expected(row.text, row.code));
        }
    }
}

TEST_F(ErrorMessageTest, ExactTablesIgnoreCodesBesideARow) {
    for (const ExactTable& table : kExactTables) {
        for (const CatalogueRow& row : table.rows) {
            for (int digit = 1; digit <= 9; ++digit) {
                const int code = row.code + digit;
                SCOPED_TRACE(testing::Message() << table.family << " code " << code);
                EXPECT_EQ(Format(code), Expected(kUnknown, code));
            }
        }
    }
}

TEST_F(ErrorMessageTest, CardTableReadsEveryLastDigitByItsBaseRow) {
    for (const CatalogueRow& row : kCardRows) {
        for (int digit = 0; digit <= 9; ++digit) {
            const int code = row.code + digit;
            SCOPED_TRACE(code);
            EXPECT_EQ(Format(code), Expected(WithCount(row.text, digit), code));
        }
    }
}

TEST_F(ErrorMessageTest, EdgeCases) {
    const CatalogueRow cases[] = {
        {0, "无错误"},
        {51037, "口令无效,还可以重试7次"},
        {51030, "口令无效,还可以重试0次"},
        {51104, "更换口令失败,还可以重试4次"},
        {51119, "解锁失败,还可以重试9次"},
        {51004, "智能卡已损坏"},
        {51081, "口令已被锁定"},
        {50200, "加载Dll失败"},
        {50270, "加载Dll失败"},
        {50100, "输入参数错误"},
        {50500, "输入参数错误"},
        {50999, kUnknown},
        {51730, kUnknown},
        {52999, kUnknown},
        {-1, kUnknown},
        {12345, kUnknown},
        {INT_MIN, kUnknown},
        {INT_MAX, kUnknown},
        // Table borders and the gap in the card table.
        {50499, kUnknown},
        {51710, kUnknown},
        {53001, kUnknown},
        {-53000, kUnknown},
    };
    for (const CatalogueRow& edge : cases) {
        SCOPED_TRACE(edge.code);
        EXPECT_EQ(Format(edge.code), Expected(edge.text, edge.code));
    }
}

TEST_F(ErrorMessageTest, CodesReturnedWithoutARowOfTheirOwnReadUnknown) {
    for (const int code :
         {err::kReaderLock, err::kDesOutputTooSmall, err::kDesNoPadding, err::kNotSupported,
          err::kRsaLength, err::kThreadLock, err::kBlockLength}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Format(code), Expected(kUnknown, code));
    }
}

TEST_F(ErrorMessageTest, RetryCountsAboveNineStayOnTheirRow) {
    const CatalogueRow pinRows[] = {
        {err::kPinWrong, "口令无效,还可以重试%d次"},
        {err::kPinChangeFailed, "更换口令失败,还可以重试%d次"},
        {err::kUnlockFailed, "解锁失败,还可以重试%d次"},
    };
    for (const CatalogueRow& row : pinRows) {
        for (int count = 0; count <= 15; ++count) {
            SCOPED_TRACE(testing::Message() << row.code << " count " << count);
            const int shown = std::min(count, 9);
            const int code = err::WithRetryCount(row.code, count);
            EXPECT_EQ(code, row.code + shown);
            EXPECT_EQ(Format(code), Expected(WithCount(row.text, shown), row.code + shown));
        }
    }
}

// Every code gets its suffix, and no message comes near the buffer's end: the
// longest is the row 53160 text with its suffix, 51 bytes.
TEST_F(ErrorMessageTest, EveryCodeEndsWithItsSuffixAndFits) {
    std::vector<int> codes = {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX};
    for (int code = -1000; code < 60000; ++code) codes.push_back(code);

    std::size_t longest = 0;
    int longestCode = 0;
    for (const int code : codes) {
        const std::string message = Format(code);
        const std::string suffix = ", errcode = " + std::to_string(code);
        ASSERT_GT(message.size(), suffix.size()) << code;
        ASSERT_EQ(message.substr(message.size() - suffix.size()), suffix) << code;
        if (message.size() > longest) {
            longest = message.size();
            longestCode = code;
        }
    }
    EXPECT_EQ(longest, 51U);
    EXPECT_EQ(longestCode, 53160);
}

}  // namespace
}  // namespace vk
