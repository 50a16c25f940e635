// SPDX-License-Identifier: Apache-2.0
// The console's texts between the forms the dialog meets: GBK from the
// provider, UTF-8 for the core's PIN text and the state file, UTF-16 for the
// system's wide calls (which show Chinese whatever the system code page is).
#pragma once

#include <string>
#include <string_view>

namespace testconsole {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// A provider line for the list box; a text that is no valid GBK shows its
// bytes one character each rather than nothing.
std::wstring WideFromGbk(const std::string& gbk);

}  // namespace testconsole
