// SPDX-License-Identifier: Apache-2.0
#include "Slots.h"

#include <algorithm>
#include <cstring>

#include "Version.h"

namespace p11 {
namespace {

// Keeps one slot per reader and tracks the card in it. Refresh adds slots and marks the readers
// that have gone; Observe compares a reader's state with the last one seen and, on a change,
// raises the generation, ends the login and drops the token. Work on a card goes through WithCard,
// which connects and releases it around the work unless a user is logged in. LoadToken uses it to
// fill the token data, which TokenInfo then reports.
constexpr char kManufacturer[] = "Veska";

// Blank-padded, never NUL-terminated: the fixed text fields of the info
// structures.
template <std::size_t N>
void Pad(CK_UTF8CHAR (&field)[N], const std::string& text) {
    // The blanks go in first and the text over them: a 5-letter name in a 32-byte field leaves 27
    // blanks. Longer text is cut at N bytes.
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

CK_FLAGS PinFlags(PinState pin) {
    switch (pin) {
        case PinState::kCountLow:
            return CKF_USER_PIN_COUNT_LOW;
        case PinState::kFinalTry:
            return CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY;
        case PinState::kLocked:
            return CKF_USER_PIN_LOCKED;
        case PinState::kUnknown:
            break;
    }
    return 0;
}

}  // namespace

SlotTable::~SlotTable() {
    for (auto& slot : slots_) Release(*slot);
}

void SlotTable::Refresh() {
    const std::vector<std::string> readers = link_.ListReaders();
    for (auto& slot : slots_) {
        slot->attached = std::find(readers.begin(), readers.end(), slot->reader) != readers.end();
    }
    for (const std::string& reader : readers) {
        const bool known = std::any_of(slots_.begin(), slots_.end(),
                                       [&](const auto& slot) { return slot->reader == reader; });
        if (known) continue;
        auto slot = std::make_unique<Slot>();
        // The ID is the index in slots_, and Find relies on that. Slots must therefore not be
        // removed or reordered, even when their reader has gone.
        slot->id = slots_.size();
        slot->reader = reader;
        // The first state is stored directly, not through Observe, so a card already in a new
        // reader does not count as an event.
        link_.State(reader, &slot->state);
        slots_.push_back(std::move(slot));
    }
}

Slot* SlotTable::Find(CK_SLOT_ID id) { return id < slots_.size() ? slots_[id].get() : nullptr; }

std::vector<CK_SLOT_ID> SlotTable::Ids(bool withTokenOnly) {
    std::vector<CK_SLOT_ID> ids;
    for (auto& slot : slots_) {
        Observe(*slot);
        if (!withTokenOnly || slot->state.present) ids.push_back(slot->id);
    }
    return ids;
}

bool SlotTable::Observe(Slot& slot) {
    ReaderState now;
    // A reader that is gone or cannot be read counts as empty, so unplugging it has the same
    // effect as taking the card out.
    if (!slot.attached || !link_.State(slot.reader, &now)) now = ReaderState{};
    // The event count is compared too: a card swapped between two looks is present both times, and
    // only the count shows the change.
    if (now.present == slot.state.present && now.events == slot.state.events) return false;
    slot.state = now;
    ++slot.generation;
    slot.eventPending = true;
    Forget(slot);
    return true;
}

bool SlotTable::TakeEvent(CK_SLOT_ID* id) {
    for (auto& slot : slots_) {
        Observe(*slot);
        if (slot->eventPending) {
            // Only this slot's mark is cleared. Other slots keep theirs, so several changes are
            // handed out one per call.
            slot->eventPending = false;
            *id = slot->id;
            return true;
        }
    }
    return false;
}

void SlotTable::Forget(Slot& slot) {
    Release(slot);
    slot.tokenRead = false;
    slot.token = Token{};
}

void SlotTable::Release(Slot& slot) {
    slot.loggedIn = false;
    slot.pin.Wipe();
    link_.Disconnect(&slot.handle);
}

CK_RV SlotTable::SlotInfo(Slot& slot, CK_SLOT_INFO* info) {
    Observe(slot);
    Pad(info->slotDescription, slot.reader);
    Pad(info->manufacturerID, kManufacturer);
    info->flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT | (slot.state.present ? CKF_TOKEN_PRESENT : 0);
    info->hardwareVersion = CK_VERSION{0, 0};
    info->firmwareVersion = CK_VERSION{0, 0};
    return CKR_OK;
}

CK_RV SlotTable::TokenInfo(Slot& slot, CK_TOKEN_INFO* info) {
    if (CK_RV rv = LoadToken(slot); rv != CKR_OK) return rv;
    const Token& token = slot.token;
    Pad(info->label, token.label);
    Pad(info->manufacturerID, kManufacturer);
    Pad(info->model, token.model);
    Pad(info->serialNumber, token.serial);
    info->flags = CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_TOKEN_INITIALIZED |
                  CKF_WRITE_PROTECTED | PinFlags(token.pin);
    info->ulMaxSessionCount = CK_EFFECTIVELY_INFINITE;
    info->ulSessionCount = CK_UNAVAILABLE_INFORMATION;
    info->ulMaxRwSessionCount = CK_EFFECTIVELY_INFINITE;
    info->ulRwSessionCount = CK_UNAVAILABLE_INFORMATION;
    info->ulMaxPinLen = kPinLength;
    info->ulMinPinLen = kPinLength;
    info->ulTotalPublicMemory = CK_UNAVAILABLE_INFORMATION;
    info->ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
    info->ulTotalPrivateMemory = CK_UNAVAILABLE_INFORMATION;
    info->ulFreePrivateMemory = CK_UNAVAILABLE_INFORMATION;
    info->hardwareVersion = CK_VERSION{0, 0};
    info->firmwareVersion = ModuleVersion();
    std::memset(info->utcTime, ' ', sizeof info->utcTime);
    return CKR_OK;
}

CK_RV SlotTable::LoadToken(Slot& slot) {
    Observe(slot);
    if (!slot.state.present) return CKR_TOKEN_NOT_PRESENT;
    if (slot.tokenRead) return CKR_OK;
    // Each slot has 16 handles of its own: slot 0 starts at 16 and slot 1 at 32. Adding one to the
    // ID keeps slot 0 clear of handle 0, which PKCS #11 reserves as invalid.
    const CK_OBJECT_HANDLE firstHandle = (slot.id + 1) * 16;
    const CK_RV rv = WithCard(
        slot, [&](vk::CosCard& card) { return ReadToken(card, firstHandle, &slot.token); });
    // Set only on success, so a failed read is tried again at the next call.
    if (rv == CKR_OK) slot.tokenRead = true;
    return rv;
}

CK_RV SlotTable::WithCard(Slot& slot, const CardWork& work) {
    if (!slot.state.present) return CKR_TOKEN_NOT_PRESENT;
    // Noted before Connect fills in the handle, because the last check needs to know whether the
    // connection is older than this call.
    const bool held = Holds(slot);
    if (!held && link_.Connect(slot.reader, slot.state.atr, &slot.handle) != 0) {
        slot.handle = 0;
        // The card went, or another took its place, since the reader was
        // last looked at.
        return Observe(slot) ? CKR_DEVICE_REMOVED : CKR_DEVICE_ERROR;
    }
    vk::CosCard* card = link_.Card(slot.handle);
    const CK_RV rv = card == nullptr ? CKR_DEVICE_ERROR : work(*card);
    // The login is tested after the work has run, so work that logs the user in keeps the card
    // connected.
    if (!slot.loggedIn) link_.Disconnect(&slot.handle);
    if (held && rv != CKR_OK && Observe(slot)) return CKR_DEVICE_REMOVED;
    return rv;
}

}  // namespace p11
