// SPDX-License-Identifier: Apache-2.0
#include "emulator/vpcd/VpcdConnection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vpcd {
namespace {

// Largest length the 2-byte header can state. WriteMessage refuses anything longer, because the
// header would keep only the low 16 bits: 65536 bytes would be announced as 0.
constexpr size_t kMaxPayload = 0xFFFF;

// The result of setsockopt is ignored: the options set through here affect only latency, and the
// link works without them.
void SetOption(int fd, int level, int name) {
    const int on = 1;
    setsockopt(fd, level, name, &on, sizeof on);
}

int ConnectToAddress(const addrinfo& address) {
    const int fd =
        socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return -1;
    if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
    close(fd);
    return -1;
}

}  // namespace

VpcdConnection::~VpcdConnection() { Close(); }

// Drops the old link first, so a failed call leaves the object closed rather than on its previous
// peer.
bool VpcdConnection::Connect(const std::string& host, uint16_t port, std::string* error) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    const int lookup = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    // getaddrinfo reports through its own codes, not errno, hence gai_strerror here and strerror
    // below.
    if (lookup != 0) {
        *error = host + ": " + gai_strerror(lookup);
        return false;
    }
    // A name can resolve to several addresses, IPv4 and IPv6 alike; the first that accepts wins
    // and ends the loop.
    for (const addrinfo* address = addresses; address != nullptr && fd_ < 0;
         address = address->ai_next) {
        fd_ = ConnectToAddress(*address);
    }
    // Saved before freeaddrinfo, which may change errno.
    const int connectErrno = errno;
    freeaddrinfo(addresses);
    if (fd_ < 0) {
        *error = host + ":" + service + ": " + std::strerror(connectErrno);
        return false;
    }
    // Every APDU is a small message that waits for its answer: send at once,
    // and acknowledge at once (see ArmQuickAck).
    SetOption(fd_, IPPROTO_TCP, TCP_NODELAY);
    return true;
}

// Resetting fd_ to -1 makes a repeated call harmless, such as the destructor's after an explicit
// Close, and keeps a reused descriptor number from being closed.
void VpcdConnection::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// Linux drops back to delayed acknowledgements after a while, which makes
// every exchange wait for the delayed-ACK timer; the flag has to be set again
// before each read.
void VpcdConnection::ArmQuickAck() { SetOption(fd_, IPPROTO_TCP, TCP_QUICKACK); }

// TCP keeps no message boundaries, so recv may deliver any part of what is asked for. A len of 0
// succeeds without touching the socket, which is how an empty message passes.
bool VpcdConnection::ReadExactly(uint8_t* out, size_t len) {
    while (len > 0) {
        ArmQuickAck();
        const ssize_t got = recv(fd_, out, len, 0);
        if (got < 0 && errno == EINTR) continue;
        // 0 means the peer closed its side, even in the middle of a message.
        if (got <= 0) return false;
        out += got;
        len -= static_cast<size_t>(got);
    }
    return true;
}

bool VpcdConnection::ReadMessage(std::vector<uint8_t>* payload) {
    if (fd_ < 0) return false;
    uint8_t header[2];
    if (!ReadExactly(header, sizeof header)) return false;
    // Big-endian: a header of 01 04 gives 1 * 256 + 4 = 260 bytes.
    payload->resize(static_cast<size_t>(header[0] << 8 | header[1]));
    return ReadExactly(payload->data(), payload->size());
}

bool VpcdConnection::WriteMessage(const std::vector<uint8_t>& payload) {
    if (fd_ < 0 || payload.size() > kMaxPayload) return false;
    // Header and payload go out from one buffer; with TCP_NODELAY set, a separate send of the
    // header could travel as a packet of its own.
    std::vector<uint8_t> message;
    message.reserve(payload.size() + 2);
    message.push_back(static_cast<uint8_t>(payload.size() >> 8));
    message.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    message.insert(message.end(), payload.begin(), payload.end());
    size_t sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL turns a write to a closed link into an error return instead of SIGPIPE.
        // send may take only part of the buffer, so sent marks where the next round goes on.
        const ssize_t done = send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        sent += static_cast<size_t>(done);
    }
    return true;
}

}  // namespace vpcd
