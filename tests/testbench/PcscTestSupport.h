// SPDX-License-Identifier: Apache-2.0
// PC/SC and profile helpers for the bench's own tests.
#pragma once

#include <winscard.h>

#include <cstdint>
#include <string>
#include <vector>

namespace benchtest {

std::string ProfilePath(const std::string& name);
// The ATR a profile file gives its card, read straight from the file's [card] atr line.
std::vector<std::uint8_t> ProfileAtr(const std::string& path);

// A PC/SC context with whichever resource manager PCSCLITE_CSOCK_NAME leads to right now.
class Context {
  public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    LONG Result() const { return result_; }
    SCARDCONTEXT Get() const { return handle_; }
    std::vector<std::string> Readers();
    // The reader's state flags (SCARD_STATE_...), or 0 when it cannot be read.
    DWORD State(const std::string& reader);
    bool HasCard(const std::string& reader) { return (State(reader) & SCARD_STATE_PRESENT) != 0; }

  private:
    SCARDCONTEXT handle_ = 0;
    LONG result_;
};

// One card connection; Result() holds SCardConnect's answer.
class Connection {
  public:
    Connection(Context& context, const std::string& reader, DWORD shareMode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    LONG Result() const { return result_; }
    // SCardStatus: the reader name and ATR of the connected card.
    LONG Status(std::string* reader, std::vector<std::uint8_t>* atr);

  private:
    SCARDHANDLE card_ = 0;
    LONG result_;
};

}  // namespace benchtest
