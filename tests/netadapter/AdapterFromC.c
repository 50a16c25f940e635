// SPDX-License-Identifier: Apache-2.0
/* The adapter's header compiled as C: a C caller of two exports. */
#include <stddef.h>

#include "TKVC.h"

int CallUnitInfoFromC(unsigned index, char** value, char** errText) {
    return TKVGetUnitInfoNet(index, value, errText);
}

int CallKeyStateFromC(int* keyState, char** errText) {
    char providerText[TKV_ERR_TEXT_MAX];
    (void)TKVGetKeyStateEX(NULL, providerText);
    return TKVGetKeyStateEXNet(keyState, errText);
}
