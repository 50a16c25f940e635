// SPDX-License-Identifier: Apache-2.0
/* Provider library: a text-oriented interface over the card access library.
 *
 * Every function returns 0 on success or an error code: the provider's own
 * (54010 to 54130), the card access library's, or -1 / -2 from the signature
 * text encoder. On failure the text for the code is written into errText
 * (GBK, zero-terminated); on success errText is left as it was. errText has
 * no size: give it at least TKV_ERR_TEXT_MAX bytes. A null errText is
 * allowed and receives nothing.
 *
 * Length parameters marked in/out hold the capacity of their buffer on entry
 * and the number of bytes written on success. Texts are GBK.
 *
 * Threads: the library takes no locks. It keeps one current card and one
 * stored PIN for the whole process (as does the card access library below
 * it), so a caller must serialise EVERY call of these functions, and of the
 * TKVC adapter's, across all its threads: one call at a time, the next only
 * after the previous one has returned. TKVCloseCard closes the card for every
 * thread.
 *
 * Certificate files (tkvconfig.ini, [certs]): an absolute name is used as
 * given; a relative name is looked up beside this library, then beside the
 * calling program, then in the system directory, never in the working
 * directory. A file is read whole and once per call, at most 2000 bytes: a
 * longer one gives 54050, one that does not hold a whole certificate 51050.
 */
#ifndef TKV_H
#define TKV_H

#if defined(_WIN32)
#define TKV_API __cdecl
#else
#define TKV_API
#endif

/* The longest error text the provider writes, terminator included: the card
 * access library's longest message (34 bytes), ", errcode = " and a code of
 * up to 11 characters. The provider's own texts are at most 15 bytes. */
#define TKV_ERR_TEXT_MAX 58

#ifdef __cplusplus
extern "C" {
#endif

int TKV_API TKVInitCard(char* errText);
int TKV_API TKVCloseCard(char* errText);
int TKV_API TKVVerifyPassword(const char* pin, char* errText);
int TKV_API TKVChangePwd(const char* oldPin, const char* newPin, char* errText);
/* The signature as text (172 symbols, not zero-terminated). */
int TKV_API TKVSignData(const char* data, char* signatureText, unsigned* signatureTextLength,
                        char* errText);
int TKV_API TKVVerifySignData(const char* data, const char* signaturePem, char* errText);
/* clientRandomPem must hold at least 21 bytes. */
int TKV_API TKVCLientSignData(const char* serverRandomPem, char* signatureText,
                              unsigned* signatureTextLength, char* clientRandomPem, char* errText);
/* serverCertFile may be null or empty: the configured server certificate. */
int TKV_API TKVClientVerify(const char* signedDataPem, const char* serverSignaturePem,
                            const char* serverCertFile, char* errText);
int TKV_API TKVSealEnvelope(const char* data, char* envelopePem, unsigned* envelopePemLength,
                            char* errText);
int TKV_API TKVOpenEnvelope(const char* envelopePem, char* plainData, unsigned* plainDataLength,
                            char* errText);
/* index 1 to 13 selects a holder or enterprise field. */
int TKV_API TKVGetUnitInfo(char* value, int valueSize, unsigned index, char* errText);
/* icCode must hold at least 13 bytes. */
int TKV_API TKVGetICCode(char* icCode, char* errText);
int TKV_API TKVGetKeyStateEX(int* keyState, char* errText);

#ifdef __cplusplus
}
#endif

#endif /* TKV_H */
