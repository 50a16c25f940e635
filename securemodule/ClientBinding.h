// SPDX-License-Identifier: Apache-2.0
// The card client binding: which of the four card client builds serves the
// card, its entry points, the card's client handle, and the opening and
// closing of the card on a port.
#pragma once

#include "cpucard_client.h"

namespace mirex {

// The entry points of the bound build; all null while no card is open.
struct ClientTable {
    decltype(&CpuCard_InitEnv) initEnv = nullptr;
    decltype(&CpuCard_ClearEnv) clearEnv = nullptr;
    decltype(&CpuCard_GetRanum) getRanum = nullptr;
    decltype(&CpuCard_Double_VerifyPin) verifyPin = nullptr;
    decltype(&CpuCard_Double_SignProc) signProc = nullptr;
    decltype(&CpuCard_GetCardInfo) getCardInfo = nullptr;
    decltype(&CpuCard_GetSignCert) getSignCert = nullptr;
    decltype(&CpuCard_Double_VerifyProc) verifyProc = nullptr;
    decltype(&GetCertInfo) getCertInfo = nullptr;
    decltype(&GetUsrPubKey) getUsrPubKey = nullptr;
    decltype(&EncodePEMBlock) encodePem = nullptr;
    decltype(&DecodePEMBlock) decodePem = nullptr;
    decltype(&CpuCard_Sign_NoHash) signNoHash = nullptr;
    decltype(&CpuCard_Verify_NoHash) verifyNoHash = nullptr;
    decltype(&CpuCard_Double_ChangeUsePin) changePin = nullptr;
    decltype(&GetCertVerified) getCertVerified = nullptr;
    decltype(&CpuCard_rsaPubkeyEncrypt) publicKeyEncrypt = nullptr;
    decltype(&CpuCard_rsaPrikeyDecrypt) privateKeyDecrypt = nullptr;
};

// Opens the card on the port: identification, choice of the build, binding
// of all eighteen entry points, CpuCard_InitEnv. 0 when a card is open
// afterwards (also when one was open before); otherwise a result of the
// module, and nothing stays loaded.
int OpenCard(int port);
// Closes the open card and unloads its build: the card client's close
// result, 0 when nothing was open. Afterwards no card is open, whatever the
// card client answered.
int CloseCard();

bool CardIsOpen();
// Only while CardIsOpen().
const ClientTable& Client();
int ClientHandle();

}  // namespace mirex
