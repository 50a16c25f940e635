// SPDX-License-Identifier: Apache-2.0
// The commands of the veska tool. Each prints its results through the
// printer and returns what failed, if anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Library.h"
#include "Output.h"

namespace veska_cli {

// Options every card command shares.
struct CardOptions {
    std::optional<ReaderName> reader;  // none: the library's probe
    int pinFd = -1;                    // below 0: the terminal
    int waitSeconds = 0;               // how long to wait for a card when none is there
};

// What cert export writes: which certificate, in which form, where; DER
// goes to a terminal only when asked for.
struct ExportChoice {
    bool encryption = false;
    bool pem = false;
    bool binaryToTerminal = false;
    std::string out;
};

Outcome ListReaders(const Printer& printer);
// The library's name of the reader given by its PC/SC name or by the start
// of its card's ATR (hex; blanks, colons and case do not matter). A usage
// failure for a text that is neither and for an ATR start that fits several
// cards; a card failure when the named reader or the ATR start has no card.
Outcome ResolveReader(const std::string& text, ReaderName* name);
Outcome WatchReaders(const Printer& printer);

Outcome ShowCard(const CardOptions& options, const Printer& printer);
Outcome VerifyPin(const CardOptions& options, const Printer& printer);
Outcome ChangePin(const CardOptions& options, const Printer& printer);
Outcome Sign(const CardOptions& options, const std::string& file,
             const std::optional<std::string>& separator, const Printer& printer);
Outcome ExportCertificate(const CardOptions& options, const ExportChoice& choice,
                          const Printer& printer);
Outcome Seal(const CardOptions& options, const std::string& cert, const std::string& in,
             const std::string& out, const Printer& printer);
Outcome OpenEnvelope(const CardOptions& options, const std::string& in, const std::string& out,
                     const Printer& printer);

// What veska verify checks: the signature of the file by the certificate's
// key, and the certificate against a root (root: --root; without it the
// configured root, if there is one) at a moment (none: now).
struct SignatureCheck {
    std::string cert, file, signature;
    std::optional<std::string> root, at;
};
Outcome VerifySignature(const SignatureCheck& check, const Printer& printer);
Outcome VerifyCertificate(const std::string& root, const std::string& cert,
                          const std::optional<std::string>& at, const Printer& printer);
Outcome CertificateItems(const std::string& cert, const Printer& printer);

// Pieces the commands share.
// The PC/SC reader whose card the library holds open, with the card's ATR.
struct HeldCard {
    std::string reader;
    std::string atr;
};
std::optional<HeldCard> FindHeldCard();
// The open card's certificate ID as the field certificate_id.
Outcome AddCertificateId(Record* record);
// The open card's signing (or encryption) certificate, DER.
Outcome ReadCardCertificate(bool encryption, Bytes* cert);

Outcome Doctor(const Printer& printer);

Outcome ExplainCode(const std::string& code, const Printer& printer);

}  // namespace veska_cli
