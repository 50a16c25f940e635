// SPDX-License-Identifier: Apache-2.0
// Calls into the bound card client shared by the exports: the no-card
// answer, PEM coding, the certificate ID and signing with the stored PIN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ExportGuard.h"

namespace mirex {

// Work buffers of the module: decoded PEM data, public keys and signatures.
constexpr int kWorkSize = 512;
// Certificates.
constexpr int kCertificateSize = 4096;

// What an export answers when a fault escapes its body (a failed allocation
// included): the table has no code of its own for it, and the card client's
// general failure fits best.
inline constexpr int kUnexpectedFault = 100;

// The guard every export runs its body under.
template <typename Body>
int Guarded(Body&& body) noexcept {
    return platform::RunGuarded({kUnexpectedFault, kUnexpectedFault}, std::forward<Body>(body));
}

// True when a card is open; otherwise writes "未打开卡".
bool CardOpenOrSay();

// PEM text of the bytes; false when the card client cannot encode them.
bool EncodePem(const std::uint8_t* bytes, std::size_t count, std::string* text);
// The bytes of the PEM text, at most capacity of them; false when the card
// client cannot decode it.
bool DecodePem(const char* text, int capacity, std::vector<std::uint8_t>* bytes);

// The card's certificate ID into idText: 0, 10 (no card, "未打开卡"), 110,
// 120.
int FillCertificateId(char* idText, unsigned size);

// True when the stored PIN has the length signing needs; otherwise writes
// "密码长度不对".
bool StoredPinSignsOrSay();

// Signs the data with the stored PIN, whatever its length (the card refuses
// what it cannot use), and gives the signature's PEM text: 0, 140, 150. The
// capacity check and the success message are the caller's.
int SignWithStoredPin(const std::uint8_t* data, std::size_t length, std::string* pem);

// Copies the text with its terminator when it fits in size.
bool CopyIfFits(const std::string& text, char* out, unsigned size);

}  // namespace mirex
