// SPDX-License-Identifier: Apache-2.0
#include "PcscTestSupport.h"

#include <cctype>
#include <fstream>
#include <string>

#include "platform/MultiString.h"

namespace benchtest {
namespace {

// Gives the bench tests small wrappers around PC/SC calls and a reader for the ATR line of card
// profiles. Context and Connection keep the result of their opening call instead of throwing, and
// their destructors release only what was opened. A Connection uses its Context just while
// connecting and keeps no reference to it, so the Context must be kept alive for as long as the
// card is in use.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Characters that are not hex digits are skipped and a digit without a partner is dropped: "3B 65
// 0" gives 0x3B and 0x65.
std::vector<std::uint8_t> ParseHex(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

std::string ProfilePath(const std::string& name) {
    return std::string(VESKA_TEST_PROFILE_DIR) + "/" + name;
}

std::vector<std::uint8_t> ProfileAtr(const std::string& path) {
    std::ifstream in(path);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        // Without a comment sign find_first_of returns npos, and substr then keeps the whole line.
        line = Trim(line.substr(0, line.find_first_of("#;")));
        if (!line.empty() && line.front() == '[') {
            section = line;
            continue;
        }
        const auto equals = line.find('=');
        if (section == "[card]" && equals != std::string::npos &&
            Trim(line.substr(0, equals)) == "atr") {
            return ParseHex(line.substr(equals + 1));
        }
    }
    // Reached when the file cannot be opened or has no atr line under [card].
    return {};
}

Context::Context() {
    result_ = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &handle_);
}

Context::~Context() {
    if (result_ == SCARD_S_SUCCESS) SCardReleaseContext(handle_);
}

std::vector<std::string> Context::Readers() {
    std::vector<std::string> names;
    char buffer[2048] = {};
    // Leaves the last byte of the zeroed buffer out of reach of the call, so the text stays
    // terminated.
    DWORD size = sizeof buffer - 1;
    if (SCardListReaders(handle_, nullptr, buffer, &size) != SCARD_S_SUCCESS) return names;
    for (const char* name : platform::SplitMultiString(buffer)) names.emplace_back(name);
    return names;
}

DWORD Context::State(const std::string& reader) {
    SCARD_READERSTATE state = {};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    // With a timeout of 0 and the state given as unaware, the call reports the present state
    // without waiting for a change.
    if (SCardGetStatusChange(handle_, 0, &state, 1) != SCARD_S_SUCCESS) return 0;
    return state.dwEventState;
}

Connection::Connection(Context& context, const std::string& reader, DWORD shareMode) {
    DWORD protocol = 0;
    result_ = SCardConnect(context.Get(), reader.c_str(), shareMode,
                           SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card_, &protocol);
}

Connection::~Connection() {
    // Leaves the card as it is, neither reset nor powered down.
    if (result_ == SCARD_S_SUCCESS) SCardDisconnect(card_, SCARD_LEAVE_CARD);
}

LONG Connection::Status(std::string* reader, std::vector<std::uint8_t>* atr) {
    char name[256];
    DWORD nameLength = sizeof name;
    DWORD state = 0;
    DWORD protocol = 0;
    BYTE bytes[MAX_ATR_SIZE];
    DWORD atrLength = sizeof bytes;
    LONG result = SCardStatus(card_, name, &nameLength, &state, &protocol, bytes, &atrLength);
    // On failure both outputs keep their old contents.
    if (result != SCARD_S_SUCCESS) return result;
    reader->assign(name);
    atr->assign(bytes, bytes + atrLength);
    return result;
}

}  // namespace benchtest
