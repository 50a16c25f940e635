// SPDX-License-Identifier: Apache-2.0
#include "CardLink.h"

#include <algorithm>
#include <cstring>

#include "card/AtrInfo.h"
#include "common/ErrorCodes.h"
#include "platform/MultiString.h"
#include "platform/Pcsc.h"
#include "vkVeskaApp.h"

namespace p11 {
namespace {

// Joins PC/SC readers and driver readers under one set of names, and lists, watches and connects
// their cards. A name that DriverSlots knows takes the driver path; any other goes to the resource
// manager. State reports the card's ATR, and Connect expects that ATR back to choose the reader
// type or, for a driver reader, to check the card. Connect also records held driver readers in
// heldDrivers_, which State reads and Disconnect clears.
constexpr char kTokenNamePrefix[] = "Veska Q Fob";

// The reader type whose command rules fit the reader: the maker's tokens
// by their ATR mark, any other PC/SC reader as a plain one.
int ReaderTypeFor(const std::string& reader, const std::vector<std::uint8_t>& atr) {
    if (reader.rfind(kTokenNamePrefix, 0) != 0) return VK_READER_PCSC;
    vk::AtrInfo info;
    if (info.Parse(atr.data(), static_cast<unsigned>(atr.size())) != vk::err::kOk) {
        // An ATR that cannot be parsed does not stop the connection; the reader counts as an
        // unmarked token.
        return VK_READER_TOKEN;
    }
    return info.HasQFobMark() == 1 ? VK_READER_TOKEN_MARKED : VK_READER_TOKEN;
}

bool SameAtr(const vk::AtrInfo& card, const std::vector<std::uint8_t>& atr) {
    // Compares the lengths too, so an ATR that is only the beginning of the other does not match.
    return std::equal(card.RawAtr(), card.RawAtr() + card.AtrLength(), atr.begin(), atr.end());
}

}  // namespace

// Members are built in the order the header declares them, and drivers_ already calls readers_ in
// its constructor, so that order must stay.
CardLink::CardLink()
    : readerContext_(platform::SystemPcsc()),
      enumerationContext_(platform::SystemPcsc()),
      readers_(readerContext_, openReaders_, enumerationContext_),
      cards_(readers_),
      drivers_(readers_) {
    // One context for the module's life, not one per call.
    enumerationContext_.Acquire();
}

CardLink::~CardLink() { enumerationContext_.Release(); }

std::vector<std::string> CardLink::ListReaders() {
    std::vector<std::string> names = ListPcscReaders();
    for (std::string& name : drivers_.List()) names.push_back(std::move(name));
    return names;
}

std::vector<std::string> CardLink::ListPcscReaders() {
    std::vector<char> list(vk::ScardContextHolder::kReaderListCapacity, '\0');
    if (enumerationContext_.ListReaders(list.data()) != vk::err::kOk) return {};
    std::vector<std::string> names;
    for (const char* name : platform::SplitMultiString(list.data())) {
        // Leaves room for the closing zero: a name of exactly kNameCapacity characters is skipped.
        if (std::strlen(name) < vk::Reader::kNameCapacity) names.emplace_back(name);
    }
    return names;
}

bool CardLink::State(const std::string& reader, ReaderState* state) {
    if (drivers_.Find(reader) == nullptr) return PcscState(reader, state);
    // The map is keyed by handle, so the reader is found by its value. Handle 0 means no
    // connection is held here, and DriverSlots may then open the reader to look.
    const auto held =
        std::find_if(heldDrivers_.begin(), heldDrivers_.end(),
                     [&](const auto& connection) { return connection.second == reader; });
    return drivers_.State(reader, held != heldDrivers_.end() ? held->first : 0, state);
}

bool CardLink::PcscState(const std::string& reader, ReaderState* state) {
    SCARD_READERSTATE query{};
    query.szReader = reader.c_str();
    query.dwCurrentState = SCARD_STATE_UNAWARE;
    if (enumerationContext_.LocateCards(&query, 1) != vk::err::kOk) return false;
    // A mute card, one that does not answer its reset, counts as no card.
    state->present = (query.dwEventState & SCARD_STATE_PRESENT) != 0 &&
                     (query.dwEventState & SCARD_STATE_MUTE) == 0;
    // The upper 16 bits carry the reader's event count: 0x00030022 gives 3.
    state->events = static_cast<unsigned>((query.dwEventState >> 16) & 0xFFFF);
    // A length beyond the buffer is taken as no ATR, so the copy below stays inside rgbAtr.
    const std::size_t atrLength = query.cbAtr <= sizeof query.rgbAtr ? query.cbAtr : 0;
    state->atr.assign(query.rgbAtr, query.rgbAtr + atrLength);
    return true;
}

int CardLink::Connect(const std::string& reader, const std::vector<std::uint8_t>& atr,
                      std::int32_t* handle) {
    const DriverReaderEntry* driver = drivers_.Find(reader);
    if (driver == nullptr)
        return cards_.OpenNamed(ReaderTypeFor(reader, atr), reader.c_str(), handle);
    // Opens by the driver's own reader name, not the slot name, which has the library appended.
    const int rc = cards_.OpenNamed(driver->readerType, driver->name.c_str(), handle);
    if (rc != vk::err::kOk) {
        // Without this, State would go on reporting the remembered card as present.
        drivers_.Recheck(reader);
        return rc;
    }
    // The driver tells of no card changes: another card than the token's is
    // refused here, and the next look reports it as a new card.
    const vk::CosCard* card = cards_.FindCard(*handle);
    if (card == nullptr || !SameAtr(card->Atr(), atr)) {
        cards_.Close(handle);
        *handle = 0;
        drivers_.Recheck(reader);
        return vk::err::kCardInvalid;
    }
    // Recorded only once the ATR has matched, so a refused card leaves no entry behind.
    heldDrivers_[*handle] = reader;
    return rc;
}

void CardLink::Disconnect(std::int32_t* handle) {
    // Must precede Close, which gets a pointer to the handle and could change the key. For a PC/SC
    // handle there is nothing to erase.
    heldDrivers_.erase(*handle);
    if (*handle != 0) cards_.Close(handle);
    *handle = 0;
}

}  // namespace p11
