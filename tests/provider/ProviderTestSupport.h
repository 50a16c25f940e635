// SPDX-License-Identifier: Apache-2.0
// The provider tests' bench: the line-up of one 300-family card behind the
// first plain reader, with the pieces of ProviderFixtures.h. Windows has no
// PC/SC service with emulated cards: there the same card sits behind a
// simulated driver (ProviderDriverBench.h).
#pragma once

#ifdef _WIN32
#include "ProviderDriverBench.h"
#else

#include "CardExportsSupport.h"
#include "ProviderFixtures.h"

namespace provider_test {

// One 300-family card in the first plain reader, nothing else; the
// certificate files in a system directory of the test's own and wrong ones
// in the working folder, the current directory.
class ProviderBench : public test::CardExports {
  protected:
    static void SetUpTestSuite() {
        CardExports::SetUpTestSuite();
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
        folder_ = new WorkingFolder();
        system_ = new SystemFolder(folder_->Path() + "-system");
    }
    static void TearDownTestSuite() {
        delete system_;
        system_ = nullptr;
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        InsertFresh(0, "card300.ini");
        for (int slot = 1; slot < testbench::Bench::kSlots; ++slot) EmptySlot(slot);
    }

    static WorkingFolder* folder_;
    static SystemFolder* system_;
};

inline WorkingFolder* ProviderBench::folder_ = nullptr;
inline SystemFolder* ProviderBench::system_ = nullptr;

}  // namespace provider_test

#endif
