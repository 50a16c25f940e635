// SPDX-License-Identifier: Apache-2.0
/* Adapter library for managed callers: the provider's thirteen exports with
 * the suffix Net, returning results as blocks the adapter allocates.
 *
 * Every function returns the provider's result unchanged. On success the
 * result pointers are written (errTextOut is not); on failure only
 * *errTextOut is written, with a 100-byte block holding the GBK error text
 * (all zero when the provider could not be built and wrote no text).
 * Every block is zero-filled over its whole size before the provider fills
 * it, so a text shorter than its block is zero-terminated.
 *
 * Blocks handed out are NEVER released: the adapter keeps no record of them
 * and exports no function to free them; each stays allocated for the life of
 * the process. One call keeps at most:
 *   - 100 bytes (the error block) when it fails;
 *   - TKVSignDataNet: 300 bytes; TKVCLientSignDataNet: 350 bytes;
 *   - TKVGetUnitInfoNet: 500 bytes; TKVGetICCodeNet: 14 bytes;
 *   - TKVSealEnvelopeNet / TKVOpenEnvelopeNet: the capacity the caller put
 *     into the length parameter;
 *   - nothing for a successful call without a result block.
 * A long-running caller accumulates these blocks. On Linux they come from the
 * C library's heap (calloc): a C caller that owns one may free() it.
 *
 * If a block cannot be allocated, the call returns 54010 without calling the
 * provider and writes no pointer. Blocks that are not handed out are wiped
 * before the adapter releases them.
 *
 * Threads: no locks here or in the provider, which keeps one current card and
 * one stored PIN for the process. A caller must serialise EVERY call of these
 * functions (and of TKV's) across all its threads, for instance one lock
 * object around all of them in a managed program (docs/provider.md).
 */
#ifndef TKVC_H
#define TKVC_H

#include "TKV.h"

#ifdef __cplusplus
extern "C" {
#endif

int TKV_API TKVInitCardNet(char** errTextOut);
int TKV_API TKVCloseCardNet(char** errTextOut);
int TKV_API TKVVerifyPasswordNet(const char* pin, char** errTextOut);
int TKV_API TKVChangePwdNet(const char* oldPin, const char* newPin, char** errTextOut);
int TKV_API TKVSignDataNet(const char* data, char** signatureTextOut,
                           unsigned* signatureTextLengthOut, char** errTextOut);
int TKV_API TKVVerifySignDataNet(const char* data, const char* signaturePem, char** errTextOut);
int TKV_API TKVCLientSignDataNet(const char* serverRandomPem, char** signatureTextOut,
                                 unsigned* signatureTextLengthOut, char** clientRandomPemOut,
                                 char** errTextOut);
int TKV_API TKVClientVerifyNet(const char* signedDataPem, const char* serverSignaturePem,
                               const char* serverCertFile, char** errTextOut);
int TKV_API TKVSealEnvelopeNet(const char* data, char** envelopePemOut, unsigned* envelopePemLength,
                               char** errTextOut);
int TKV_API TKVOpenEnvelopeNet(const char* envelopePem, char** plainDataOut,
                               unsigned* plainDataLength, char** errTextOut);
int TKV_API TKVGetUnitInfoNet(unsigned index, char** valueOut, char** errTextOut);
int TKV_API TKVGetICCodeNet(char** icCodeOut, char** errTextOut);
int TKV_API TKVGetKeyStateEXNet(int* keyState, char** errTextOut);

#ifdef __cplusplus
}
#endif

#endif /* TKVC_H */
