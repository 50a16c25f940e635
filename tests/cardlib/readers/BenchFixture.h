// SPDX-License-Identifier: Apache-2.0
// Shared setup of the reader tests that run against the private pcscd: a
// reader manager of the test's own over the bench, and helpers to read what
// the emulated card received.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Profiles.h"
#include "platform/Pcsc.h"
#include "readers/ReaderManager.h"
#include "testbench/BenchEnvironment.h"

namespace test {

// Slots of the bench: 0 and 1 are plain readers, 2 and 3 are tokens.
inline constexpr int kPlainSlot = 0;
inline constexpr int kEmptyPlainSlot = 1;
inline constexpr int kToken950Slot = 2;
inline constexpr int kToken900Slot = 3;

class ReaderBench : public ::testing::Test {
  protected:
    static testbench::Bench& Bench() { return testbench::BenchEnvironment::Get(); }

    // The standard line-up: a 300-family card in slot 0, slot 1 empty, a
    // token with the 950 mark in slot 2 and one with the 900 mark in slot 3.
    static void InsertStandardCards() {
        std::string error;
        const struct {
            int slot;
            const char* profile;
        } lineUp[] = {{kPlainSlot, "card300.ini"},
                      {kToken950Slot, "card600-mark950.ini"},
                      {kToken900Slot, "card600-mark900.ini"}};
        for (const auto& card : lineUp) {
            ASSERT_TRUE(Bench().Insert(card.slot, Profile(card.profile), &error)) << error;
        }
        if (Bench().HasEmulator(kEmptyPlainSlot)) Bench().Remove(kEmptyPlainSlot);
    }

    static void SetUpTestSuite() { InsertStandardCards(); }

    // A test that takes a card out puts it back; a card whose emulator is
    // gone is inserted afresh.
    void SetUp() override {
        for (int slot : {kPlainSlot, kToken950Slot, kToken900Slot}) {
            if (!Bench().HasEmulator(slot)) InsertStandardCards();
        }
        for (int slot : {kPlainSlot, kToken950Slot, kToken900Slot}) {
            Bench().Control(slot, "clear");
            Bench().Control(slot, "history-clear");
        }
    }

    // The APDUs the slot's card received since the last history-clear.
    std::vector<std::string> History(int slot) {
        std::string reply;
        EXPECT_TRUE(Bench().Control(slot, "history", &reply));
        std::istringstream items(reply);
        std::vector<std::string> apdus;
        for (std::string apdu; items >> apdu;) apdus.push_back(apdu);
        return apdus;
    }

    vk::ScardContextHolder readerContext{platform::SystemPcsc()};
    vk::ReaderList openReaders;
    vk::ScardContextHolder enumerationContext{platform::SystemPcsc()};
    vk::ReaderManager manager{readerContext, openReaders, enumerationContext};
};

}  // namespace test
