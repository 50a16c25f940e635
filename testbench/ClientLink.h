// SPDX-License-Identifier: Apache-2.0
// Where the PC/SC clients of this process find the bench's resource manager.
//
// The PC/SC client library reads PCSCLITE_CSOCK_NAME once per process, at its first connection.
// So the variable names a symbolic link in a directory of this process, and the link is what
// moves: to the newest bench when one starts, back to the newest remaining bench when the current
// one stops. A client connects when it establishes its context; it stays with that resource
// manager for the life of the context.
#pragma once

#include <winscard.h>

#include <string>

namespace testbench::client_link {

// Adds a resource manager socket and points the link at it. Sets PCSCLITE_CSOCK_NAME (the link
// path) on first use.
bool Register(const std::string& socketPath, std::string* error);
// Removes a socket; the link moves to the most recently registered remaining one, or goes away.
void Unregister(const std::string& socketPath);
// Points the link at a registered socket.
void MakeCurrent(const std::string& socketPath);
// The path that PCSCLITE_CSOCK_NAME holds; empty before the first Register.
std::string LinkPath();
// Establishes a context with the resource manager behind socketPath, whichever is current. Other
// threads that establish a context at the same moment may reach this one too.
LONG EstablishContextAt(const std::string& socketPath, SCARDCONTEXT* context);

}  // namespace testbench::client_link
