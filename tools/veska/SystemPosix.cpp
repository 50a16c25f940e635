// SPDX-License-Identifier: Apache-2.0
#include <PCSC/winscard.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "System.h"

namespace veska_cli {

namespace {

// The name of a new temporary file beside the path, for mkstemp.
std::string TemporaryNameBeside(const std::string& path) {
    // For "/etc/k.pem" nameStart is 5 and the result "/etc/.k.pem.XXXXXX"; a bare "k.pem" gives
    // ".k.pem.XXXXXX" in the current directory. Staying in the same directory matters because
    // rename cannot cross file systems.
    const auto slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".XXXXXX";
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, yet the caller reports errno after a failure, so
        // one is supplied here.
        if (written == 0) errno = EIO;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool ReplaceWithPrivateFile(const std::string& path, const unsigned char* bytes, std::size_t length,
                            int* error) {
    std::string temporary = TemporaryNameBeside(path);
    // mkostemp creates the file anew (O_EXCL, never through a link) with mode 0600.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    bool done = WriteAll(fd, bytes, length);
    // close stands first in the expression so that the descriptor is closed even after a failed
    // write; its own result counts too, as some file systems report a write error only then.
    done = close(fd) == 0 && done;
    done = done && rename(temporary.c_str(), path.c_str()) == 0;
    if (done) return true;
    *error = errno;
    unlink(temporary.c_str());
    return false;
}

std::string PcscErrorText(long rc) { return pcsc_stringify_error(rc); }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void PrintUtf8() {}

void OnStopRequest(void (*handler)(int)) {
    // The braces zero sa_flags, so SA_RESTART is off and a blocking read is interrupted by the
    // signal instead of resuming.
    struct sigaction stop {};
    stop.sa_handler = handler;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
}

}  // namespace veska_cli
