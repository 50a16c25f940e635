// SPDX-License-Identifier: Apache-2.0
// A raw PC/SC connection to one reader, for the direct side of the
// benchmarks: the same exchanges without the library.
#pragma once

#include <PCSC/winscard.h>

#include <cstdint>
#include <string>
#include <vector>

namespace benchsupport {

class RawPcscConnection {
  public:
    explicit RawPcscConnection(const std::string& reader);
    ~RawPcscConnection();
    RawPcscConnection(const RawPcscConnection&) = delete;
    RawPcscConnection& operator=(const RawPcscConnection&) = delete;

    bool Connected() const { return connected_; }
    // Sends one command; the status word, or -1 when the transmit failed.
    int Transmit(const std::vector<std::uint8_t>& command);

  private:
    SCARDCONTEXT context_ = 0;
    SCARDHANDLE card_ = 0;
    DWORD protocol_ = 0;
    bool connected_ = false;
    std::uint8_t response_[258] = {};
};

std::vector<std::uint8_t> FromHex(const std::string& hex);

}  // namespace benchsupport
