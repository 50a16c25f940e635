// SPDX-License-Identifier: Apache-2.0
#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <sddl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "System.h"

namespace veska_cli {

namespace {

// Rights for the file's owner alone, none inherited from the folder.
constexpr char kOwnerOnly[] = "D:P(A;;FA;;;OW)";

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// A new temporary file beside the path, created with the owner-only rights;
// INVALID_HANDLE_VALUE when none could be made.
HANDLE CreateTemporaryBeside(const std::string& path, SECURITY_ATTRIBUTES* security,
                             std::string* temporary) {
    const auto separator = path.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%lx%llx%x", GetCurrentProcessId(),
                      static_cast<unsigned long long>(GetTickCount64()), attempt);
        *temporary = path.substr(0, nameStart) + "." + path.substr(nameStart) + suffix;
        // CREATE_NEW fails on anything already there, a link included.
        const HANDLE file = CreateFileA(temporary->c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        const DWORD chunk = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        length -= written;
    }
    return true;
}

}  // namespace

bool ReplaceWithPrivateFile(const std::string& path, const unsigned char* bytes, std::size_t length,
                            int* error) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
            kOwnerOnly, SDDL_REVISION_1, &security.lpSecurityDescriptor, nullptr)) {
        *error = ErrnoOf(GetLastError());
        return false;
    }
    std::string temporary;
    const HANDLE file = CreateTemporaryBeside(path, &security, &temporary);
    LocalFree(security.lpSecurityDescriptor);
    if (file == INVALID_HANDLE_VALUE) {
        *error = ErrnoOf(GetLastError());
        return false;
    }
    bool done = WriteAll(file, bytes, length);
    done = CloseHandle(file) && done;
    // Replaces a link at the path itself, not what it points to.
    done = done && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (done) return true;
    *error = ErrnoOf(GetLastError());
    DeleteFileA(temporary.c_str());
    return false;
}

std::string PcscErrorText(long rc) {
    char text[256] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(rc), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(rc));
    return message.empty() ? std::string("PC/SC error ") + code : message + " (" + code + ")";
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

namespace {

// The console's code page outlives the program: it gets its own back.
UINT g_savedCodePage = 0;
void RestoreCodePage() { SetConsoleOutputCP(g_savedCodePage); }

}  // namespace

void PrintUtf8() {
    g_savedCodePage = GetConsoleOutputCP();
    if (g_savedCodePage != 0 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreCodePage);
}

// The C runtime runs a SIGINT handler for Ctrl-C and Ctrl-Break, on a thread
// of its own.
void OnStopRequest(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
}

}  // namespace veska_cli
