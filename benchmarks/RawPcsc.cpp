// SPDX-License-Identifier: Apache-2.0
#include "RawPcsc.h"

#include "platform/HexText.h"

namespace benchsupport {

RawPcscConnection::RawPcscConnection(const std::string& reader) {
    connected_ =
        SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context_) == SCARD_S_SUCCESS &&
        SCardConnect(context_, reader.c_str(), SCARD_SHARE_EXCLUSIVE,
                     SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card_, &protocol_) == SCARD_S_SUCCESS;
}

RawPcscConnection::~RawPcscConnection() {
    if (card_ != 0) SCardDisconnect(card_, SCARD_RESET_CARD);
    if (context_ != 0) SCardReleaseContext(context_);
}

int RawPcscConnection::Transmit(const std::vector<std::uint8_t>& command) {
    const SCARD_IO_REQUEST pci{protocol_, sizeof(SCARD_IO_REQUEST)};
    DWORD length = sizeof response_;
    if (SCardTransmit(card_, &pci, command.data(), static_cast<DWORD>(command.size()), nullptr,
                      response_, &length) != SCARD_S_SUCCESS ||
        length < 2) {
        return -1;
    }
    return response_[length - 2] << 8 | response_[length - 1];
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    platform::ParseHex(hex, &bytes);
    return bytes;
}

}  // namespace benchsupport
