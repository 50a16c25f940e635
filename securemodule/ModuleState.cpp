// SPDX-License-Identifier: Apache-2.0
#include "ModuleState.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/SecretBuffer.h"
#include "platform/TextCodePage.h"

namespace mirex {
namespace {

char g_lastMessage[kMessageSize] = {};

// Wiped when the module is unloaded.
platform::SecretArray<char, kMaxPinLength + 1> g_storedPin;

void CopyMessage(std::string_view text) {
    const std::size_t length = std::min(text.size(), kMessageSize - 1);
    std::memcpy(g_lastMessage, text.data(), length);
    g_lastMessage[length] = '\0';
}

}  // namespace

void WriteMessage(std::string_view utf8) {
    std::string gbk;
    // Every message of the module has a GBK form; should one lack it, the
    // text is kept as it is rather than lost.
    CopyMessage(platform::Utf8ToGbk(utf8, &gbk) ? std::string_view(gbk) : utf8);
}

const char* LastMessage() { return g_lastMessage; }

void StorePin(std::string_view pin) {
    ClearPin();
    const std::size_t length = std::min(pin.size(), kMaxPinLength);
    std::memcpy(g_storedPin.data(), pin.data(), length);
}

void ClearPin() { g_storedPin.Wipe(); }

const char* StoredPin() { return g_storedPin.data(); }

std::size_t StoredPinLength() { return std::strlen(g_storedPin.data()); }

}  // namespace mirex
