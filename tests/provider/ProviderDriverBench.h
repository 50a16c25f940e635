// SPDX-License-Identifier: Apache-2.0
// The provider tests' bench on Windows, where no PC/SC service serves
// emulated cards: the same 300-family card behind the simulated driver of
// the first reader the card access library probes (VeskaReader KM4101), with
// the pieces of ProviderFixtures.h. ProviderTestSupport.h takes this one in
// the Windows build.
#pragma once

#include "ExportFixtures.h"
#include "ProviderFixtures.h"

namespace provider_test {

class ProviderBench : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
        drivers_ =
            new test::ScopedSimDrivers("[VeskaReader]\nKM4101 = " + Fixture("card300.ini") + "\n");
        folder_ = new WorkingFolder();
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
        delete drivers_;
        drivers_ = nullptr;
    }

    static WorkingFolder* folder_;
    static test::ScopedSimDrivers* drivers_;
};

inline WorkingFolder* ProviderBench::folder_ = nullptr;
inline test::ScopedSimDrivers* ProviderBench::drivers_ = nullptr;

}  // namespace provider_test
