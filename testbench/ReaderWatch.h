// SPDX-License-Identifier: Apache-2.0
// Waits on the readers of one resource manager through the PC/SC client library.
#pragma once

#include <winscard.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testbench {

class ReaderWatch {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Establishes a context with the resource manager behind socketPath, trying again until it
    // answers or the deadline passes. keepTrying is asked between tries (false: give up).
    template <typename KeepTrying>
    static std::unique_ptr<ReaderWatch> Open(const std::string& socketPath, Deadline deadline,
                                             KeepTrying keepTrying, std::string* error);
    static std::unique_ptr<ReaderWatch> Open(const std::string& socketPath, Deadline deadline,
                                             std::string* error) {
        return Open(
            socketPath, deadline, [] { return true; }, error);
    }
    ~ReaderWatch();
    ReaderWatch(const ReaderWatch&) = delete;
    ReaderWatch& operator=(const ReaderWatch&) = delete;

    // The listed readers (none when the resource manager has no reader).
    LONG ListReaders(std::vector<std::string>* names);
    // Waits until every one of names is listed.
    bool WaitForReaders(const std::vector<std::string>& names, Deadline deadline,
                        std::string* error);
    // Waits until the reader holds a responsive card (present) or holds none (!present).
    bool WaitForCard(const std::string& reader, bool present, Deadline deadline,
                     std::string* error);

  private:
    explicit ReaderWatch(SCARDCONTEXT context) : context_(context) {}
    static LONG TryEstablish(const std::string& socketPath, SCARDCONTEXT* context);

    SCARDCONTEXT context_;
};

std::string PcscErrorText(LONG result);

template <typename KeepTrying>
std::unique_ptr<ReaderWatch> ReaderWatch::Open(const std::string& socketPath, Deadline deadline,
                                               KeepTrying keepTrying, std::string* error) {
    for (;;) {
        SCARDCONTEXT context = 0;
        LONG result = TryEstablish(socketPath, &context);
        if (result == SCARD_S_SUCCESS)
            return std::unique_ptr<ReaderWatch>(new ReaderWatch(context));
        if (result != SCARD_E_NO_SERVICE || !keepTrying() ||
            std::chrono::steady_clock::now() >= deadline) {
            if (error) *error = "no PC/SC context at " + socketPath + ": " + PcscErrorText(result);
            return nullptr;
        }
        // The daemon creates its socket once its readers are set up; that takes a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace testbench
