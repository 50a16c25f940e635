// SPDX-License-Identifier: Apache-2.0
#include "DriverSlots.h"

#include <algorithm>

#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"
#include "readers/DriverReader.h"
#include "readers/ReaderTypes.h"

namespace p11 {
namespace {

constexpr auto kLookInterval = std::chrono::seconds(1);

bool IsDriverType(int readerType) {
    return vk::DriverReader::DriverLibraryFor(readerType) != nullptr;
}

// Loaded and not reported absent (a driver without a status query reports
// nothing, and its readers count as attached).
bool Attached(const DriverReaderEntry& entry) {
    vk::DriverReader reader(entry.readerType);
    if (reader.CheckLoaded() != vk::err::kOk) return false;
    int status = VK_READER_STATE_UNKNOWN;
    if (reader.GetStatus(entry.name.c_str(), &status) != vk::err::kOk) return false;
    return status != VK_READER_STATE_ABSENT;
}

// Opens the reader, which resets the card, and takes the ATR it answered.
ReaderState Poll(const DriverReaderEntry& entry) {
    ReaderState state;
    vk::DriverReader reader(entry.readerType);
    if (reader.Open(entry.name.c_str()) != vk::err::kOk) return state;
    state.present = true;
    state.atr.assign(reader.Atr(), reader.Atr() + reader.AtrLength());
    reader.Close();
    return state;
}

// Asks the card whose connection the module holds for a challenge, the
// command the card layer wakes cards with: it leaves the card's login as it
// is, and a card that has gone does not answer it.
bool Answers(vk::ReaderManager& readers, std::int32_t handle) {
    constexpr std::uint8_t kGetChallenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    constexpr int kSwOk = 0x9000;
    platform::SecretBytes<vk::ReaderManager::kResponseCapacity> response;
    unsigned length = response.size();
    return readers.Exchange(handle, kGetChallenge, sizeof kGetChallenge, response.data(),
                            &length) == kSwOk;
}

// The entry of that slot name in a const or a mutable list; null when none.
template <typename Entries>
auto* FindIn(Entries& entries, const std::string& slotName) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& entry) { return entry.slotName == slotName; });
    return found != entries.end() ? &*found : nullptr;
}

}  // namespace

DriverSlots::DriverSlots(vk::ReaderManager& readers) : readers_(readers) {
    for (const vk::ProbeStep& step : vk::ProbeList()) {
        const vk::ReaderTypeDescriptor* type = vk::FindReaderType(step.readerType);
        for (int readerType : {type != nullptr ? type->triedFirst : 0, step.readerType}) {
            if (!IsDriverType(readerType)) continue;
            char name[vk::Reader::kNameCapacity] = {};
            if (readers.BuildName(readerType, step.readerIndex, name) != vk::err::kOk) continue;
            DriverReaderEntry entry;
            entry.readerType = readerType;
            entry.name = name;
            entry.slotName = entry.name + " via " + vk::DriverReader::DriverLibraryFor(readerType);
            if (Find(entry.slotName) == nullptr) entries_.push_back(std::move(entry));
        }
    }
}

std::vector<std::string> DriverSlots::List() const {
    std::vector<std::string> names;
    for (const DriverReaderEntry& entry : entries_) {
        if (Attached(entry)) names.push_back(entry.slotName);
    }
    return names;
}

const DriverReaderEntry* DriverSlots::Find(const std::string& slotName) const {
    return FindIn(entries_, slotName);
}

ReaderState DriverSlots::Look(DriverReaderEntry& entry, std::int32_t heldHandle) {
    // A card seen before is not opened again to see whether it is still
    // there: the reset would disturb a program that uses it. Connecting to
    // it tells (Recheck).
    if (heldHandle == 0 && entry.last.present && !entry.recheck) return entry.last;
    const auto now = std::chrono::steady_clock::now();
    if (!entry.recheck && entry.lookedAt && now - *entry.lookedAt < kLookInterval)
        return entry.last;
    entry.lookedAt = now;
    entry.recheck = false;
    if (heldHandle == 0) return Poll(entry);
    return Attached(entry) && Answers(readers_, heldHandle) ? entry.last : ReaderState{};
}

void DriverSlots::Recheck(const std::string& slotName) {
    if (DriverReaderEntry* entry = FindIn(entries_, slotName)) entry->recheck = true;
}

bool DriverSlots::State(const std::string& slotName, std::int32_t heldHandle, ReaderState* state) {
    DriverReaderEntry* entry = FindIn(entries_, slotName);
    if (entry == nullptr) return false;
    ReaderState now = Look(*entry, heldHandle);
    // Any change counts as a card that came or went; a card that stays
    // keeps its count.
    now.events = entry->last.events;
    if (now.present != entry->last.present || now.atr != entry->last.atr) ++now.events;
    entry->last = now;
    *state = now;
    return true;
}

}  // namespace p11
