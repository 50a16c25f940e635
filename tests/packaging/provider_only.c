// SPDX-License-Identifier: Apache-2.0
/* Linked with the provider's pkg-config flags alone: the provider library
 * finds the card access library it stands on by itself, at link time and at
 * run time. */
#include <TKV.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    char errText[TKV_ERR_TEXT_MAX] = {0};
    char suffix[32];
    /* No card is open, so the card access library refuses the PIN; the
     * provider passes its code on with that library's message text. */
    const int result = TKVVerifyPassword("12345678", errText);
    const size_t textLength = strlen(errText);
    size_t suffixLength;

    snprintf(suffix, sizeof suffix, ", errcode = %d", result);
    suffixLength = strlen(suffix);
    if (result == 0 || textLength <= suffixLength ||
        strcmp(errText + textLength - suffixLength, suffix) != 0) {
        fprintf(stderr, "FAILED: TKVVerifyPassword without a card gave %d\n", result);
        return 1;
    }
    printf("the provider passes on the card access library's answer %d\n", result);
    return 0;
}
