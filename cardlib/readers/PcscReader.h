// SPDX-License-Identifier: Apache-2.0
// A reader reached through the PC/SC resource manager (reader types 200, 900
// and 950). Connections are exclusive.
#pragma once

#include "readers/Reader.h"
#include "readers/ScardContextHolder.h"

namespace vk {

class PcscReader final : public Reader {
  public:
    // A card that keeps answering 61xx gets at most this many GET RESPONSE.
    static constexpr int kMaxGetResponseRounds = 64;

    PcscReader(int readerType, ScardContextHolder& readerContext);
    ~PcscReader() override;

    int GetStatus(const char* name, int* status) override;
    int Transmit(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                 std::uint8_t* responseLen) override;
    int TransmitRaw(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                    std::uint8_t* responseLen) override;
    int ResetCard(std::uint8_t* atr, std::uint8_t* atrLen) override;
    int Close() override;
    int Open(const char* name) override;

  private:
    // One SCardTransmit; the status word and the data length come back.
    int TransmitOnce(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                     std::uint8_t* responseLen);
    // Reads ATR and protocol of the connection into the object.
    int ReadConnectionState();
    // Ends the connection (the card is reset); 0 also when it had gone.
    int Disconnect();

    ScardContextHolder& readerContext_;
    bool holdsContext_ = false;
    SCARDHANDLE card_ = 0;
};

}  // namespace vk
