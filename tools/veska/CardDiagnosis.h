// SPDX-License-Identifier: Apache-2.0
// What lies behind a failure to open the card: the library's codes do not
// tell a stopped service from empty readers or a card another program holds,
// so the tool asks PC/SC itself.
#pragma once

#include <optional>

#include "Library.h"
#include "Output.h"

namespace veska_cli {

// The failure with its English line and remedy made precise when PC/SC
// shows the cause; the library's code and text stay.
// What to do when the smart-card service is not reachable, and when no
// reader holds a card.
extern const char kStartServiceRemedy[];
extern const char kInsertCardRemedy[];

Failure DiagnoseCardFailure(Failure failure, const std::optional<ReaderName>& reader);

// Notes which PC/SC readers hold a card once the library has opened one.
void NoteCardsAtOpen();
// A library failure after the card was opened is a card failure when a
// reader that held a card then holds none now: the library's code for it
// (often "card invalid" or a PIN failure) would send a person after the
// wrong cause.
Failure ExplainCardTakenOut(Failure failure);

}  // namespace veska_cli
