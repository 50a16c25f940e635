// The provider's own error texts, held in UTF-8 here and handed out in GBK.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/TextCodePage.h"
#include "provider/Provider.h"

namespace tkv {

namespace {

// One row ties a result code to its text; the text is a view of a string literal, so the table
// owns no memory.
struct ProviderText {
    int code;
    std::string_view utf8;
};

// The size is written out and must match the rows: with a row missing, the spare element would
// hold code 0 and an empty text, and code 0 would then be found.
constexpr std::array<ProviderText, 10> kProviderTexts = {{
    {kAllocationTooSmall, "内存分配太小!"},
    {kBadArgument, "参数错误!"},
    {kCertificateNotOpened, "打开证书失败"},
    {kCardNotOpened, "未打开卡"},
    {kConfigValueEmpty, "读配置文件失败!"},
    {kNotSupported, "不支持该功能!"},
    {kPemDecodeFailed, "PEM解码失败!"},
    {kPemEncodeFailed, "PEM编码失败!"},
    {kPinNotVerified, "未验证密码!"},
    {kPinLengthWrong, "密码长度不正确"},
}};

// The GBK form of every text, converted once.
const std::array<std::string, kProviderTexts.size()>& GbkTexts() {
    // Converted on the first call that finds a code, not at load; entry i belongs to row i of
    // kProviderTexts.
    static const auto texts = [] {
        std::array<std::string, kProviderTexts.size()> gbk;
        for (std::size_t i = 0; i < kProviderTexts.size(); ++i) {
            platform::Utf8ToGbk(kProviderTexts[i].utf8, &gbk[i]);
        }
        return gbk;
    }();
    return texts;
}

}  // namespace

bool CopyProviderText(int code, char* text) {
    for (std::size_t i = 0; i < kProviderTexts.size(); ++i) {
        if (kProviderTexts[i].code != code) continue;
        const std::string& gbk = GbkTexts()[i];
        // No size is passed, so text must have room for the GBK bytes and the terminator, which
        // the + 1 copies.
        std::memcpy(text, gbk.c_str(), gbk.size() + 1);
        return true;
    }
    return false;
}

}  // namespace tkv
