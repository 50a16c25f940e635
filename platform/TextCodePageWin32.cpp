// SPDX-License-Identifier: Apache-2.0
// Code page conversion through UTF-16 with MultiByteToWideChar and
// WideCharToMultiByte; GBK is the ANSI code page 936. Every copy of the text
// made on the way is wiped when it goes (a PIN passes through here).
#include <windows.h>

#include "platform/SecretBuffer.h"
#include "platform/SecureWipe.h"
#include "platform/TextCodePage.h"

namespace platform {
namespace {

constexpr UINT kGbkCodePage = 936;

using SecretWide = SecretChars<wchar_t>;
using SecretText = SecretChars<char>;

// False on a byte sequence that is no text in the code page.
bool ToUtf16(UINT codePage, std::string_view text, SecretWide* wide) {
    wide->clear();
    if (text.empty()) return true;
    const int length = static_cast<int>(text.size());
    const int needed =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    wide->resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, wide->data(),
                               needed) == needed;
}

// False on a character the code page lacks (no best-fit stand-ins).
bool FromUtf16(UINT codePage, const SecretWide& wide, SecretText* text) {
    text->clear();
    if (wide.empty()) return true;
    const int length = static_cast<int>(wide.size());
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultFlag = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int needed = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0,
                                           nullptr, usedDefaultFlag);
    if (needed <= 0 || usedDefault) return false;
    text->resize(static_cast<std::size_t>(needed));
    return WideCharToMultiByte(codePage, flags, wide.data(), length, text->data(), needed, nullptr,
                               usedDefaultFlag) == needed &&
           !usedDefault;
}

bool Convert(UINT from, UINT to, std::string_view text, std::string* result) {
    SecretWide wide;
    SecretText converted;
    if (!ToUtf16(from, text, &wide) || !FromUtf16(to, wide, &converted)) return false;
    ReplaceWiped(*result, std::string_view(converted.data(), converted.size()));
    return true;
}

}  // namespace

bool Utf8ToGbk(std::string_view utf8, std::string* gbk) {
    return Convert(CP_UTF8, kGbkCodePage, utf8, gbk);
}

bool GbkToUtf8(std::string_view gbk, std::string* utf8) {
    return Convert(kGbkCodePage, CP_UTF8, gbk, utf8);
}

}  // namespace platform
