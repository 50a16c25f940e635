// SPDX-License-Identifier: Apache-2.0
// What the tool asks of the operating system beyond standard C++, one file
// per system (SystemPosix.cpp, SystemWin32.cpp).
#pragma once

#include <cstddef>
#include <string>

namespace veska_cli {

// Writes the bytes into a new file beside the path that only its owner may
// read (created anew, never through a link) and renames it to the path, which
// a link there does not follow. On failure no new file stays behind, an
// earlier file at the path is as it was, and *error holds the errno value.
bool ReplaceWithPrivateFile(const std::string& path, const unsigned char* bytes, std::size_t length,
                            int* error);

// The system's text for a PC/SC result code.
std::string PcscErrorText(long rc);

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

// The tool prints UTF-8; a Windows console is told so, whatever its code page.
void PrintUtf8();

// Calls the handler when the user interrupts the program (Ctrl-C) or it is
// asked to end.
void OnStopRequest(void (*handler)(int));

}  // namespace veska_cli
