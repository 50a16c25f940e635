// SPDX-License-Identifier: Apache-2.0
/* Secure module: the holder's card through the card client library (one of
 * its four builds, chosen when the card is opened), segment signing, the
 * holder's certificate fields and the three-step identity authentication
 * with a server.
 *
 * Every export returns 0 on success or one of the module's result codes
 * (10 to 270); GetErrMsg returns the GBK text of the latest outcome that
 * wrote one. Texts are NUL-terminated GBK; byte strings (signatures, random
 * numbers, certificates) cross as PEM text (plain base64). "size" is the
 * capacity of a caller's buffer; "len" holds the capacity on entry and the
 * bytes written on return.
 *
 * No card open: InitCpuCard/CloseCpuCard aside, every export that needs the
 * card client answers 10 (the identification steps 230) with "未打开卡".
 *
 * Threads: the module takes no locks. Its state (the open card, the bound
 * card client build, the stored PIN, the last message) belongs to the whole
 * process, so a caller serialises every call of every export: one call at a
 * time, whichever thread makes it, with GetErrMsg read before any other call
 * can write a new message. CloseCpuCard unloads the bound build: no other
 * call of the module may be running while it runs.
 */
#ifndef MIREX_SECURE_H
#define MIREX_SECURE_H

#if defined(_WIN32) && !defined(_WIN64)
#define MIREX_API __stdcall
#else
#define MIREX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the card: port 1, else port 2. 0 also when a card is already open;
 * 30 no usable card client build; 50, 60, 70, 80, 100 the card did not open
 * (the message names the port). */
int MIREX_API InitCpuCard(void);
/* Wipes the stored PIN, closes the card and unloads the card client build:
 * the card client's close result, 0 when no card was open. */
int MIREX_API CloseCpuCard(void);
/* Verifies the holder's PIN and keeps it for signing. 0, 190 locked, 200
 * wrong. */
int MIREX_API VerifyPwd(const char* pin);
/* pin1 the PIN in force, pin2 its replacement. 0, 260. The stored PIN stays
 * until the next VerifyPwd. */
int MIREX_API ChangePwd(const char* pin1, const char* pin2);
/* The certificate ID, read from the card at every call. 0, 10, 110, 120
 * (the card could not be read). */
int MIREX_API GetUserCertID(char* idText, unsigned size);
/* Ten fields of the DER certificate joined by "||". 0, 10, 110, 220. */
int MIREX_API GetCardUserInfo(const unsigned char* cert, int certLen, char* text, unsigned size);
/* The card's signing certificate (DER). 0, 10, 110, 210. */
int MIREX_API GetUserSignCert(unsigned char* cert, unsigned* certLen);
/* The 128-byte RSA modulus of the DER certificate. cert has no length: the
 * buffer must hold the whole DER element that the certificate's header
 * announces (at most 4096 bytes). The lengths inside are checked against that
 * element before the card client takes the key; a certificate whose header
 * or any length on the way to the key is malformed answers 170 without
 * reading past it. A certificate cut short with its header unchanged is past
 * what any check can see: such a buffer breaks the rule above. 0, 10, 170. */
int MIREX_API GetCertPubKey(const unsigned char* cert, unsigned char* key, unsigned* keyLen);
/* Signs the text, or each of its segments separated by "||", with the stored
 * PIN (exactly 8 characters); PEM signatures joined by "||", then the
 * certificate ID. 0, 10, 110, 120, 140, 150. */
int MIREX_API SignData(const char* text, char* sigText, unsigned sigSize, char* idText,
                       unsigned idSize);
/* Checks the PEM signature of the text against the PEM certificate, or the
 * server certificate file when certText is empty; extra names the moment of
 * the certificate check (null or empty: now). 0, 10, 130, 160, 170, 180,
 * 250, 270. */
int MIREX_API VerifyData(const char* text, const char* sigText, const char* certText,
                         const char* extra);
/* Step 1: signs the server's data, draws a random number for the server to
 * sign, reads the certificate ID. 0, 110, 120, 140, 150, 160, 230, 240. */
int MIREX_API IdentifyFirstStep(const char* serverData, char* sigText, unsigned sigSize,
                                char* randomText, unsigned randomSize, char* idText,
                                unsigned idSize);
/* Step 3: checks the server certificate file (certFile in the system
 * directory, "server1s.cer" when null or empty) and the server's signature
 * over step 1's random number. certFile is a bare file name: one that is
 * absolute or holds "..", a slash or a backslash does not open (130,
 * "打开服务器证书失败").
 * 0, 130, 160, 170, 180, 230, 250. */
int MIREX_API IdentifyThirdStep(const char* randomText, const char* serverSig,
                                const char* certFile);
/* Does nothing; 0. */
int MIREX_API DataArrange(int a, int b, int c, int d);
/* The last message (room for 512 bytes). 0, 10. */
int MIREX_API GetErrMsg(char* text);

#ifdef __cplusplus
}
#endif

#endif /* MIREX_SECURE_H */
