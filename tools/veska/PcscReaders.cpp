// SPDX-License-Identifier: Apache-2.0
#include "PcscReaders.h"

#include "System.h"
#include "platform/HexText.h"
#include "platform/MultiString.h"

namespace veska_cli {
namespace {

// The result of a shared connection to the card in the reader, given back at
// once: SCARD_E_SHARING_VIOLATION when another program holds it exclusively.
LONG SharedConnect(const PcscContext& context, const std::string& reader) {
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    const LONG rc =
        platform::SystemPcsc().Connect(context.Get(), reader.c_str(), SCARD_SHARE_SHARED,
                                       SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (rc == SCARD_S_SUCCESS) platform::SystemPcsc().Disconnect(card, SCARD_LEAVE_CARD);
    return rc;
}

}  // namespace

Failure PcscFailure(const char* what, LONG rc) {
    return ToolFailure(Exit::kCard, std::string(what) + ": " + PcscErrorText(rc));
}

std::string Hex(const unsigned char* bytes, std::size_t length) {
    return platform::ToHex(bytes, length, platform::HexLetters::kLower);
}

Outcome ReaderNames(const PcscContext& context, std::vector<std::string>* names) {
    char list[4096];
    DWORD length = sizeof list;
    const LONG rc = platform::SystemPcsc().ListReaders(context.Get(), nullptr, list, &length);
    if (rc == SCARD_E_NO_READERS_AVAILABLE) return {};
    if (rc != SCARD_S_SUCCESS) return PcscFailure("listing the readers", rc);
    for (const char* name : platform::SplitMultiString(list)) names->emplace_back(name);
    return {};
}

Outcome LocateCards(const PcscContext& context, std::vector<PcscReader>* readers) {
    std::vector<std::string> names;
    if (Outcome listed = ReaderNames(context, &names); Failed(listed)) return listed;
    std::vector<SCARD_READERSTATE> states(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        states[i].szReader = names[i].c_str();
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    if (!states.empty()) {
        const LONG rc = platform::SystemPcsc().LocateCards(context.Get(), states.data(),
                                                           static_cast<DWORD>(states.size()));
        if (rc != SCARD_S_SUCCESS) return PcscFailure("reading the reader states", rc);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        PcscReader reader;
        reader.name = names[i];
        reader.present = (states[i].dwEventState & SCARD_STATE_PRESENT) != 0;
        if (reader.present) reader.atr = Hex(states[i].rgbAtr, states[i].cbAtr);
        readers->push_back(std::move(reader));
    }
    return {};
}

std::optional<std::size_t> HeldExclusively(const PcscContext& context,
                                           const std::vector<PcscReader>& readers) {
    for (std::size_t i = 0; i < readers.size(); ++i) {
        if (readers[i].present &&
            SharedConnect(context, readers[i].name) == SCARD_E_SHARING_VIOLATION)
            return i;
    }
    return std::nullopt;
}

}  // namespace veska_cli
