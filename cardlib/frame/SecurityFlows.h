// SPDX-License-Identifier: Apache-2.0
// The security exports' flows over the current card, the certificate cache
// and the card client library. The exports check their arguments first and
// hand each flow the objects it works with.
#pragma once

#include <cstdint>

namespace vk {

class ApiContext;
class ClientLibrary;
class CosCard;

// One certificate item of the given certificate, or of the current card's
// signing certificate when cert is null or certLen is 0.
int CertificateItemText(ApiContext& api, ClientLibrary& client, const std::uint8_t* cert,
                        int certLen, int itemId, char* value, unsigned* valueLen);
// Items 1, 27, 54, 69, 53, 70, 52, 72, 71, 57, 74, 21, 22 joined by the separator.
int UserInfoText(ApiContext& api, ClientLibrary& client, const std::uint8_t* cert, int certLen,
                 char* info, unsigned* infoLen, const char* separator, unsigned separatorLen);

int VerifyCertificate(ClientLibrary& client, const std::uint8_t* rootCert, int rootCertLen,
                      const std::uint8_t* cert, int certLen, const char* atTime);
int VerifyServer(ClientLibrary& client, const std::uint8_t* rootCert, int rootCertLen,
                 const std::uint8_t* serverCert, int serverCertLen, const char* atTime,
                 const std::uint8_t* data, int dataLen, const std::uint8_t* signature,
                 int signatureLen);

// Sealing takes the session key from the card's random numbers; opening lets
// the card decipher the key block.
int SealEnvelopeWithCard(ClientLibrary& client, CosCard& card, const std::uint8_t* publicKey,
                         const std::uint8_t* data, int dataLen, std::uint8_t* envelope,
                         unsigned* envelopeLen);
int OpenEnvelopeWithCard(ClientLibrary& client, CosCard& card, const std::uint8_t* envelope,
                         unsigned envelopeLen, char* data, unsigned* dataLen);

}  // namespace vk
