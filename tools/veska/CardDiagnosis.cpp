// SPDX-License-Identifier: Apache-2.0
#include "CardDiagnosis.h"

#include <algorithm>
#include <iterator>

#include "PcscReaders.h"

namespace veska_cli {

// Turns a vague card failure into one that names the cause and a remedy, by asking PC/SC about the
// readers. DiagnoseCardFailure serves failures to open a card. For later failures, NoteCardsAtOpen
// first stores the readers that hold a card in g_cardsAtOpen, and ExplainCardTakenOut compares
// that list with the readers' present state; without the note it changes nothing. Whenever PC/SC
// cannot list the readers, the failure keeps its own text.
const char kStartServiceRemedy[] =
    "start the smart-card service (sudo systemctl start pcscd.socket, or run pcscd) and try "
    "again.";
const char kInsertCardRemedy[] = "insert the holder's card into one of them and try again.";

namespace {

// The codes with which opening a card fails whatever PC/SC's trouble is.
constexpr int kAmbiguousCodes[] = {50100, 50120, 50130, 50190, 50270, 50320, 50540, 50550};

std::string NoCardIn(const ReaderName& reader) {
    return "reader " + std::to_string(reader.type) + ":" + std::to_string(reader.index) +
           " has no card";
}

// What is said of the reader the command named, before the rest.
std::string NamedReader(const std::optional<ReaderName>& reader) {
    return reader ? NoCardIn(*reader) + "; " : std::string();
}

std::string ReaderList(const std::vector<PcscReader>& readers) {
    std::string list;
    for (const PcscReader& reader : readers) list += (list.empty() ? "" : ", ") + reader.name;
    return list;
}

// Replaces only the English line and the remedy; the library's code and message stay for whoever
// looks them up.
void Explain(Failure* failure, std::string english, std::string remedy) {
    failure->english = std::move(english);
    failure->remedy = std::move(remedy);
}

// The PC/SC readers that held a card when the library opened one.
std::vector<std::string> g_cardsAtOpen;

// The readers that hold a card now; nothing when PC/SC cannot tell.
std::optional<std::vector<std::string>> ReadersWithCard() {
    // No value means that PC/SC gave no answer, while an empty list means that it answered and no
    // reader holds a card. ExplainCardTakenOut depends on the difference.
    const PcscContext context;
    if (context.Result() != SCARD_S_SUCCESS) return std::nullopt;
    std::vector<PcscReader> readers;
    if (Failed(LocateCards(context, &readers))) return std::nullopt;
    std::vector<std::string> names;
    for (const PcscReader& reader : readers) {
        if (reader.present) names.push_back(reader.name);
    }
    return names;
}

}  // namespace

// The checks run from the widest cause to the narrowest: service, readers, a card in use, no card
// at all, then the named reader. If a card is present, not held exclusively, and no reader was
// named, the failure goes back unchanged.
Failure DiagnoseCardFailure(Failure failure, const std::optional<ReaderName>& reader) {
    // Other codes already say what is wrong, so PC/SC is not asked about them.
    if (std::find(std::begin(kAmbiguousCodes), std::end(kAmbiguousCodes), failure.code) ==
        std::end(kAmbiguousCodes)) {
        return failure;
    }
    const PcscContext context;
    if (context.Result() != SCARD_S_SUCCESS) {
        Explain(&failure, "the smart-card service (pcscd) is not reachable", kStartServiceRemedy);
        return failure;
    }
    std::vector<PcscReader> readers;
    if (Failed(LocateCards(context, &readers))) return failure;
    if (readers.empty()) {
        Explain(&failure, NamedReader(reader) + "no card reader is connected",
                "connect the reader and try again.");
    } else if (const auto held = HeldExclusively(context, readers)) {
        // The library has let its card go: whoever holds one is another program.
        Explain(&failure, "the card in " + readers[*held].name + " is in use by another program",
                "close the program that uses the card, or wait until it is done, and try again.");
    } else if (std::none_of(readers.begin(), readers.end(),
                            [](const PcscReader& r) { return r.present; })) {
        Explain(&failure,
                NamedReader(reader) + "no card in any of the " + std::to_string(readers.size()) +
                    " readers: " + ReaderList(readers),
                kInsertCardRemedy);
    } else if (reader) {
        Explain(&failure, NoCardIn(*reader),
                "insert the card, or name a reader that `veska readers` shows holding one.");
    }
    return failure;
}

// Replaces the list of an earlier open. No answer from PC/SC is stored as an empty list, which
// switches ExplainCardTakenOut off.
void NoteCardsAtOpen() { g_cardsAtOpen = ReadersWithCard().value_or(std::vector<std::string>{}); }

Failure ExplainCardTakenOut(Failure failure) {
    if (failure.code == 0 || g_cardsAtOpen.empty()) return failure;
    const std::optional<std::vector<std::string>> now = ReadersWithCard();
    // Without this, a service that stopped during the command would look like a card taken out.
    if (!now) return failure;
    for (const std::string& reader : g_cardsAtOpen) {
        // A reader that was unplugged is missing from the list too, and counts as a card taken
        // out. The first such reader is the one named.
        if (std::find(now->begin(), now->end(), reader) != now->end()) continue;
        failure.kind = Exit::kCard;
        // A count of tries belongs to a refused PIN, which is no longer the cause given.
        failure.retriesLeft.reset();
        Explain(&failure, "the card in " + reader + " was taken out during the command",
                "put the card back and run the command again.");
        break;
    }
    return failure;
}

}  // namespace veska_cli
