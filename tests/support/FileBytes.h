// SPDX-License-Identifier: Apache-2.0
// A whole file read or written as bytes.
#pragma once

#include <filesystem>

#include "support/Bytes.h"

namespace test_support {

// The file's contents; empty when it cannot be read.
Bytes ReadFileBytes(const std::filesystem::path& path);
// Replaces the file's contents; false when it cannot be written.
bool WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace test_support
