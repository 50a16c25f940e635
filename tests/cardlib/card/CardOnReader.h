// SPDX-License-Identifier: Apache-2.0
// A card object on an emulated card, reached the way the library reaches
// cards: through a driver reader (the simulated driver libraries, in
// process) or a PC/SC reader of the test bench's private pcscd. Each test
// case names the spot: route, reader type, the reader and the fixture card
// that sits there.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CardTestSupport.h"
#include "card/CosCard.h"
#include "platform/Pcsc.h"
#include "readers/ReaderManager.h"

namespace cardtest {

enum class Route { kDriver, kPcsc };
enum class Family { k300, k400, k600, kGeneric };

struct Spot {
    const char* name;
    Route route;
    int readerType;
    const char* driverReader;  // driver route: the reader name of the driver's table
    int benchSlot;             // PC/SC route: the bench slot
    const char* fixture;       // stem of the fixture card's files
    Family family;
};

// Every family, on both routes and the reader types 200, 900 and 950.
std::vector<Spot> AllSpots();
// One spot per card class, driver route (for the status-word tables).
std::vector<Spot> OneSpotPerClass();

inline bool Is300Family(Family family) { return family != Family::kGeneric; }
// The families that read whole files until the card reports their end.
inline bool ReadsUntilEnd(Family family) {
    return family == Family::k300 || family == Family::k400;
}

inline void PrintTo(const Spot& spot, std::ostream* out) { *out << spot.name; }

struct SpotName {
    std::string operator()(const ::testing::TestParamInfo<Spot>& info) const {
        return info.param.name;
    }
};

class CardOnReader : public ::testing::TestWithParam<Spot> {
  protected:
    void SetUp() override;
    void TearDown() override;

    const Spot& spot() const { return GetParam(); }
    vk::CosCard& card() { return *card_; }

    // Puts a fresh card made from the profile in the spot's reader and opens
    // it again; the spot gets its fixture card back in the next test.
    void UseProfile(const std::string& profilePath);
    // A fresh fixture card (PIN counters full) after this test.
    void MarkCardUsed();
    // Takes the card out of the reader; the next test gets a fresh one.
    void RemoveCard();
    // Closes the card object and the reader, and opens them again (with the
    // settings file in force now). checkCard: present the built-in PIN as
    // the library does when it opens a card.
    void Reopen(bool checkCard = true);

    bool Control(const std::string& line, std::string* reply = nullptr);
    // script <prefix> <answer> [times] on the spot's card.
    void Script(const std::string& prefix, const std::string& answer, int times = 0);
    std::vector<std::string> History();
    void ClearHistory();

    std::string FixtureFile(const std::string& suffix) const {
        return FixturePath(std::string(spot().fixture) + suffix);
    }
    // A value of the spot's fixture card profile.
    std::string ProfileValue(const std::string& section, const std::string& key) const;
    // The command text of the built-in PIN VERIFY and of the user PIN header.
    std::string BuiltInPinVerify() const;

    vk::ScardContextHolder readerContext{platform::SystemPcsc()};
    vk::ReaderList openReaders;
    vk::ScardContextHolder enumerationContext{platform::SystemPcsc()};
    vk::ReaderManager manager{readerContext, openReaders, enumerationContext};

  private:
    void PutCard(const std::string& profilePath);
    void Open(bool checkCard = true);
    void Close();
    int ReaderIndex();

    std::int32_t handle_ = 0;
    std::unique_ptr<vk::CosCard> card_;
};

}  // namespace cardtest
