// SPDX-License-Identifier: Apache-2.0
// veska readers: what every PC/SC reader holds and how the card access
// library names it; --watch follows insertions and removals.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "PcscReaders.h"
#include "System.h"
#include "Terminal.h"
#include "platform/HexText.h"
#include "platform/MultiString.h"
#include "platform/Pcsc.h"
#include "vkVeskaApp.h"

namespace veska_cli {

namespace {

// Reader types whose index counts PC/SC readers: plain readers holding a
// card, and the tokens of either mark.
constexpr int kTokenReaderTypes[] = {VK_READER_TOKEN, VK_READER_TOKEN_MARKED};
constexpr int kMaxIndex = 4;  // the library caps reader indexes at 4

// Plain readers take their index from their place among the readers holding
// a card; tokens are found by opening each index of their reader type.
void NameReaders(const PcscContext& context, std::vector<PcscReader>& readers) {
    int plainIndex = 0;
    for (PcscReader& reader : readers) {
        if (reader.present) reader.names.push_back({VK_READER_PCSC, ++plainIndex});
    }
    for (const int type : kTokenReaderTypes) {
        for (int index = 1; index <= kMaxIndex; ++index) {
            if (OpenLibraryCard(ReaderName{type, index}) != 0) break;
            // The library connects exclusively: its reader refuses a shared connection.
            if (const auto held = HeldExclusively(context, readers))
                readers[*held].names.push_back({type, index});
            vkCloseCpuCard();
        }
    }
}

const char* ReaderStateText(int state) {
    switch (state) {
        case VK_READER_STATE_PRESENT:
            return "present";
        case VK_READER_STATE_ABSENT:
            return "absent";
        default:
            return "unknown";
    }
}

const char* CardStateText(int state) {
    switch (state) {
        case VK_CARD_STATE_USABLE:
            return "a usable card";
        case VK_CARD_STATE_NO_CARD:
            return "no card";
        default:
            return "the card did not open";
    }
}

std::string NameText(const ReaderName& name) {
    return std::to_string(name.type) + ":" + std::to_string(name.index);
}

// The library's view of the reader under its first name.
void AddLibraryStates(const ReaderName& name, Record* record) {
    int readerState = VK_READER_STATE_UNKNOWN;
    const int rc = vkGetReaderState(name.type, name.index, &readerState);
    if (rc != 0) {
        record->Add("reader_state_code", rc).Add("reader_state_message", CardMessage(rc));
        return;
    }
    record->Add("reader_state", readerState).Add("reader_state_text", ReaderStateText(readerState));
    int cardState = VK_CARD_STATE_FAILED;
    vkGetCardState(name.type, name.index, &cardState);
    vkCloseCpuCard();  // the state query leaves the card open
    record->Add("card_state", cardState).Add("card_state_text", CardStateText(cardState));
}

Record ReaderRecord(const PcscReader& reader) {
    Record record;
    record.Add("name", reader.name).Add("card", reader.present);
    if (reader.present) record.Add("atr", reader.atr);
    TextList names;
    for (const ReaderName& name : reader.names) names.items.push_back(NameText(name));
    if (names.items.empty()) {
        record.Add("reader", NoValue{});
    } else {
        record.Add("reader", std::move(names));
    }
    if (!reader.names.empty()) AddLibraryStates(reader.names.front(), &record);
    return record;
}

// The card the library's probe list finds first: its ATR and reader type.
void AddProbe(Record* record) {
    char text[512];
    unsigned length = sizeof text - 1;
    const int rc = vkGetATRAndReaderType(0, text, &length);
    if (rc != 0) {
        record->Add("probe_code", rc).Add("probe_message", CardMessage(rc));
        return;
    }
    // The text has the form ATR||TYPE: 3b00||900 would give probe_atr 3b00 and probe_reader_type
    // 900. Without the bars the whole text is taken as the ATR and the type field is left out.
    const std::string found(text, length);
    const auto separator = found.find("||");
    record->Add("probe_atr", found.substr(0, separator));
    if (separator != std::string::npos) {
        record->Add("probe_reader_type", std::stoi(found.substr(separator + 2)));
    }
}

}  // namespace

std::optional<HeldCard> FindHeldCard() {
    PcscContext context;
    std::vector<PcscReader> readers;
    if (context.Result() != SCARD_S_SUCCESS || Failed(LocateCards(context, &readers))) {
        return std::nullopt;
    }
    const auto held = HeldExclusively(context, readers);
    if (!held) return std::nullopt;
    return HeldCard{readers[*held].name, readers[*held].atr};
}

namespace {

// Every PC/SC reader with its card and the library's names for it.
Outcome LocateNamedReaders(std::vector<PcscReader>* readers) {
    PcscContext context;
    if (context.Result() != SCARD_S_SUCCESS) {
        return PcscFailure("reaching the PC/SC service", context.Result());
    }
    if (Outcome located = LocateCards(context, readers); Failed(located)) return located;
    NameReaders(context, *readers);
    return {};
}

constexpr char kReaderForms[] =
    "--reader takes TYPE:INDEX (e.g. 200:1), a reader name as `veska readers` shows it, or the "
    "start of a card's ATR in hex";

// The text as lower-case hex without blanks or colons; empty when it is no
// whole bytes of hex.
std::string AtrPrefix(const std::string& text) {
    std::string hex;
    for (const char c : text) {
        if (c == ' ' || c == ':') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex.size() % 2 == 0 ? hex : std::string();
}

std::vector<const PcscReader*> MatchingReaders(const std::vector<PcscReader>& readers,
                                               const std::string& text) {
    std::vector<const PcscReader*> matches;
    for (const PcscReader& reader : readers) {
        if (reader.name == text) return {&reader};
    }
    const std::string prefix = AtrPrefix(text);
    if (prefix.empty()) return {};
    for (const PcscReader& reader : readers) {
        if (reader.present && reader.atr.rfind(prefix, 0) == 0) matches.push_back(&reader);
    }
    return matches;
}

}  // namespace

Outcome ResolveReader(const std::string& text, ReaderName* name) {
    std::vector<PcscReader> readers;
    if (Outcome located = LocateNamedReaders(&readers); Failed(located)) return located;
    const std::vector<const PcscReader*> matches = MatchingReaders(readers, text);
    if (matches.empty()) {
        if (AtrPrefix(text).empty()) return ToolFailure(Exit::kUsage, kReaderForms);
        return ToolFailure(Exit::kCard, "no card's ATR begins with " + text);
    }
    if (matches.size() > 1) {
        return ToolFailure(Exit::kUsage, "the ATR start " + text + " fits the cards in " +
                                             matches[0]->name + " and " + matches[1]->name +
                                             ": give more of the ATR, or the reader name");
    }
    if (matches.front()->names.empty()) {
        return ToolFailure(Exit::kCard, "reader " + matches.front()->name + " has no card");
    }
    *name = matches.front()->names.front();
    return {};
}

Outcome ListReaders(const Printer& printer) {
    std::vector<PcscReader> readers;
    if (Outcome located = LocateNamedReaders(&readers); Failed(located)) return located;
    RecordList list;
    for (const PcscReader& reader : readers) list.push_back(ReaderRecord(reader));
    Record record;
    record.Add("readers", std::move(list));
    AddProbe(&record);
    printer.Print(record);
    return {};
}

namespace {

std::atomic<SCARDCONTEXT> g_watchContext{0};
std::atomic<bool> g_stopWatching{false};

void StopWatching(int) {
    g_stopWatching = true;
    if (const SCARDCONTEXT context = g_watchContext.load()) SCardCancel(context);
}

// One line per event: "EVENT<tab>READER[<tab>ATR]", or a JSON object.
void Report(const Printer& printer, const ReaderEvent& event) {
    if (printer.Json()) {
        Record record;
        record.Add("event", event.event).Add("name", event.reader);
        if (!event.atr.empty()) record.Add("atr", event.atr);
        printer.Print(record);
        return;
    }
    std::printf("%s\t%s%s%s\n", event.event.c_str(), event.reader.c_str(),
                event.atr.empty() ? "" : "\t", event.atr.c_str());
    std::fflush(stdout);
}

void ReportChanges(const Printer& printer, const ReaderViews& now, bool start, ReaderViews* known) {
    for (const ReaderEvent& event : ReaderChanges(start ? nullptr : known, now)) {
        Report(printer, event);
    }
    *known = now;
}

bool ServiceLost(LONG rc) {
    return rc == SCARD_E_NO_SERVICE || rc == SCARD_E_SERVICE_STOPPED ||
           rc == SCARD_E_INVALID_HANDLE || rc == SCARD_F_COMM_ERROR;
}

// Follows the readers of one connection to the service until interrupted
// (*interrupted set) or until the service goes away.
Outcome FollowService(const PcscContext& context, const Printer& printer, bool* start,
                      ReaderViews* known, bool* interrupted) {
    for (;;) {
        std::vector<std::string> names;
        if (Outcome listed = ReaderNames(context, &names); Failed(listed)) return listed;
        std::vector<SCARD_READERSTATE> states = CurrentStates(context, names);
        ReaderViews now;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool present = (states[i].dwEventState & SCARD_STATE_PRESENT) != 0;
            now.push_back(
                {names[i], present, present ? Hex(states[i].rgbAtr, states[i].cbAtr) : ""});
        }
        ReportChanges(printer, now, *start, known);
        *start = false;
        // Bounded waits: an interrupt that comes before a wait begins
        // cancels nothing, and is seen when the wait ends.
        constexpr DWORD kLongestWaitMs = 1000;
        LONG rc = SCARD_E_TIMEOUT;
        while (rc == SCARD_E_TIMEOUT && !g_stopWatching) {
            rc = SCardGetStatusChange(context.Get(), kLongestWaitMs, states.data(),
                                      static_cast<DWORD>(states.size()));
        }
        Trace("PC/SC reader change: %s", PcscErrorText(rc).c_str());
        if (rc == SCARD_E_CANCELLED || g_stopWatching) {
            *interrupted = true;
            return {};
        }
        if (ServiceLost(rc)) return {};
        if (rc != SCARD_S_SUCCESS) {
            return PcscFailure("watching the readers", rc);
        }
    }
}

}  // namespace

Outcome WatchReaders(const Printer& printer) {
    OnStopRequest(StopWatching);
    constexpr auto kServiceRetry = std::chrono::milliseconds(250);
    ReaderViews known;
    bool start = true, interrupted = false;
    while (!interrupted && !g_stopWatching) {
        const PcscContext context;
        if (context.Result() != SCARD_S_SUCCESS) {
            if (start) return PcscFailure("reaching the PC/SC service", context.Result());
            std::this_thread::sleep_for(kServiceRetry);  // until the service is back
            continue;
        }
        g_watchContext = context.Get();
        Outcome outcome = FollowService(context, printer, &start, &known, &interrupted);
        g_watchContext = 0;
        if (Failed(outcome)) return outcome;
        // The service went away: its readers with it, until it is back.
        if (!interrupted) ReportChanges(printer, {}, false, &known);
    }
    return {};
}

}  // namespace veska_cli
