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
// The tries left that the code of a refused PIN tells (0 for a locked PIN),
// or nothing for other codes.
std::optional<int> RetriesLeftOf(int code);
// Where the card access library looks for the card client library, as a
// sentence that names the file and the folders.
std::string ClientLibrarySearch();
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

    // The settings file is checked first unless checkSettings is false
    // (veska doctor checks it on its own).
    Outcome Open(const std::optional<ReaderName>& reader, bool checkSettings = true);

  private:
    bool open_ = false;
};

// The RSA modulus of the DER certificate; a verification failure when the
// library cannot read one, an I/O failure when the certificate does not hold
// the whole DER element its header announces (the library call takes no
// length and would read on).
Outcome PublicKeyOf(const Bytes& cert, Bytes* key);

// One item of the DER certificate (of the current card's signing
// certificate when cert is empty), in UTF-8; the library's code when it
// gives none.
Outcome CertificateItem(const Bytes& cert, int item, std::string* value);

// A certificate time as the library gives it (12 digits of a UTCTime, 19YY
// for YY from 50 to 99, or 14 of a GeneralizedTime) as 14 digits
// YYYYMMDDHHMMSS; empty when it is neither.
std::string CertificateTimeDigits(std::string_view raw);
// 14 digits YYYYMMDDHHMMSS as ISO 8601 in UTC ("2045-12-31T23:59:59Z").
std::string IsoTime(std::string_view digits);

// The holder items of the DER certificate, or of the current card's signing
// certificate when cert is empty; items the certificate lacks are left out.
Outcome AddCertificateItems(const Bytes& cert, Record* record);

// Base64 through the library's PEM coding (plain base64, no line breaks).
std::string Base64(const Bytes& bytes);
// False when the text is no base64.
bool FromBase64(std::string_view text, Bytes* bytes);

}  // namespace veska_cli
