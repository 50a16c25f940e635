// Code page conversion with iconv(3).
#include <iconv.h>

#include <utility>

#include "platform/TextCodePage.h"

namespace platform {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

class Converter {
  public:
    Converter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
    ~Converter() {
        if (descriptor_ != kNoConverter) iconv_close(descriptor_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // maxGrowth: how many output bytes one input byte may need at most.
    bool Convert(std::string_view text, std::size_t maxGrowth, std::string* result) {
        if (descriptor_ == kNoConverter) return false;
        std::string input(text);
        std::string output(input.size() * maxGrowth, '\0');
        char* in = input.data();
        std::size_t inLeft = input.size();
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

}  // namespace

// A GBK character never takes more bytes than its UTF-8 form; a UTF-8
// character takes at most twice the bytes of its GBK form.
bool Utf8ToGbk(std::string_view utf8, std::string* gbk) {
    return Converter("GBK", "UTF-8").Convert(utf8, 1, gbk);
}

bool GbkToUtf8(std::string_view gbk, std::string* utf8) {
    return Converter("UTF-8", "GBK").Convert(gbk, 2, utf8);
}

}  // namespace platform
