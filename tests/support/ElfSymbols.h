// SPDX-License-Identifier: Apache-2.0
// The names a shared library exports, read from its dynamic symbol table.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// Defined global and weak symbols of default or protected visibility,
// sorted. False when the file is no 64-bit ELF with a dynamic symbol table.
bool ReadExportedSymbols(const std::string& path, std::vector<std::string>* names);

}  // namespace test_support
