// SPDX-License-Identifier: Apache-2.0
/* A C program built against the installed headers and libraries only (their
 * pkg-config files give the flags). It calls exports of each library that
 * need no card and checks what they give back.
 *
 *   offline_exports <installed system directory>
 *
 * Prints a line per failed check; exit status 0 when every check holds. */
#define _POSIX_C_SOURCE 200809L /* setenv */
#include <MirexSecure.h>
#include <TKV.h>
#include <TKVC.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vkVeskaApp.h>

/* The secure module's results when no card client build loads at all. */
#define MIREX_NO_CLIENT_BUILD 30

static int failures = 0;

static void check(int holds, const char* what) {
    if (holds) return;
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
}

/* Plain base64 both ways; the expected text is the standard encoding. */
static void check_pem_coding(void) {
    const unsigned char data[] = {'V', 'e', 's', 'k', 'a'};
    const char expected[] = "VmVza2E=";
    char pem[64] = {0};
    unsigned pemLen = sizeof pem;
    unsigned char decoded[64] = {0};
    unsigned decodedLen = sizeof decoded;

    check(vkEncodePEM(data, (int)sizeof data, pem, &pemLen) == 0, "vkEncodePEM returns 0");
    check(pemLen == strlen(expected) && memcmp(pem, expected, pemLen) == 0,
          "vkEncodePEM gives the standard base64 text");
    check(vkDecodePEM(pem, (int)pemLen, decoded, &decodedLen) == 0, "vkDecodePEM returns 0");
    check(decodedLen == sizeof data && memcmp(decoded, data, sizeof data) == 0,
          "vkDecodePEM gives the bytes back");
}

/* The card access library's message texts (GBK). */
static void check_error_text(void) {
    const char* text = vkGetErrMsg(50130);
    check(
        text != NULL &&
            strcmp(text, "\xB6\xC1\xBF\xA8\xC6\xF7\xD6\xD0\xCE\xDE\xBF\xA8, errcode = 50130") == 0,
        "vkGetErrMsg(50130) gives the no-card text");
}

/* The provider and the adapter answer the key state query with 54090 and
 * their own text; the adapter hands the text out in a block the caller owns. */
static void check_provider_and_adapter(void) {
    const char notSupported[] = "\xB2\xBB\xD6\xA7\xB3\xD6\xB8\xC3\xB9\xA6\xC4\xDC!";
    char errText[TKV_ERR_TEXT_MAX] = {0};
    char* errBlock = NULL;
    int keyState = -1;

    check(TKVGetKeyStateEX(&keyState, errText) == 54090, "TKVGetKeyStateEX returns 54090");
    check(strcmp(errText, notSupported) == 0, "TKVGetKeyStateEX writes its text");
    check(TKVGetKeyStateEXNet(&keyState, &errBlock) == 54090, "TKVGetKeyStateEXNet returns 54090");
    check(errBlock != NULL && strcmp(errBlock, notSupported) == 0,
          "TKVGetKeyStateEXNet hands out its text");
    free(errBlock);
}

/* The open from the installed system directory without pcscd and without
 * reader settings: a build loads, the PC/SC identification fails, the base
 * direct build falls back to port 1 and finds no card settings there (its
 * open code 4, "library"). */
#define MIREX_PORT_LIBRARY 80
static const char kPortOneLibraryMessage[] = /* "端口1-初始化库错" */
    "\xB6\xCB\xBF\xDA"
    "1-"
    "\xB3\xF5\xCA\xBC\xBB\xAF\xBF\xE2\xB4\xED";

/* The secure module loads a card client build from the system directory at
 * each open: from an empty one none loads; from the installed one a build
 * loads and the open fails only for want of a card. */
static void check_secure_module(const char* systemDirectory) {
    char message[512] = {0};
    int opened;

    check(DataArrange(1, 2, 3, 4) == 0, "DataArrange returns 0");

    setenv("VESKA_SYSTEM_DIR", "/nonexistent/veska-system-directory", 1);
    check(InitCpuCard() == MIREX_NO_CLIENT_BUILD,
          "InitCpuCard finds no client build in an empty system directory");
    CloseCpuCard();

    setenv("VESKA_SYSTEM_DIR", systemDirectory, 1);
    opened = InitCpuCard();
    check(opened == MIREX_PORT_LIBRARY,
          "InitCpuCard loads a client build from the installed system directory and finds no "
          "card settings on port 1");
    check(GetErrMsg(message) == 0 && strcmp(message, kPortOneLibraryMessage) == 0,
          "GetErrMsg gives the open's message");
    if (opened != MIREX_PORT_LIBRARY) fprintf(stderr, "InitCpuCard answered %d\n", opened);
    CloseCpuCard();
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <installed system directory>\n", argv[0]);
        return 2;
    }
    check_pem_coding();
    check_error_text();
    check_provider_and_adapter();
    check_secure_module(argv[1]);
    if (failures == 0) printf("all checks hold\n");
    return failures == 0 ? 0 : 1;
}
