// SPDX-License-Identifier: Apache-2.0
// The TCP link to the virtual reader driver of a pcscd. Every message is a
// 2-byte big-endian length followed by that many bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vpcd {

class VpcdConnection {
  public:
    VpcdConnection() = default;
    VpcdConnection(const VpcdConnection&) = delete;
    VpcdConnection& operator=(const VpcdConnection&) = delete;
    ~VpcdConnection();

    // One attempt; false with the reason when nobody listens there.
    bool Connect(const std::string& host, uint16_t port, std::string* error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // One whole message. False when the reader side closed the link or the
    // read failed.
    bool ReadMessage(std::vector<uint8_t>* payload);
    bool WriteMessage(const std::vector<uint8_t>& payload);

  private:
    bool ReadExactly(uint8_t* out, size_t len);
    void ArmQuickAck();

    int fd_ = -1;
};

}  // namespace vpcd
