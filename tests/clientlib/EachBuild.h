// SPDX-License-Identifier: Apache-2.0
// Base of the tests that run against every build of the card client library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ClientBuild.h"

namespace clienttest {

class EachBuild : public testing::TestWithParam<BuildInfo> {
  protected:
    void SetUp() override {
        build_ = std::make_unique<ClientBuild>(GetParam());
        ASSERT_EQ(build_->Error(), "") << BuildPath(GetParam());
    }
    void TearDown() override { build_.reset(); }

    const ClientApi& Api() const { return build_->Api(); }

  private:
    std::unique_ptr<ClientBuild> build_;
};

inline std::string BuildParamName(const testing::TestParamInfo<BuildInfo>& info) {
    return BuildName(info.param);
}

}  // namespace clienttest
