// SPDX-License-Identifier: Apache-2.0
#include "testbench/ReaderWatch.h"

#include <algorithm>
#include <cstdio>

#include "platform/MultiString.h"
#include "testbench/ClientLink.h"

namespace testbench {
namespace {

using Clock = std::chrono::steady_clock;

// Reader list changes are announced on this pseudo reader; the number of readers the caller
// knows sits in the upper half of its current state.
constexpr const char* kPnpReader = "\\\\?PnP?\\Notification";
// The longest single wait for a reader list change: a daemon that adds readers without
// announcing them is still seen soon.
constexpr std::chrono::milliseconds kListRecheck(250);
// The longest single wait for a card to come or go: an event the daemon never sends (a reader
// that came back with a restarted daemon, say) costs at most this before the state is asked
// again, and no wait outlasts its deadline by more.
constexpr std::chrono::milliseconds kCardRecheck(250);

// Clamping at zero matters because a negative count would become a huge unsigned timeout. With a
// cap of 250 ms, 900 ms left gives 250, 100 ms left gives 100, and a deadline already passed gives
// 0.
DWORD MillisecondsUntil(ReaderWatch::Deadline deadline, std::chrono::milliseconds cap) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    left = std::clamp(left, std::chrono::milliseconds(0), cap);
    return static_cast<DWORD>(left.count());
}

// A mute card is present but does not answer, so it counts neither as a card here nor as an empty
// reader in HasNoCard; WaitForCard keeps waiting in both directions.
bool HasCard(DWORD state) {
    return (state & SCARD_STATE_PRESENT) != 0 && (state & SCARD_STATE_MUTE) == 0;
}

bool HasNoCard(DWORD state) { return (state & SCARD_STATE_EMPTY) != 0; }

// Joins the names of the set flags for error messages: present and in use together give "present,
// in use". Flags outside the table are skipped.
std::string DescribeState(DWORD state) {
    struct Bit {
        DWORD flag;
        const char* name;
    };
    static constexpr Bit kBits[] = {
        {SCARD_STATE_UNKNOWN, "unknown"},     {SCARD_STATE_UNAVAILABLE, "unavailable"},
        {SCARD_STATE_EMPTY, "empty"},         {SCARD_STATE_PRESENT, "present"},
        {SCARD_STATE_EXCLUSIVE, "exclusive"}, {SCARD_STATE_INUSE, "in use"},
        {SCARD_STATE_MUTE, "mute"},           {SCARD_STATE_UNPOWERED, "unpowered"},
    };
    std::string text;
    for (const Bit& bit : kBits) {
        if ((state & bit.flag) == 0) continue;
        if (!text.empty()) text += ", ";
        text += bit.name;
    }
    return text.empty() ? "no state" : text;
}

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text.empty() ? "none" : text;
}

}  // namespace

std::string PcscErrorText(LONG result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(pcsc_stringify_error(result)) + " (" + code + ")";
}

LONG ReaderWatch::TryEstablish(const std::string& socketPath, SCARDCONTEXT* context) {
    return client_link::EstablishContextAt(socketPath, context);
}

ReaderWatch::~ReaderWatch() { SCardReleaseContext(context_); }

LONG ReaderWatch::ListReaders(std::vector<std::string>* names) {
    names->clear();
    DWORD size = 0;
    // The first call, without a buffer, only asks for the size. Having no readers is reported as
    // an error code but is a valid empty list here.
    LONG result = SCardListReaders(context_, nullptr, nullptr, &size);
    if (result == SCARD_E_NO_READERS_AVAILABLE) return SCARD_S_SUCCESS;
    if (result != SCARD_S_SUCCESS) return result;
    std::string buffer(size, '\0');
    result = SCardListReaders(context_, nullptr, buffer.data(), &size);
    // Checked again because the last reader can vanish between the two calls.
    if (result == SCARD_E_NO_READERS_AVAILABLE) return SCARD_S_SUCCESS;
    if (result != SCARD_S_SUCCESS) return result;
    // size now holds the length actually written, which can be smaller than the buffer if a reader
    // went away in between.
    buffer.resize(size);
    for (const char* name : platform::SplitMultiString(buffer.c_str())) names->emplace_back(name);
    return SCARD_S_SUCCESS;
}

bool ReaderWatch::WaitForReaders(const std::vector<std::string>& names, Deadline deadline,
                                 std::string* error) {
    std::vector<std::string> listed;
    for (;;) {
        if (LONG result = ListReaders(&listed); result != SCARD_S_SUCCESS) {
            if (error) *error = "cannot list readers: " + PcscErrorText(result);
            return false;
        }
        const bool all = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
            return std::find(listed.begin(), listed.end(), name) != listed.end();
        });
        if (all) return true;
        if (Clock::now() >= deadline) {
            if (error) *error = "readers " + Join(names) + " not listed; listed: " + Join(listed);
            return false;
        }
        SCARD_READERSTATE change = {};
        change.szReader = kPnpReader;
        // The count goes into the upper 16 bits, so three known readers give 0x00030000. If the
        // daemon's count already differs, the wait can end at once and the change is not missed.
        change.dwCurrentState = static_cast<DWORD>(listed.size()) << 16;
        // The result is not examined, since the next listing decides whether the readers are there
        // and reports a failed connection.
        SCardGetStatusChange(context_, MillisecondsUntil(deadline, kListRecheck), &change, 1);
    }
}

bool ReaderWatch::WaitForCard(const std::string& reader, bool present, Deadline deadline,
                              std::string* error) {
    SCARD_READERSTATE watched = {};
    watched.szReader = reader.c_str();
    // Claims no knowledge of the state, so the first request returns the current one at once
    // instead of waiting for a change.
    watched.dwCurrentState = SCARD_STATE_UNAWARE;
    for (;;) {
        const DWORD timeout = MillisecondsUntil(deadline, kCardRecheck);
        LONG result = SCardGetStatusChange(context_, timeout, &watched, 1);
        if (result == SCARD_S_SUCCESS) {
            // SCARD_STATE_CHANGED describes the event and not the reader, so it is removed before
            // the state is tested and handed back as the known state.
            const DWORD state = watched.dwEventState & ~SCARD_STATE_CHANGED;
            if (present ? HasCard(state) : HasNoCard(state)) return true;
            watched.dwCurrentState = state;
        } else if (result != SCARD_E_TIMEOUT) {
            if (error) *error = "watching \"" + reader + "\": " + PcscErrorText(result);
            return false;
        }
        // The message shows the last state received, which tells an empty reader from one with a
        // mute card.
        if (Clock::now() >= deadline) {
            if (error) {
                *error = "\"" + reader + "\" did not show " + (present ? "a card" : "no card") +
                         " in time (state: " + DescribeState(watched.dwCurrentState) + ")";
            }
            return false;
        }
    }
}

}  // namespace testbench
