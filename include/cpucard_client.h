// SPDX-License-Identifier: Apache-2.0
/* Card client library: software crypto (certificate items, public keys, the
 * RSA public operation, PEM coding, the CDEA cipher) and card functions.
 *
 * One source, four builds: cpucard_client and cpucard_clientpcsc (entry
 * points as named here) and cpucard_client1 and cpucard_client1pcsc (every
 * entry point with the suffix 1, plus CpuCard_IdentifyCard1). The "pcsc"
 * builds reach cards through PC/SC, the others through the reader drivers.
 *
 * "len" arguments hold the capacity on entry and the bytes written on
 * return. Results are 0 on success unless stated otherwise.
 *
 * Threads: the library is made for one thread at a time. The open cards (the
 * table behind the handles) and the readers are the whole process's, shared
 * without synchronisation, and a handle may be used from any thread. A program
 * that calls the library from several threads serialises every call itself,
 * the software functions included.
 */
#ifndef CPUCARD_CLIENT_H
#define CPUCARD_CLIENT_H

#if defined(_WIN32) && !defined(_WIN64)
#define CPUCARD_API __stdcall
#else
#define CPUCARD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Certificate items of GetCertInfo (the same numbers as vkGetInfoFromCert's). */
#define CPUCARD_ITEM_NUMBER 1            /* certificate number */
#define CPUCARD_ITEM_VALID_FROM 21       /* start of validity */
#define CPUCARD_ITEM_VALID_TO 22         /* end of validity */
#define CPUCARD_ITEM_HOLDER_NAME 27      /* applicant name */
#define CPUCARD_ITEM_ENTERPRISE_NAME 52  /* enterprise name */
#define CPUCARD_ITEM_INSURANCE_NUMBER 53 /* social insurance number */
#define CPUCARD_ITEM_ID_TYPE 54          /* ID document type */
#define CPUCARD_ITEM_ACCEPTANCE_POINT 57 /* certificate acceptance point */
#define CPUCARD_ITEM_ID_NUMBER 69        /* ID document number */
#define CPUCARD_ITEM_CARD_NUMBER 70      /* IC card number */
#define CPUCARD_ITEM_ENTERPRISE_CODE 71  /* enterprise code */
#define CPUCARD_ITEM_ENTERPRISE_TYPE 72  /* enterprise category code */
#define CPUCARD_ITEM_HOLDER_EXTRA 74     /* further holder field */

/* Certificate statuses of GetCertVerified. */
#define CPUCARD_CERT_VALID 0
#define CPUCARD_CERT_INVALID (-1)  /* not issued by the configured root */
#define CPUCARD_CERT_TAMPERED (-2) /* signature does not match the content */
#define CPUCARD_CERT_NOT_YET (-3)  /* not yet valid */
#define CPUCARD_CERT_EXPIRED (-4)  /* expired */
#define CPUCARD_CERT_ABNORMAL (-5) /* unreadable or otherwise unusable */

/* Results of CpuCard_InitEnv that name a cause. */
#define CPUCARD_OPEN_NO_CARD 1
#define CPUCARD_OPEN_PORT_FAILED 2
#define CPUCARD_OPEN_PORT_INVALID 3
#define CPUCARD_OPEN_LIBRARY 4
#define CPUCARD_OPEN_RESET 5

/* Result of CpuCard_Double_VerifyPin for a blocked PIN. */
#define CPUCARD_PIN_LOCKED 9

/* Results of CpuCard_IdentifyCard1 (any other result is an open code). */
#define CPUCARD_IDENTIFY_BASE 100   /* the base build serves the card */
#define CPUCARD_IDENTIFY_BUILD1 200 /* a 300-family card: the build 1 serves it */

/* The only algorithm numbers of the signing and verifying functions. */
#define CPUCARD_ALG_SHA1_RSA_SIGN 83   /* CpuCard_Double_SignProc */
#define CPUCARD_ALG_SHA1_RSA_VERIFY 99 /* CpuCard_Double_VerifyProc */
/* The only PIN kind of CpuCard_Double_VerifyPin: the holder's PIN. */
#define CPUCARD_PIN_USER 1

/* Failures of the library's own checks. The card functions return the card
 * layer's code (51000 and above, 50xxx for the reader) when the card or the
 * reader fails. */
#define CPUCARD_E_ARGUMENT 1001    /* null pointer, length or number out of range */
#define CPUCARD_E_BUFFER 1002      /* the output buffer is too small */
#define CPUCARD_E_CERTIFICATE 1003 /* the certificate is not readable DER */
#define CPUCARD_E_NO_ITEM 1004     /* the certificate does not carry the item */
#define CPUCARD_E_TEXT 1005        /* a value that has no GBK form */
#define CPUCARD_E_KEY 1006         /* no usable RSA key (not RSA, too long, e != 65537) */
#define CPUCARD_E_SIGNATURE 1007   /* the signature does not verify */
#define CPUCARD_E_HANDLE 1008      /* no open card under the handle */
#define CPUCARD_E_CRYPTO 1009      /* the crypto library failed */
#define CPUCARD_E_PEM 1010         /* the text is not base64 */

/* Card functions. A handle names a card opened by CpuCard_InitEnv; a
 * handle that names none gives CPUCARD_E_HANDLE. Failures of the card or the
 * reader come back as the card access library's codes (50xxx, 51xxx). */

/* Opens the card on the port (1 to 4) and presents the built-in PIN. 0 with
 * the card's handle, else an open code (CPUCARD_OPEN_...) and *handle = -1.
 * Direct builds: port n is the reader driver's "COMn"; PC/SC builds: the
 * n-th PC/SC reader that holds a card. */
int CPUCARD_API CpuCard_InitEnv(int port, int* handle);
/* Closes the card; *handle becomes -1. */
int CPUCARD_API CpuCard_ClearEnv(int* handle);
/* *len (1 to 4096) random bytes from the card; *len stays. */
int CPUCARD_API CpuCard_GetRanum(int handle, unsigned char* bytes, int* len);
/* pinKind CPUCARD_PIN_USER. 0; CPUCARD_PIN_LOCKED when the PIN is blocked;
 * 51030 + the tries left for a wrong PIN. */
int CPUCARD_API CpuCard_Double_VerifyPin(int handle, int pinKind, const char* pin, int pinLength);
/* oldPin is the PIN in force, newPin replaces it; both exactly 8 characters. */
int CPUCARD_API CpuCard_Double_ChangeUsePin(int handle, const char* oldPin, const char* newPin);
/* algorithm CPUCARD_ALG_SHA1_RSA_SIGN: SHA-1 of the data (length 0 allowed),
 * signed by the card (PKCS#1 v1.5) after the 8-character PIN; 128 bytes. */
int CPUCARD_API CpuCard_Double_SignProc(int handle, int algorithm, const unsigned char* data,
                                        int length, unsigned char* signature, int* len,
                                        const char* pin);
/* algorithm CPUCARD_ALG_SHA1_RSA_VERIFY: checks in software a 128-byte
 * signature of the data under the 128-byte modulus key (exponent 65537); 0 or
 * CPUCARD_E_SIGNATURE. The handle is not used. */
int CPUCARD_API CpuCard_Double_VerifyProc(int handle, int algorithm, const unsigned char* key,
                                          int keyLength, const unsigned char* data, int dataLength,
                                          const unsigned char* signature, int signatureLength);
/* The certificate ID of the card's certificate-ID record as text. */
int CPUCARD_API CpuCard_GetCardInfo(int handle, char* text, int* len);
/* The card's signing certificate (DER). */
int CPUCARD_API CpuCard_GetSignCert(int handle, unsigned char* bytes, int* len);
/* CpuCard_Double_SignProc for a 20-byte SHA-1 digest. */
int CPUCARD_API CpuCard_Sign_NoHash(int handle, const unsigned char* digest, int digestLength,
                                    unsigned char* signature, int* len, const char* pin);
/* CpuCard_Double_VerifyProc for a 20-byte SHA-1 digest. */
int CPUCARD_API CpuCard_Verify_NoHash(int handle, const unsigned char* key, int keyLength,
                                      const unsigned char* digest, int digestLength,
                                      const unsigned char* signature, int signatureLength);
/* 1 to 117 bytes in a PKCS#1 v1.5 block of type 2 under the 128-byte modulus
 * key, in software: 128 bytes. The handle is not used. */
int CPUCARD_API CpuCard_rsaPubkeyEncrypt(int handle, const unsigned char* key, int keyLength,
                                         const unsigned char* data, int dataLength,
                                         unsigned char* out, int* len);
/* A 128-byte block deciphered with the card's private key, padding removed. */
int CPUCARD_API CpuCard_rsaPrikeyDecrypt(int handle, const unsigned char* data, int dataLength,
                                         unsigned char* out, int* len);
/* The certificate (length bytes of DER) against the root configured for the
 * library ($VESKA_CLIENT_ROOT, else root.der in the system directory; either
 * variable only when it is an absolute path): a CPUCARD_CERT_ status. text: null or empty for now,
 * or 14 digits YYYYMMDDHHMMSS (UTC) to check the validity at. The handle is not used. */
int CPUCARD_API GetCertVerified(int handle, int length, const unsigned char* cert,
                                const char* text);

/* Software functions. Texts out get a NUL behind them when *len leaves room
 * for it; the length written never counts it. */

/* The item (CPUCARD_ITEM_...) of a DER certificate of certLength bytes, in
 * GBK. CPUCARD_E_NO_ITEM when the certificate does not carry it;
 * CPUCARD_E_CERTIFICATE, before it is parsed, when its DER element does not
 * fit in certLength bytes. aux is not used. */
int CPUCARD_API GetCertInfo(int certLength, const unsigned char* cert, int itemId, int* aux,
                            int* len, char* value);
/* The 128-byte modulus of the certificate's RSA-1024 key (exponent 65537).
 * No length comes with the certificate: cert must hold its whole DER element,
 * as many bytes as its header announces (a SEQUENCE with a definite length in
 * at most two length bytes, at most 8192 bytes in all). A header of another
 * form is refused without reading behind it, and so is the first length inside
 * that reaches past the element holding it (CPUCARD_E_CERTIFICATE); a buffer
 * shorter than a well-formed header announces is read past. */
int CPUCARD_API GetUsrPubKey(const unsigned char* cert, unsigned char* key, int* len);
/* Plain base64 (standard alphabet, "=" padding, no line breaks). */
int CPUCARD_API EncodePEMBlock(const unsigned char* bytes, int length, char* text, int* len);
int CPUCARD_API DecodePEMBlock(const char* text, int length, unsigned char* bytes, int* len);
/* block (128 bytes) is replaced by block^exponent mod modulus (128 bytes);
 * returns the result length 128, or an error code (never 128):
 * CPUCARD_E_ARGUMENT for a block at or above the modulus (it is not reduced),
 * CPUCARD_E_KEY for a modulus of fewer than 1024 bits. */
int CPUCARD_API SoftWare_RSA_Publickey_Encrypt(unsigned char* block, const unsigned char* exponent,
                                               int exponentLength, const unsigned char* modulus,
                                               int modulusLength, int blockLength);
/* The CDEA cipher: AES-128-CBC, IV all zero, no padding. key: 16 bytes;
 * inputLength a multiple of 16; as many bytes out. *len is 0 after a failure.
 * output may be input itself. */
int CPUCARD_API SoftWare_CDEA_Encrypt(const unsigned char* key, const unsigned char* input,
                                      int inputLength, unsigned char* output, int* len);
int CPUCARD_API SoftWare_CDEA_Decrypt(const unsigned char* key, const unsigned char* input,
                                      int inputLength, unsigned char* output, int* len);

/* Builds 1 only: CPUCARD_IDENTIFY_BUILD1 for a 300-family card (card type
 * 300, 400 or 600) on the port, CPUCARD_IDENTIFY_BASE for any other card, an
 * open code when no card can be reached there. Leaves nothing open. */
int CPUCARD_API CpuCard_IdentifyCard1(int port);

#ifdef __cplusplus
}
#endif

#endif /* CPUCARD_CLIENT_H */
