// SPDX-License-Identifier: Apache-2.0
/* The functions a simulated reader driver library exports, as the card access
 * library calls them, plus the test hook SimDriver_Control. Usable from C. */
#ifndef VESKA_SIMDRIVER_API_H
#define VESKA_SIMDRIVER_API_H

#include "platform/CallingConvention.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status words and results of the driver functions. */
#define SIMDRIVER_SW_OK 0x9000
#define SIMDRIVER_SW_NO_CARD 0x6200
#define SIMDRIVER_SW_WRONG_LENGTH 0x6700
#define SIMDRIVER_SW_FAILURE 0x6F00
#define SIMDRIVER_STATUS_LISTED 100
#define SIMDRIVER_STATUS_NOT_LISTED 200

typedef int(VESKA_WINAPI* CT_open_fn)(const char* readerName);
typedef int(VESKA_WINAPI* CT_close_fn)(int handle);
typedef int(VESKA_WINAPI* CT_reset_fn)(int handle);
typedef int(VESKA_WINAPI* ICC_reset_fn)(int handle, unsigned char* atrLen, unsigned char* atr);
typedef int(VESKA_WINAPI* ICC_tsi_api_fn)(int handle, int apduLen, const unsigned char* apdu,
                                          unsigned char* responseLen, unsigned char* response);
typedef int(VESKA_WINAPI* GetReaderStatus_fn)(const char* readerName, int* status);
typedef int(VESKA_WINAPI* SimDriver_Control_fn)(const char* readerName, const char* line,
                                                char* reply, int replyLen);

#ifdef __cplusplus
}
#endif

#endif
