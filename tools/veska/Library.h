// SPDX-License-Identifier: Apache-2.0
// The card access library as the tool sees it: texts turned from GBK into
// UTF-8, result codes turned into failures of the right kind, and the card
// opened for one command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Output.h"

namespace veska_cli {

using Bytes = std::vector<unsigned char>;

// GBK text from a library as UTF-8 (the bytes as they are when they are no GBK).
std::string FromGbk(std::string_view gbk);
// UTF-8 text as GBK for a library (the bytes as they are when GBK lacks a character).
std::string ToGbk(std::string_view utf8);

// The card access library's message of the code, in UTF-8.
std::string CardMessage(int code);
// True for the codes that speak of the holder's PIN.
bool IsPinCode(int code);
// A failure for a library code: PIN codes are PIN failures, a missing card
// client library a card failure, every other code is of the given kind.
Failure LibraryFailure(int code, Exit kind);
Failure ToolFailure(Exit kind, std::string message);

// A reader named by reader type and index, as "TYPE:INDEX".
struct ReaderName {
    int type = 0;
    int index = 0;
};
std::optional<ReaderName> ParseReaderName(const std::string& text);

// Opens the card by reader type and index, or by the library's probe list
// when none is given; the library's result code (the card stays open on 0).
int OpenLibraryCard(const std::optional<ReaderName>& reader);

// The card opened for one command (by reader type and index, or by the
// library's probe when none is given), closed when the session ends.
class CardSession {
  public:
    CardSession() = default;
    ~CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    Outcome Open(const std::optional<ReaderName>& reader);

  private:
    bool open_ = false;
};

// The RSA modulus of the DER certificate; a verification failure when the
// library cannot read one, an I/O failure when the certificate does not hold
// the whole DER element its header announces (the library call takes no
// length and would read on).
Outcome PublicKeyOf(const Bytes& cert, Bytes* key);

// The holder items of the DER certificate, or of the current card's signing
// certificate when cert is empty; items the certificate lacks are left out.
Outcome AddCertificateItems(const Bytes& cert, Record* record);

// Base64 through the library's PEM coding (plain base64, no line breaks).
std::string Base64(const Bytes& bytes);
// False when the text is no base64.
bool FromBase64(std::string_view text, Bytes* bytes);

}  // namespace veska_cli
