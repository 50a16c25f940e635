// SPDX-License-Identifier: Apache-2.0
#include "Terminal.h"

#include <cstdarg>
#include <cstdio>

#include "System.h"

namespace veska_cli {
namespace {

bool g_verbose = false;
bool g_progressShown = false;

}  // namespace

void ShowProgress(const char* step) {
    // Returning here keeps g_progressShown false, so ClearProgress puts no escape codes into a
    // redirected standard error.
    if (!StandardErrorIsTerminal()) return;
    std::fprintf(stderr, "\r\033[K[veska] %s ...", step);
    std::fflush(stderr);
    g_progressShown = true;
}

void ClearProgress() {
    if (!g_progressShown) return;
    std::fputs("\r\033[K", stderr);
    // Flushed at once, so the line is gone before the caller writes to standard output, which may
    // be the same terminal.
    std::fflush(stderr);
    g_progressShown = false;
}

void SetVerbose(bool verbose) { g_verbose = verbose; }

bool Verbose() { return g_verbose; }

void Trace(const char* format, ...) {
    if (!g_verbose) return;
    ClearProgress();
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("veska: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
}

}  // namespace veska_cli
