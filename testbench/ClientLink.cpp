// SPDX-License-Identifier: Apache-2.0
#include "testbench/ClientLink.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace testbench::client_link {
namespace {

// The mutex guards all other fields. An empty directory means that nothing has been set up yet,
// and an empty current means that no link exists.
struct LinkState {
    std::mutex mutex;
    std::string directory;                // created on first Register, removed at exit
    std::vector<std::string> registered;  // in the order the benches started
    std::string current;
};

// Never destroyed: benches held in static objects may stop after other statics are gone.
LinkState& State() {
    static LinkState* state = new LinkState;
    return *state;
}

std::string LinkFile(const LinkState& state) { return state.directory + "/pcscd.comm"; }

void RemoveLinkDirectory() {
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.directory.empty()) return;
    unlink(LinkFile(state).c_str());
    rmdir(state.directory.c_str());
}

bool CreateLinkDirectory(LinkState& state, std::string* error) {
    char pattern[] = "/tmp/veska-pcsc-client.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        if (error) *error = std::string("cannot create client link directory: ") + strerror(errno);
        return false;
    }
    state.directory = pattern;
    // Reached once per process, since directory is non-empty from here on. The variable has to be
    // set before the first client connection, because the library does not read it again.
    atexit(RemoveLinkDirectory);
    setenv("PCSCLITE_CSOCK_NAME", LinkFile(state).c_str(), 1);
    return true;
}

// Replaces the link in one step so that a client never finds it missing.
void PointLinkAt(LinkState& state, const std::string& target) {
    state.current = target;
    const std::string link = LinkFile(state);
    if (target.empty()) {
        unlink(link.c_str());
        return;
    }
    const std::string fresh = link + ".new";
    // symlink fails if the name exists, so a leftover from an interrupted run of these steps is
    // removed first. rename then replaces the old link atomically.
    unlink(fresh.c_str());
    if (symlink(target.c_str(), fresh.c_str()) == 0) rename(fresh.c_str(), link.c_str());
}

}  // namespace

bool Register(const std::string& socketPath, std::string* error) {
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.directory.empty() && !CreateLinkDirectory(state, error)) return false;
    state.registered.push_back(socketPath);
    PointLinkAt(state, socketPath);
    return true;
}

void Unregister(const std::string& socketPath) {
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::erase(state.registered, socketPath);
    // Removing a socket that is not current leaves the link alone. With A and B registered and B
    // current, removing B moves the link to A.
    if (state.current != socketPath) return;
    PointLinkAt(state, state.registered.empty() ? std::string() : state.registered.back());
}

void MakeCurrent(const std::string& socketPath) {
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (std::find(state.registered.begin(), state.registered.end(), socketPath) !=
        state.registered.end()) {
        PointLinkAt(state, socketPath);
    }
}

std::string LinkPath() {
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.directory.empty() ? std::string() : LinkFile(state);
}

LONG EstablishContextAt(const std::string& socketPath, SCARDCONTEXT* context) {
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.directory.empty()) return SCARD_E_NO_SERVICE;
    // The mutex stays held across the connection so that no other call here moves the link
    // meanwhile. The old target is restored whether or not the connection succeeds; an empty one
    // removes the link again.
    const std::string previous = state.current;
    if (previous != socketPath) PointLinkAt(state, socketPath);
    LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, context);
    if (previous != socketPath) PointLinkAt(state, previous);
    return result;
}

}  // namespace testbench::client_link
