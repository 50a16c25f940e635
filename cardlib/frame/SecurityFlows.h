// The security exports' flows over the current card, the certificate cache
// and the card client library. The exports check their arguments first.
#pragma once

#include <cstdint>

namespace vk {

// One certificate item of the given certificate, or of the current card's
// signing certificate when cert is null or certLen is 0.
int CertificateItemText(const std::uint8_t* cert, int certLen, int itemId, char* value,
                        unsigned* valueLen);
// Items 1, 27, 54, 69, 53, 70, 52, 72, 71, 57, 74, 21, 22 joined by the separator.
int UserInfoText(const std::uint8_t* cert, int certLen, char* info, unsigned* infoLen,
                 const char* separator, unsigned separatorLen);

int VerifyCertificate(const std::uint8_t* rootCert, int rootCertLen, const std::uint8_t* cert,
                      int certLen, const char* atTime);
int VerifyServer(const std::uint8_t* rootCert, int rootCertLen, const std::uint8_t* serverCert,
                 int serverCertLen, const char* atTime, const std::uint8_t* data, int dataLen,
                 const std::uint8_t* signature, int signatureLen);

int SealEnvelopeWithCurrentCard(const std::uint8_t* publicKey, const std::uint8_t* data,
                                int dataLen, std::uint8_t* envelope, unsigned* envelopeLen);
int OpenEnvelopeWithCurrentCard(const std::uint8_t* envelope, unsigned envelopeLen, char* data,
                                unsigned* dataLen);

}  // namespace vk
