// SPDX-License-Identifier: Apache-2.0
#include "PcscReaders.h"

#include <algorithm>
#include <thread>

#include "System.h"
#include "Terminal.h"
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
    // The handle is valid only after a successful connect. Leaving the card as it is avoids a
    // reset that other programs sharing it would notice.
    if (rc == SCARD_S_SUCCESS) platform::SystemPcsc().Disconnect(card, SCARD_LEAVE_CARD);
    Trace("PC/SC shared connection to %s: %s", reader.c_str(), PcscErrorText(rc).c_str());
    return rc;
}

}  // namespace

// A failure does not throw but stays in rc_: callers ask Result() before relying on the context,
// and the destructor releases it only when it was established.
PcscContext::PcscContext() {
    rc_ = platform::SystemPcsc().EstablishContext(&context_);
    Trace("PC/SC service: %s", PcscErrorText(rc_).c_str());
}

// Every PC/SC failure made here has the kind kCard, and so exit status 3; what names the step that
// failed.
Failure PcscFailure(const char* what, LONG rc) {
    return ToolFailure(Exit::kCard, std::string(what) + ": " + PcscErrorText(rc));
}

std::string Hex(const unsigned char* bytes, std::size_t length) {
    return platform::ToHex(bytes, length, platform::HexLetters::kLower);
}

// Appends to names without clearing it, so callers pass an empty vector.
Outcome ReaderNames(const PcscContext& context, std::vector<std::string>* names) {
    char list[4096];
    DWORD length = sizeof list;
    const LONG rc = platform::SystemPcsc().ListReaders(context.Get(), nullptr, list, &length);
    Trace("PC/SC reader list: %s", PcscErrorText(rc).c_str());
    // Having no reader is a normal state, not a failure: names stays as it was and the caller goes
    // on with an empty list.
    if (rc == SCARD_E_NO_READERS_AVAILABLE) return {};
    if (rc != SCARD_S_SUCCESS) return PcscFailure("listing the readers", rc);
    // Each name is copied into a string of its own, since the buffer ends with this call.
    for (const char* name : platform::SplitMultiString(list)) names->emplace_back(name);
    return {};
}

Outcome LocateCards(const PcscContext& context, std::vector<PcscReader>* readers) {
    std::vector<std::string> names;
    if (Outcome listed = ReaderNames(context, &names); Failed(listed)) return listed;
    std::vector<SCARD_READERSTATE> states(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The state only borrows the name's characters, so names must not change until the service
        // has answered.
        states[i].szReader = names[i].c_str();
        // Claims no knowledge of the reader, so the service reports its present state instead of
        // waiting for a change.
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    // Without readers there is nothing to ask, and the result is a success with no entries.
    if (!states.empty()) {
        const LONG rc = platform::SystemPcsc().LocateCards(context.Get(), states.data(),
                                                           static_cast<DWORD>(states.size()));
        if (rc != SCARD_S_SUCCESS) return PcscFailure("reading the reader states", rc);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        PcscReader reader;
        reader.name = names[i];
        reader.present = (states[i].dwEventState & SCARD_STATE_PRESENT) != 0;
        // The ATR is taken only when a card is present, and only the cbAtr bytes that the service
        // filled in; otherwise it stays empty.
        if (reader.present) reader.atr = Hex(states[i].rgbAtr, states[i].cbAtr);
        Trace("reader %s: %s%s", reader.name.c_str(), reader.present ? "card, ATR " : "empty",
              reader.atr.c_str());
        readers->push_back(std::move(reader));
    }
    return {};
}

std::optional<std::size_t> HeldExclusively(const PcscContext& context,
                                           const std::vector<PcscReader>& readers) {
    for (std::size_t i = 0; i < readers.size(); ++i) {
        // Empty readers are skipped without a connection. Other connection errors do not count as
        // held, and the search ends at the first match, whose index in readers is returned.
        if (readers[i].present &&
            SharedConnect(context, readers[i].name) == SCARD_E_SHARING_VIOLATION)
            return i;
    }
    return std::nullopt;
}

std::vector<SCARD_READERSTATE> CurrentStates(const PcscContext& context,
                                             const std::vector<std::string>& names) {
    // One entry more than there are names, for the pseudo-reader at the end.
    std::vector<SCARD_READERSTATE> states(names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) states[i].szReader = names[i].c_str();
    states.back().szReader = kReaderListChanges;
    // For the pseudo-reader the high word carries the number of readers known to the caller: 2
    // names give 0x00020000. A reader that came or went since the names were read can thus end the
    // wait at once.
    states.back().dwCurrentState = static_cast<DWORD>(names.size()) << 16;
    // The timeout of 0 makes this a look rather than a wait. The count leaves out the last entry,
    // whose current state is already set.
    SCardGetStatusChange(context.Get(), 0, states.data(), static_cast<DWORD>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // What was just seen becomes the baseline for the next wait. The changed flag is a mark of
        // the report, not part of the reader's state, so it is taken off.
        states[i].dwCurrentState = states[i].dwEventState & ~SCARD_STATE_CHANGED;
    }
    return states;
}

namespace {

// The pointer leads into views and holds only while that vector is unchanged; null when no reader
// has the name.
const ReaderView* Find(const ReaderViews& views, const std::string& name) {
    const auto found = std::find_if(views.begin(), views.end(),
                                    [&name](const ReaderView& view) { return view.name == name; });
    return found == views.end() ? nullptr : &*found;
}

}  // namespace

std::vector<ReaderEvent> ReaderChanges(const ReaderViews* before, const ReaderViews& now) {
    std::vector<ReaderEvent> events;
    // Null means there was no earlier look. An empty list means there were no readers, so each one
    // now present is reported as added.
    if (before == nullptr) {
        for (const ReaderView& view : now) {
            events.push_back({view.present ? "present" : "empty", view.name, view.atr});
        }
        return events;
    }
    // Readers that are gone are reported first, before any change at those that remain.
    for (const ReaderView& view : *before) {
        if (Find(now, view.name) != nullptr) continue;
        if (view.present) events.push_back({"removed", view.name, {}});
        events.push_back({"reader-removed", view.name, {}});
    }
    for (const ReaderView& view : now) {
        const ReaderView* was = Find(*before, view.name);
        if (was == nullptr) events.push_back({"reader-added", view.name, {}});
        const bool had = was != nullptr && was->present;
        // Another card is recognised by its ATR alone. Going from ATR A to ATR B gives removed,
        // then inserted; a card with the same ATR put in between two looks gives no event.
        const bool changed = had && view.present && was->atr != view.atr;
        if (had && (!view.present || changed)) events.push_back({"removed", view.name, {}});
        if (view.present && (!had || changed)) events.push_back({"inserted", view.name, view.atr});
    }
    return events;
}

void WaitForReaderChange(std::chrono::milliseconds patience) {
    // A card may come while the reader list is being read: look again at
    // least this often.
    constexpr std::chrono::milliseconds kLongestWait{1000};
    // A patience of 5000 ms waits at most 1000, one of 300 ms waits 300. The return therefore does
    // not prove a change or that the patience is spent; the caller looks again.
    const DWORD timeout = static_cast<DWORD>(std::min(patience, kLongestWait).count());
    PcscContext context;
    std::vector<std::string> names;
    if (context.Result() != SCARD_S_SUCCESS || Failed(ReaderNames(context, &names))) {
        // Sleeping for the same time keeps a caller that loops from spinning while there is no
        // service.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout));  // the service may start
        return;
    }
    std::vector<SCARD_READERSTATE> states = CurrentStates(context, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (states[i].dwEventState & SCARD_STATE_PRESENT) return;
    }
    // Here the count includes the pseudo-reader, so a reader that comes or goes also ends the
    // wait. The result is only traced: a timeout returns like a change.
    const LONG rc = SCardGetStatusChange(context.Get(), timeout, states.data(),
                                         static_cast<DWORD>(states.size()));
    Trace("PC/SC reader change: %s", PcscErrorText(rc).c_str());
}

}  // namespace veska_cli
