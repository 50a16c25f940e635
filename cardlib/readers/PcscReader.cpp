// SPDX-License-Identifier: Apache-2.0
#include "readers/PcscReader.h"

#include <cstring>

#include "common/ErrorCodes.h"
#include "platform/MultiString.h"

namespace vk {
namespace {

// Both protocols are offered; the one in force is read back by ReadConnectionState.
constexpr DWORD kPreferredProtocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
constexpr std::size_t kStatusAtrCapacity = 100;

// A reader that never had a card and one whose card was pulled out are reported alike, as kNoCard.
bool IsCardMissing(LONG rc) { return rc == SCARD_E_NO_SMARTCARD || rc == SCARD_W_REMOVED_CARD; }

// The whole name must match, including case: "Reader 1" does not match an entry "Reader 10".
bool IsListed(const char* multiString, const char* name) {
    for (const char* entry : platform::SplitMultiString(multiString)) {
        if (std::strcmp(entry, name) == 0) return true;
    }
    return false;
}

}  // namespace

PcscReader::PcscReader(int readerType, ScardContextHolder& readerContext)
    : Reader(readerType), readerContext_(readerContext) {}

// The flag is set as soon as Acquire succeeds, so the context is also given back when the
// connection then failed.
PcscReader::~PcscReader() {
    if (holdsContext_) readerContext_.Release();
}

int PcscReader::GetStatus(const char* name, int* status) {
    if (int rc = Reader::GetStatus(name, status); rc != err::kOk) return rc;
    char readers[ScardContextHolder::kReaderListCapacity] = {};
    if (int rc = readerContext_.ListReaders(readers); rc != err::kOk) return rc;
    *status = IsListed(readers, name) ? VK_READER_STATE_PRESENT : VK_READER_STATE_ABSENT;
    return err::kOk;
}

int PcscReader::Open(const char* name) {
    if (int rc = Reader::Open(name); rc != err::kOk) return rc;
    if (int rc = readerContext_.Acquire(); rc != err::kOk) return rc;
    holdsContext_ = true;
    DWORD protocol = 0;
    const LONG rc =
        readerContext_.Pcsc().Connect(readerContext_.Context(), name, SCARD_SHARE_EXCLUSIVE,
                                      kPreferredProtocols, &card_, &protocol);
    readerContext_.NoteResult(rc);
    if (rc != SCARD_S_SUCCESS) return IsCardMissing(rc) ? err::kNoCard : err::kPcscInit;
    handle_ = static_cast<std::int32_t>(card_);
    const int state = ReadConnectionState();
    // The connection is exclusive: a reader that cannot be used is let go.
    if (state != err::kOk) Disconnect();
    // Returns the reason the state could not be read, not the result of the Disconnect above.
    return state;
}

// On a real failure card_ keeps its value, so Close can be tried again.
int PcscReader::Disconnect() {
    const LONG rc = readerContext_.Pcsc().Disconnect(card_, SCARD_RESET_CARD);
    // A connection whose handle, service or reader has gone is closed already.
    if (rc != SCARD_S_SUCCESS && !IsGoneResult(rc)) return err::kPcscClose;
    card_ = 0;
    return err::kOk;
}

int PcscReader::ReadConnectionState() {
    std::uint8_t atr[kStatusAtrCapacity] = {};
    // Goes in as the buffer size and comes back as the ATR length. The buffer is larger than the
    // ATR field, so StoreAtr decides what is too long.
    DWORD atrLength = sizeof atr;
    DWORD protocol = 0;
    if (readerContext_.Pcsc().Status(card_, atr, &atrLength, &protocol) != SCARD_S_SUCCESS) {
        return err::kResetFailed;
    }
    if (!StoreAtr(atr, atrLength)) return err::kResetFailed;
    protocol_ = protocol;
    return err::kOk;
}

int PcscReader::Close() {
    // handle_ is set only after a successful connect, so 0 means there is nothing to close.
    if (handle_ == 0) return err::kReaderBadArgument;
    if (int rc = Disconnect(); rc != err::kOk) return rc;
    return ReleaseLock();
}

// Reconnect resets the card under the same card_ handle. The protocol may change with it, hence
// the new read of the connection state.
int PcscReader::ResetCard(std::uint8_t* atr, std::uint8_t* atrLen) {
    if (int rc = Reader::ResetCard(atr, atrLen); rc != err::kOk) return rc;
    DWORD protocol = 0;
    const LONG rc = readerContext_.Pcsc().Reconnect(
        card_, SCARD_SHARE_EXCLUSIVE, kPreferredProtocols, SCARD_RESET_CARD, &protocol);
    if (rc != SCARD_S_SUCCESS) return IsCardMissing(rc) ? err::kNoCard : err::kResetFailed;
    if (int state = ReadConnectionState(); state != err::kOk) return state;
    // The object already holds the new ATR when this fails. With an ATR of 20 bytes and room for
    // 16, the caller gets kBufferTooSmall and an unchanged *atrLen.
    if (*atrLen < atrLength_) return err::kBufferTooSmall;
    std::memcpy(atr, atr_, atrLength_);
    *atrLen = atrLength_;
    return err::kOk;
}

// On entry *responseLen is the room for data and status bytes together, on return the data length
// alone. Ten bytes received ending in 90 00 give *sw 0x9000 and *responseLen 8. Only the low byte
// of apduLen counts, so a command is at most 255 bytes long.
int PcscReader::TransmitOnce(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                             std::uint8_t* responseLen) {
    DWORD received = *responseLen;
    const LONG rc = readerContext_.Pcsc().Transmit(
        card_, protocol_, apdu, static_cast<DWORD>(apduLen & 0xFF), response, &received);
    if (rc != SCARD_S_SUCCESS) return IsCardMissing(rc) ? err::kNoCard : err::kApduSend;
    // An answer without both status bytes is no answer.
    if (received < 2) return err::kApduSend;
    *sw = (response[received - 2] << 8) | response[received - 1];
    *responseLen = static_cast<std::uint8_t>(received - 2);
    return err::kOk;
}

// Sends exactly one command; a 61xx status is handed to the caller and not followed up.
int PcscReader::TransmitRaw(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                            std::uint8_t* responseLen) {
    if (int rc = Reader::TransmitRaw(apdu, apduLen, sw, response, responseLen); rc != err::kOk) {
        return rc;
    }
    return TransmitOnce(apdu, apduLen, sw, response, responseLen);
}

// Follows 61xx by asking for the waiting data: 0x6110 leads to the command 00 C0 00 00 10, which
// requests 16 bytes. Each round writes from the start of response, so the caller gets the data and
// status of the last one.
int PcscReader::Transmit(const std::uint8_t* apdu, int apduLen, int* sw, std::uint8_t* response,
                         std::uint8_t* responseLen) {
    if (int rc = Reader::Transmit(apdu, apduLen, sw, response, responseLen); rc != err::kOk) {
        return rc;
    }
    // TransmitOnce replaces *responseLen with the data length, often 0 for a 61xx answer, so the
    // capacity must be saved to give the next round its room.
    const std::uint8_t capacity = *responseLen;
    int rc = TransmitOnce(apdu, apduLen, sw, response, responseLen);
    for (int round = 0; rc == err::kOk && (*sw >> 8) == 0x61; ++round) {
        // Rounds 0 to 63 each send one request; a card still answering 61xx after those 64 ends
        // here and cannot hold the loop forever.
        if (round == kMaxGetResponseRounds) return err::kApduSend;
        const std::uint8_t getResponse[5] = {0x00, 0xC0, 0x00, 0x00,
                                             static_cast<std::uint8_t>(*sw & 0xFF)};
        *responseLen = capacity;
        rc = TransmitOnce(getResponse, sizeof getResponse, sw, response, responseLen);
    }
    return rc;
}

}  // namespace vk
