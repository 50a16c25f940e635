// SPDX-License-Identifier: Apache-2.0
#include "support/FileBytes.h"

#include <fstream>
#include <iterator>

namespace test_support {

// Moves whole files through binary streams, so line endings stay as they are; a file that does not
// open reads as no bytes.
Bytes ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends here as false, because writing to a failed stream does nothing.
    return static_cast<bool>(out);
}

}  // namespace test_support
