// SPDX-License-Identifier: Apache-2.0
#include "testbench/FreePorts.h"

#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace testbench {
namespace {

constexpr int kAttempts = 64;

// A socket bound to a port; holding it keeps the port from being chosen again while we search.
class PortHold {
  public:
    PortHold() = default;
    // Leaves -1 behind, so the moved-from object does not close the socket that the vector now
    // holds.
    PortHold(PortHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}
    PortHold& operator=(PortHold&&) = delete;
    ~PortHold() {
        if (fd_ >= 0) close(fd_);
    }

    // Binds to the port on every address; port 0 lets the system choose.
    bool Bind(std::uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        // After binding to port 0, getsockname is what reveals the port the system chose.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return false;
        }
        port_ = ntohs(address.sin_port);
        return true;
    }
    std::uint16_t Port() const { return port_; }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace

bool FindFreePortPairs(int count, std::vector<std::uint16_t>* ports, std::string* error) {
    std::vector<PortHold> held;
    for (int attempt = 0; attempt < kAttempts && static_cast<int>(held.size()) < 2 * count;
         ++attempt) {
        PortHold first;
        if (!first.Bind(0)) {
            if (error) *error = std::string("cannot bind a TCP port: ") + strerror(errno);
            return false;
        }
        // 65535 has no upper neighbour: adding 1 would wrap to 0, and the system would choose an
        // unrelated port.
        if (first.Port() == 65535) continue;
        PortHold second;
        // When the neighbour is taken, both holds close on continue and the attempt still counts
        // towards kAttempts.
        if (!second.Bind(static_cast<std::uint16_t>(first.Port() + 1))) continue;
        held.push_back(std::move(first));
        held.push_back(std::move(second));
    }
    if (static_cast<int>(held.size()) < 2 * count) {
        if (error) *error = "no free pair of neighbouring TCP ports found";
        return false;
    }
    for (const PortHold& hold : held) ports->push_back(hold.Port());
    return true;
}

}  // namespace testbench
