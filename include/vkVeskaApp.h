// SPDX-License-Identifier: Apache-2.0
/* Card access library: the exported interface.
 *
 * Every function returns 0 on success or an error code (vkGetErrMsg turns a
 * code into a GBK text). Output buffers come with an in/out length: capacity
 * on entry, bytes written on success. Text crossing this interface is GBK.
 *
 * Threads: the library is made for one thread at a time and takes no locks.
 * Its state belongs to the whole process: the current card (one for the
 * process, whichever thread opened it; every card function works on it), the
 * cached certificate of that card, the open reader connections and the
 * message buffer of vkGetErrMsg. A program that calls the library from several
 * threads serialises every call, the functions that need no card included,
 * and reads the text vkGetErrMsg returns before the next call replaces it.
 */
#ifndef VKVESKAAPP_H
#define VKVESKAAPP_H

#if defined(_WIN32) && !defined(_WIN64)
#define VK_API __stdcall
#else
#define VK_API
#endif

/* Reader types (readerType of vkOpenCpuCard, vkGetCardState and
 * vkGetReaderState). The driver libraries named are the ones the type loads. */
#define VK_READER_SERIAL 100       /* serial port, "cpucard.dll" (tries 150 first) */
#define VK_READER_SERIAL_VESKA 150 /* serial port, "VeskaReader.dll" */
#define VK_READER_PCSC 200         /* PC/SC reader holding a card */
#define VK_READER_USB 300          /* USB reader, "usbcrw.dll" */
#define VK_READER_HBX 400          /* "HBX" readers of "VeskaReader.dll" */
#define VK_READER_WQL 420          /* "WQL" readers of "VeskaReader.dll" */
#define VK_READER_RB20 450         /* "RB20" readers of "VeskaReader.dll" */
#define VK_READER_KM410 500        /* "KM410" readers of "VeskaReader.dll" */
#define VK_READER_KM410W 550       /* "KM410W" readers of "VeskaReader.dll" */
#define VK_READER_NETKEY 800       /* "NETKEY" readers of "VeskaReader.dll" */
#define VK_READER_VIRTCARD 850     /* "VIRTCARD" readers of "VeskaReader.dll" */
#define VK_READER_TOKEN 900        /* the token without the mark (PC/SC) */
#define VK_READER_TOKEN_MARKED 950 /* the token with the mark (PC/SC) */

/* Card states of vkGetCardState. */
#define VK_CARD_STATE_USABLE 100  /* a usable card */
#define VK_CARD_STATE_NO_CARD 200 /* no card or no reader */
#define VK_CARD_STATE_FAILED 300  /* the open failed otherwise */

/* Reader states of vkGetReaderState. */
#define VK_READER_STATE_PRESENT 100
#define VK_READER_STATE_ABSENT 200
#define VK_READER_STATE_UNKNOWN 500

/* Certificate items (itemId of vkGetInfoFromCert). */
#define VK_CERT_ITEM_NUMBER 1            /* certificate number */
#define VK_CERT_ITEM_VALID_FROM 21       /* start of validity */
#define VK_CERT_ITEM_VALID_TO 22         /* end of validity */
#define VK_CERT_ITEM_HOLDER_NAME 27      /* applicant name */
#define VK_CERT_ITEM_ENTERPRISE_NAME 52  /* enterprise name */
#define VK_CERT_ITEM_INSURANCE_NUMBER 53 /* social insurance number */
#define VK_CERT_ITEM_ID_TYPE 54          /* ID document type */
#define VK_CERT_ITEM_ACCEPTANCE_POINT 57 /* certificate acceptance point */
#define VK_CERT_ITEM_ID_NUMBER 69        /* ID document number */
#define VK_CERT_ITEM_CARD_NUMBER 70      /* IC card number */
#define VK_CERT_ITEM_ENTERPRISE_CODE 71  /* enterprise code */
#define VK_CERT_ITEM_ENTERPRISE_TYPE 72  /* enterprise category code */
#define VK_CERT_ITEM_HOLDER_EXTRA 74     /* further holder field */

#ifdef __cplusplus
extern "C" {
#endif

/* Opening, closing and state of cards */
int VK_API vkOpenCpuCard(int readerType, int readerIndex);
int VK_API vkOpenCpuCardEx(void);
int VK_API vkCloseCpuCard(void);
int VK_API vkResetCpuCard(void);
int VK_API vkGetCardState(int readerType, int readerIndex, int* cardState);
int VK_API vkGetReaderState(int readerType, int readerIndex, int* readerState);
int VK_API vkGetATRAndReaderType(int reserved, char* text, unsigned* textLen);

/* PIN and data of the current card */
int VK_API vkVerifyPassWD(const char* pin, int pinLen);
int VK_API vkChangePassWD(const char* oldPin, const char* newPin);
int VK_API vkGetRandNum(unsigned char* random, int randomLen);
int VK_API vkGetCardInfoFromCard(char* info, int* infoLen);
int VK_API vkGetCertIDFromCard(char* certId, int* certIdLen);
int VK_API vkGetUserCert(unsigned char* cert, unsigned* certLen);
int VK_API vkGetUserEnvCert(unsigned char* cert, int* certLen);
int VK_API vkSymEncrypt(const unsigned char* key, const unsigned char* in, unsigned char* out,
                        unsigned len);
int VK_API vkSymDecrypt(const unsigned char* key, const unsigned char* in, unsigned char* out,
                        unsigned len);

/* Signing with the card's key */
int VK_API vkSignData(const unsigned char* data, int dataLen, unsigned char* signature,
                      unsigned* signatureLen, const char* pin);
int VK_API vkSignDataNoHash(const unsigned char* digest, int digestLen, unsigned char* signature,
                            unsigned* signatureLen, const char* pin);
int VK_API vkSignMultiData(const unsigned char* data, int dataLen, char* out, unsigned* outLen,
                           const char* separator, int separatorLen, const char* pin, int reserved);
int VK_API vkSignMultiDataNoHash(const unsigned char* data, int dataLen, char* out,
                                 unsigned* outLen, const char* separator, int separatorLen,
                                 const char* pin, int reserved);

/* Verification and mutual authentication */
int VK_API vkVerifyData(const unsigned char* publicKey, int publicKeyLen, const unsigned char* data,
                        int dataLen, const unsigned char* signature, int signatureLen);
int VK_API vkVerifyDataNoHash(const unsigned char* publicKey, int publicKeyLen,
                              const unsigned char* digest, int digestLen,
                              const unsigned char* signature, int signatureLen);
int VK_API vkVerifyCert(const unsigned char* rootCert, int rootCertLen, const unsigned char* cert,
                        int certLen, const char* atTime);
int VK_API vkVerifyServer(const unsigned char* rootCert, int rootCertLen,
                          const unsigned char* serverCert, int serverCertLen, const char* atTime,
                          const unsigned char* data, int dataLen, const unsigned char* signature,
                          int signatureLen);
int VK_API vkVerifyClient(const unsigned char* data, int dataLen, unsigned char* random,
                          int* randomLen, unsigned char* signature, unsigned* signatureLen,
                          char* certId, int* certIdLen, const char* pin, int pinLen);

/* Digital envelopes */
int VK_API vkSealEnvelope(const unsigned char* publicKey, const unsigned char* data, int dataLen,
                          unsigned char* envelope, unsigned* envelopeLen);
int VK_API vkOpenEnvelope(const unsigned char* envelope, unsigned envelopeLen, char* data,
                          unsigned* dataLen);

/* PEM (plain base64) coding */
int VK_API vkEncodePEM(const unsigned char* data, int dataLen, char* pem, unsigned* pemLen);
int VK_API vkDecodePEM(const char* pem, int pemLen, unsigned char* data, unsigned* dataLen);

/* Certificate fields; a null cert or certLen 0 reads the current card's
 * certificate. A certificate whose DER element does not fit in its certLen
 * bytes is refused (51550) before anything reads it. */
int VK_API vkGetInfoFromCert(const unsigned char* cert, int certLen, int itemId, char* value,
                             unsigned* valueLen);
int VK_API vkGetCertIDFromCert(const unsigned char* cert, int certLen, char* value,
                               unsigned* valueLen);
int VK_API vkGetUserNameFromCert(const unsigned char* cert, int certLen, char* value,
                                 unsigned* valueLen);
int VK_API vkGetEntNameFromCert(const unsigned char* cert, int certLen, char* value,
                                unsigned* valueLen);
int VK_API vkGetInsuranceFromCert(const unsigned char* cert, int certLen, char* value,
                                  unsigned* valueLen);
int VK_API vkGetCertTypeFromCert(const unsigned char* cert, int certLen, char* value,
                                 unsigned* valueLen);
int VK_API vkGetCertDealerFromCert(const unsigned char* cert, int certLen, char* value,
                                   unsigned* valueLen);
int VK_API vkGetCertNoFromCert(const unsigned char* cert, int certLen, char* value,
                               unsigned* valueLen);
int VK_API vkGetCardIDFromCert(const unsigned char* cert, int certLen, char* value,
                               unsigned* valueLen);
int VK_API vkGetEntModeFromCert(const unsigned char* cert, int certLen, char* value,
                                unsigned* valueLen);
int VK_API vkGetEntTypeFromCert(const unsigned char* cert, int certLen, char* value,
                                unsigned* valueLen);
int VK_API vkGetUserInfoFromCert(const unsigned char* cert, int certLen, char* info,
                                 unsigned* infoLen, const char* separator, unsigned separatorLen);
/* The 128-byte modulus of the certificate's key. No length comes with the
 * certificate: cert must hold its whole DER element, as many bytes as its
 * header announces (a SEQUENCE of at most 8192 bytes). The header and every
 * length inside are checked against the element that holds them, and the
 * first that is malformed ends the call (51660) without reading past it; but
 * a buffer shorter than a well-formed header announces is read past. A caller
 * that knows the length checks that the element fits first (vkVerifyCert and
 * vkVerifyServer do so for the certificates they are given). */
int VK_API vkGetPubKeyFromCert(const unsigned char* cert, unsigned char* publicKey,
                               unsigned* publicKeyLen);

/* Messages */
const char* VK_API vkGetErrMsg(int errcode);

#ifdef __cplusplus
}
#endif

#endif /* VKVESKAAPP_H */
