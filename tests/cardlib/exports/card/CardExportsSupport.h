// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the card export tests: the bench with personalised cards,
// the settings file of the fixtures, and OpenSSL checks of what the card made.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ExportFixtures.h"
#include "testbench/BenchEnvironment.h"
#include "vkVeskaApp.h"

namespace test {

// Slot 0 plain reader, slot 1 plain reader, slots 2 and 3 tokens.
class CardExports : public ::testing::Test {
  protected:
    static testbench::Bench& Bench() { return testbench::BenchEnvironment::Get(); }

    static void SetUpTestSuite() {
        setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
        // No driver library: the probe list falls through to the PC/SC readers.
        setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
    }

    // Puts a fresh card of the profile into the slot (new PIN counters).
    static void InsertFresh(int slot, const std::string& profile) {
        std::string error;
        ASSERT_TRUE(Bench().Insert(slot, Fixture(profile), &error)) << error;
    }

    static void EmptySlot(int slot) {
        if (Bench().HasEmulator(slot)) Bench().Eject(slot);
    }

    // A 300-family card in the first plain reader, the second one empty, a
    // token of each mark.
    static void InsertStandardLineUp() {
        InsertFresh(0, "card300.ini");
        EmptySlot(1);
        InsertFresh(2, "card600-950.ini");
        InsertFresh(3, "card600-900.ini");
    }

    std::vector<std::string> History(int slot) {
        std::string reply;
        Bench().Control(slot, "history", &reply);
        return Words(reply);
    }

    void ClearHistory(int slot) { Bench().Control(slot, "history-clear"); }

    void TearDown() override {
        while (vkCloseCpuCard() == 0) {
        }
    }
};

}  // namespace test
