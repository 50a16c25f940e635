// SPDX-License-Identifier: Apache-2.0
/* Opens the card in the first serial-port reader (reader type 100), draws a
 * random number from it and closes it, through the installed card access
 * library. Run with the simulated drivers on the loader's search path and a
 * reader table naming an installed card profile, this is the way to try an
 * installed system without hardware; without them the open fails.
 *
 *   simulated_card open|absent
 *
 * Exit status 0 when the outcome is the one named. */
#include <stdio.h>
#include <string.h>
#include <vkVeskaApp.h>

static int open_draw_and_close(void) {
    unsigned char random[8] = {0};
    int result = vkOpenCpuCard(VK_READER_SERIAL, 1);
    if (result != 0) return result;
    result = vkGetRandNum(random, (int)sizeof random);
    if (vkCloseCpuCard() != 0 && result == 0) return -1;
    return result;
}

int main(int argc, char** argv) {
    int result;
    int expectOpen;
    if (argc != 2 || (strcmp(argv[1], "open") != 0 && strcmp(argv[1], "absent") != 0)) {
        fprintf(stderr, "usage: simulated_card open|absent\n");
        return 2;
    }
    expectOpen = strcmp(argv[1], "open") == 0;
    result = open_draw_and_close();
    if ((result == 0) != expectOpen) {
        fprintf(stderr, "FAILED: the card in COM1 gave %d: %s\n", result, vkGetErrMsg(result));
        return 1;
    }
    printf("the card in COM1: %s\n",
           result == 0 ? "opened, drew a random number, closed" : "absent");
    return 0;
}
