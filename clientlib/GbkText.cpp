#include "GbkText.h"

#include <iconv.h>

#include <utility>

namespace client {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

class Converter {
  public:
    Converter() : descriptor_(iconv_open("GBK", "UTF-8")) {}
    ~Converter() {
        if (descriptor_ != kNoConverter) iconv_close(descriptor_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Every GBK character takes at most as many bytes as its UTF-8 form, so
    // one output buffer of the input's size always suffices.
    bool Convert(std::string_view utf8, std::string* gbk) {
        if (descriptor_ == kNoConverter) return false;
        std::string input(utf8);
        std::string output(input.size(), '\0');
        char* in = input.data();
        std::size_t inLeft = input.size();
        char* out = output.data();
        std::size_t outLeft = output.size();
        if (iconv(descriptor_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0) {
            return false;
        }
        output.resize(output.size() - outLeft);
        *gbk = std::move(output);
        return true;
    }

  private:
    iconv_t descriptor_;
};

}  // namespace

bool Utf8ToGbk(std::string_view utf8, std::string* gbk) {
    Converter converter;
    return converter.Convert(utf8, gbk);
}

}  // namespace client
