// SPDX-License-Identifier: Apache-2.0
// Code page conversion with iconv(3), through UCS-4 (iconv's "WCHAR_T", its
// own internal form) in buffers of ours: each of the two steps is a single
// iconv step, for which iconv keeps no buffer of the text, and every copy made
// on the way is wiped when it goes (a PIN passes through here).
#include <iconv.h>

#include <utility>

#include "platform/SecretBuffer.h"
#include "platform/SecureWipe.h"
#include "platform/TextCodePage.h"

namespace platform {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr char kUcs4[] = "WCHAR_T";
// UTF-8 and GBK take at least one byte per character, UCS-4 exactly four,
// and neither takes more than four.
constexpr std::size_t kToUcs4Growth = 4;
constexpr std::size_t kFromUcs4Growth = 1;

using SecretText = SecretChars<char>;

class Converter {
  public:
    Converter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
    ~Converter() {
        if (descriptor_ != kNoConverter) iconv_close(descriptor_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // maxGrowth: how many output bytes one input byte may need at most.
    bool Convert(std::string_view text, std::size_t maxGrowth, SecretText* result) {
        if (descriptor_ == kNoConverter) return false;
        if (text.empty()) {  // iconv wants an output buffer even for nothing
            result->clear();
            return true;
        }
        SecretText output(text.size() * maxGrowth);
        // iconv only reads its input, whatever its prototype says.
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char* out = output.data();
        std::size_t outLeft = output.size();
        if (iconv(descriptor_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0) {
            return false;
        }
        output.resize(output.size() - outLeft);
        *result = std::move(output);
        return true;
    }

  private:
    iconv_t descriptor_;
};

bool Convert(const char* to, const char* from, std::string_view text, std::string* result) {
    SecretText ucs4;
    SecretText converted;
    if (!Converter(kUcs4, from).Convert(text, kToUcs4Growth, &ucs4) ||
        !Converter(to, kUcs4).Convert(std::string_view(ucs4.data(), ucs4.size()), kFromUcs4Growth,
                                      &converted)) {
        return false;
    }
    ReplaceWiped(*result, std::string_view(converted.data(), converted.size()));
    return true;
}

}  // namespace

bool Utf8ToGbk(std::string_view utf8, std::string* gbk) {
    return Convert("GBK", "UTF-8", utf8, gbk);
}

bool GbkToUtf8(std::string_view gbk, std::string* utf8) {
    return Convert("UTF-8", "GBK", gbk, utf8);
}

}  // namespace platform
