// SPDX-License-Identifier: Apache-2.0
/* Functions that return rightly and wrongly for the name they are exported
 * under: the table of tests/windows/returns/check-returns-test.sh runs the
 * export return check on the DLL built from them. */

int __stdcall Add(int a, int b) { return a + b; }

int __cdecl Plain(int a) { return a * 3; }

/* Compiled cdecl (the caller pops) under the name a __stdcall function of
 * two int arguments gets: a prototype without its convention macro. */
int WrongConvention(int a, int b) __asm__("_WrongConvention@8");
int WrongConvention(int a, int b) { return a - b; }

/* Pops 12 bytes under the name of an 8-byte function. */
int __stdcall WrongSize(int a, int b, int c) __asm__("_WrongSize@8");
int __stdcall WrongSize(int a, int b, int c) { return a ^ b ^ c; }

/* Tail jumps, a cold part reached by a jump and one reached only by the
 * unwinder (found by its name). */
__asm__(
    ".text\n"
    ".globl _TailGood@8\n"
    "_TailGood@8:\n"
    "  jmp _Add@8\n"
    ".globl _TailBad@8\n"
    "_TailBad@8:\n"
    "  jmp _Plain\n"
    ".globl _ColdBad@4\n"
    "_ColdBad@4:\n"
    "  cmpl $0, 4(%esp)\n"
    "  jne _ColdBad@4.cold\n"
    "  ret $4\n"
    "_ColdBad@4.cold:\n"
    "  ret\n"
    ".globl _OnlyCold@4\n"
    "_OnlyCold@4:\n"
    "  ret $4\n"
    "_OnlyCold@4.cold:\n"
    "  ret\n"
    "_AfterOnlyCold:\n"
    "  ret\n");
