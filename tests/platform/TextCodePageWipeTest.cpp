// SPDX-License-Identifier: Apache-2.0
// The code-page conversions leave no copy of what they convert in memory that
// is given back: while a conversion runs, every block the process frees is
// searched for the text in each form it takes on the way (UTF-8, GBK and the
// UCS-4 that iconv converts through). This program replaces free() to see the
// blocks, so it is a program of its own; under AddressSanitizer (whose
// allocator it would bypass) and valgrind it has nothing to look at.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/TextCodePage.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

// What free() looks for; set up before watching starts, so that free()
// itself allocates nothing.
struct FreedBlockWatch {
    static constexpr std::size_t kMaxForms = 4;
    std::string_view forms[kMaxForms];
    std::size_t formCount = 0;
    bool watching = false;
    int blocksHoldingAForm = 0;
};

FreedBlockWatch watch;

// Not called in a sanitizer build, whose allocator replaces free.
[[maybe_unused]] void LookAtFreedBlock(const void* block) {
    if (!watch.watching || block == nullptr) return;
    const std::size_t size = malloc_usable_size(const_cast<void*>(block));
    for (std::size_t i = 0; i < watch.formCount; ++i) {
        const std::string_view form = watch.forms[i];
        if (memmem(block, size, form.data(), form.size()) != nullptr) {
            ++watch.blocksHoldingAForm;
            return;
        }
    }
}

constexpr bool kAllocatorIsOurs =
#if defined(__SANITIZE_ADDRESS__)
    false;
#else
    true;
#endif

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void __libc_free(void* block);

extern "C" void free(void* block) {
    LookAtFreedBlock(block);
    __libc_free(block);
}
#endif

namespace {

// The UCS-4 (little-endian, as iconv's internal form on this machine) of
// ASCII text.
std::string AsciiAsUcs4(std::string_view ascii) {
    std::string ucs4;
    for (char c : ascii) ucs4 += std::string{c, '\0', '\0', '\0'};
    return ucs4;
}

class ConversionCopies : public testing::Test {
  protected:
    void SetUp() override {
        if (!kAllocatorIsOurs || RUNNING_ON_VALGRIND) {
            GTEST_SKIP() << "the allocator is the sanitizer's or valgrind's";
        }
    }

    // The number of freed blocks that held one of the forms while convert ran.
    template <typename Convert>
    int BlocksLeftHolding(std::initializer_list<std::string_view> forms, Convert convert) {
        watch.formCount = 0;
        for (std::string_view form : forms) watch.forms[watch.formCount++] = form;
        watch.blocksHoldingAForm = 0;
        watch.watching = true;
        convert();
        watch.watching = false;
        return watch.blocksHoldingAForm;
    }
};

TEST_F(ConversionCopies, APinLeavesNoCopyBehind) {
    const std::string pin = "83571264";
    const std::string ucs4 = AsciiAsUcs4(pin);
    std::string gbk;
    std::string utf8;
    EXPECT_EQ(BlocksLeftHolding({pin, ucs4}, [&] { ASSERT_TRUE(platform::Utf8ToGbk(pin, &gbk)); }),
              0);
    EXPECT_EQ(gbk, pin);
    EXPECT_EQ(BlocksLeftHolding({pin, ucs4}, [&] { ASSERT_TRUE(platform::GbkToUtf8(gbk, &utf8)); }),
              0);
    EXPECT_EQ(utf8, pin);
}

TEST_F(ConversionCopies, ALongTextLeavesNoCopyBehind) {
    // Long enough for every copy to live on the heap; GBK bytes as iconv
    // gives them.
    const std::string utf8 =
        "\xE6\x9C\xBA\xE5\xAF\x86\xEF\xBC\x9A\xE5\xB7\xA5\xE8\xB5\x84\xE6\x80\xBB\xE9\xA2\x9D"
        " passphrase 2026";  // 机密：工资总额
    const std::string gbk =
        "\xBB\xFA\xC3\xDC\xA3\xBA\xB9\xA4\xD7\xCA\xD7\xDC\xB6\xEE passphrase 2026";
    const std::string ucs4Tail = AsciiAsUcs4(" passphrase 2026");
    std::string converted;
    EXPECT_EQ(BlocksLeftHolding({utf8, gbk, ucs4Tail},
                                [&] { ASSERT_TRUE(platform::Utf8ToGbk(utf8, &converted)); }),
              0);
    EXPECT_EQ(converted, gbk);
    std::string back;
    EXPECT_EQ(BlocksLeftHolding({utf8, gbk, ucs4Tail},
                                [&] { ASSERT_TRUE(platform::GbkToUtf8(gbk, &back)); }),
              0);
    EXPECT_EQ(back, utf8);
}

TEST_F(ConversionCopies, AFailedConversionLeavesNoCopyBehind) {
    // A valid PIN-like start, then a character GBK lacks (U+1F600).
    const std::string utf8 = "59201744 secret part \xF0\x9F\x98\x80";
    const std::string prefix = "59201744 secret part";
    std::string untouched = "untouched";
    EXPECT_EQ(BlocksLeftHolding({prefix, AsciiAsUcs4("59201744")},
                                [&] { EXPECT_FALSE(platform::Utf8ToGbk(utf8, &untouched)); }),
              0);
    EXPECT_EQ(untouched, "untouched");
}

TEST_F(ConversionCopies, TheResultsOldValueIsWipedWhenReplaced) {
    // The new value either fits the buffer that held the old one or takes a
    // new buffer; neither way leaves the old value around.
    for (const std::string& value : {std::string("ab"), std::string(100, 'x')}) {
        std::string result = "previous secret value, longer than a short string";
        EXPECT_EQ(BlocksLeftHolding({"secret value"},
                                    [&] { ASSERT_TRUE(platform::Utf8ToGbk(value, &result)); }),
                  0)
            << value.size();
        EXPECT_EQ(result, value);
        const std::string_view buffer(result.data(), result.capacity());
        EXPECT_EQ(buffer.find("secret value"), std::string_view::npos) << value.size();
    }
}

}  // namespace
