// SPDX-License-Identifier: Apache-2.0
// What a person reads beside a library's result code: an English line and
// what to do about it.
#pragma once

namespace veska_cli {

struct Remedy {
    const char* english;
    const char* remedy;
};

// The row of the code (the base code of a code that counts tries), or the
// row for codes no library names.
Remedy RemedyOf(int code);

}  // namespace veska_cli
