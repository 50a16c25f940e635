// SPDX-License-Identifier: Apache-2.0
// The card classes' common base: the full table of card operations with
// their default behaviour. Each card operating-system variant brings its
// descriptor (templates, key references, file identifiers, byte order; see
// card/CosDescriptor.h) and overrides what it does differently. Operations a
// class does not support answer 51020 without touching the card; the
// symmetric ones answer 51730 in every class.
//
// A CosCard itself has no templates and no files: it is the temporary object
// of the computations that need no card and supports no card operation.
#pragma once

#include <cstdint>
#include <functional>

#include "card/Card.h"
#include "card/CardSettings.h"
#include "card/CommandApdu.h"

namespace vk {

struct CosDescriptor;

class CosCard : public Card {
  public:
    static constexpr std::uint32_t kPinLength = 8;   // PINs of ChangePin and signing
    static constexpr int kMaxVerifyPinLength = 250;  // what a VERIFY command can carry

    // settings: the card layer's settings, read where the card was opened.
    CosCard(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
            unsigned atrLength, const CardSettings& settings);
    // Without a card and without settings.
    explicit CosCard(CardTransport& transport);
    ~CosCard() override = default;

    // PINs.
    // 0; 51010 when the card answers 6200; 51020 for any other answer or
    // failure; 50110 when the builtInPin setting is not 8 characters.
    virtual int VerifyBuiltInPin();
    virtual int CheckCard();
    // The built-in PIN first, then VERIFY with the pinLength bytes. 0; 51050 for
    // a null PIN or pinLength 0 or below; 51120 for more than 250 bytes (nothing
    // is sent); 51080 for 6983; otherwise 51030 + the low four bits of the
    // result (capped at 9).
    virtual int VerifyPin(const std::uint8_t* pin, int pinLength);
    // oldPin and newPin: exactly 8 bytes each. 0; 51080 for 6983; 51100 + x for
    // 63Cx (x capped at 9); 51100 otherwise.
    virtual int ChangePin(const std::uint8_t* oldPin, const std::uint8_t* newPin);
    // The card's status word or an error code (300 family; others: 51020).
    virtual int SendSecure(const char* headerTemplate, const std::uint8_t* key,
                           const std::uint8_t* data, std::uint32_t dataLength);

    // Files.
    virtual int SelectFile(std::uint16_t fileId);
    // 0 with exactly count bytes in out; the 6Cxx status word itself; 51300 for
    // anything else (another count of bytes included).
    virtual int ReadBinary(std::uint16_t offset, std::uint8_t* out, std::uint8_t count);
    virtual int GetFileLength(std::uint32_t* length);
    virtual int ReadWholeFile(std::uint8_t* out, std::uint32_t* length);
    virtual int ReadFile(std::uint8_t* out, std::uint32_t* length, std::uint16_t fileId);
    virtual int ReadSigningCert(std::uint8_t* out, std::uint32_t* length);
    virtual int ReadEncryptionCert(std::uint8_t* out, std::uint32_t* length);
    virtual int ReadCertId(std::uint8_t* out, std::uint32_t* length);
    virtual int GetCardInfo(std::uint8_t* out, std::uint32_t* length);

    // Keys.
    virtual int SignData(const std::uint8_t* data, std::uint32_t dataLength,
                         std::uint8_t* signature, std::uint32_t* signatureLength,
                         const std::uint8_t* pin);
    // The user PIN (8 bytes) is verified first; the signature is 128 bytes,
    // big-endian. 51360 when the card refuses or answers anything but 128 bytes.
    virtual int SignHash(const std::uint8_t* digest, std::uint32_t digestLength,
                         std::uint8_t* signature, std::uint32_t* signatureLength,
                         const std::uint8_t* pin);
    virtual int PrivateKeyOperation(int keySelector, const std::uint8_t* input,
                                    std::uint32_t inputLength, std::uint8_t* output,
                                    std::uint32_t* outputLength);
    virtual int PrivateKeyDecrypt(const std::uint8_t* input, std::uint32_t inputLength,
                                  std::uint8_t* output, std::uint32_t* outputLength);
    virtual int SymEncrypt(const std::uint8_t* key, const std::uint8_t* input, std::uint8_t* output,
                           std::uint32_t length);
    virtual int SymDecrypt(const std::uint8_t* key, const std::uint8_t* input, std::uint8_t* output,
                           std::uint32_t length);

    const CosDescriptor& Descriptor() const { return *descriptor_; }
    // The settings the card was opened with.
    const CardSettings& Settings() const { return settings_; }

  protected:
    CosCard(const CosDescriptor& descriptor, CardTransport& transport, std::int32_t handle,
            const std::uint8_t* atr, unsigned atrLength, const CardSettings& settings);

    std::uint16_t FileId(std::size_t slot) const;

    // The steps every PIN change shares: the built-in PIN, the 16 bytes of old
    // and new PIN handed to send, and the mapping of its result. The card's
    // status words go through the PIN-change table; an error code is a
    // refusal (51100) after a plain exchange, and passed on unchanged where
    // the exchange has failure codes of its own (secure messaging).
    enum class ExchangeErrors { kRefusal, kPassedOn };
    using PinChangeSender = std::function<int(const std::uint8_t* data, std::uint32_t length)>;
    int ChangePinWith(const std::uint8_t* oldPin, const std::uint8_t* newPin,
                      const PinChangeSender& send, ExchangeErrors errors);

    // The first 8 bytes of the card identifier (asked with a capacity of 10).
    int CardKeySeed(std::uint8_t* seed);

    // Sends an RSA value in the card's byte order and returns the answer in
    // big-endian order: SendReversed for little-endian cards, SendApdu
    // otherwise. 0 on success, else the failure (status word or error code).
    int ExchangeRsaValue(const char* commandTemplate, const std::uint8_t* data,
                         std::uint32_t dataLength, std::uint8_t* answer,
                         std::uint8_t* answerLength);
    // The data reversed into the command, the answer reversed back. 0;
    // 51050 for null arguments, dataLength 0 or a capacity of 0 or above 250;
    // 51350 when a reversal fails; 51360 when the card refuses; 51510 when the
    // answer is longer than *responseLength.
    int SendReversed(const char* commandTemplate, std::uint8_t* response,
                     std::uint8_t* responseLength, const std::uint8_t* data,
                     std::uint32_t dataLength);

  private:
    const CosDescriptor* descriptor_;
    CardSettings settings_;
    int builtInPinStatus_ = 0;       // 50110 when the setting was unusable
    CommandText builtInPinCommand_;  // VERIFY with the PIN as hex text
};

}  // namespace vk
