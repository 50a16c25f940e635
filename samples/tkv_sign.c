// SPDX-License-Identifier: Apache-2.0
/* A small caller of the provider library TKV: opens the card in the first
 * reader the library finds, verifies the holder's PIN, signs a text and
 * prints the signature text.
 *
 *   tkv_sign TEXT          (the PIN is read as one line from standard input)
 *
 * Build it against the headers and the import library of the package, for
 * instance with MinGW:
 *   gcc -I include tkv_sign.c -L lib -lTKV -o tkv_sign.exe
 * and on Linux with the development package:
 *   cc $(pkg-config --cflags tkv) tkv_sign.c $(pkg-config --libs tkv)
 * Texts are GBK (code page 936), like every text of the libraries. */
#include <stdio.h>
#include <string.h>

#include "TKV.h"

/* Overwrites a secret; the volatile pointer keeps the compiler from leaving
 * the stores out. */
static void Wipe(char* secret, size_t size) {
    volatile char* byte = secret;
    while (size-- > 0) *byte++ = 0;
}

/* One line of standard input without its line end; 0 when there is none. */
static int ReadPin(char* pin, size_t size) {
    if (fgets(pin, (int)size, stdin) == NULL) return 0;
    pin[strcspn(pin, "\r\n")] = '\0';
    return pin[0] != '\0';
}

static int Report(const char* step, int result, const char* errText) {
    fprintf(stderr, "%s: %d %s\n", step, result, errText);
    return 1;
}

int main(int argc, char** argv) {
    char errText[TKV_ERR_TEXT_MAX + 1] = {0};
    char pin[64] = {0};
    char signature[256] = {0};
    unsigned signatureLength = sizeof signature - 1;
    int result;
    if (argc != 2) {
        fprintf(stderr, "usage: tkv_sign TEXT (the PIN on standard input)\n");
        return 2;
    }
    if (!ReadPin(pin, sizeof pin)) {
        fprintf(stderr, "no PIN on standard input\n");
        return 2;
    }
    result = TKVInitCard(errText);
    if (result != 0) {
        Wipe(pin, sizeof pin);
        return Report("open the card", result, errText);
    }
    result = TKVVerifyPassword(pin, errText);
    Wipe(pin, sizeof pin);
    if (result == 0) result = TKVSignData(argv[1], signature, &signatureLength, errText);
    if (result != 0) {
        Report("sign", result, errText);
        TKVCloseCard(errText);
        return 1;
    }
    /* The signature text is not zero-terminated: print its length. */
    printf("%.*s\n", (int)signatureLength, signature);
    result = TKVCloseCard(errText);
    return result == 0 ? 0 : Report("close the card", result, errText);
}
