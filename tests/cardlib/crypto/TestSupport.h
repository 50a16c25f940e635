// SPDX-License-Identifier: Apache-2.0
// Helpers of the security tests: hex text <-> bytes for test vectors, and the
// name generator and printer of parameterised cases that carry a `name`
// member.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/Bytes.h"
#include "support/Hex.h"

namespace vk::test {

using test_support::Bytes;

using test_support::FromHex;

// Lower-case hex, as the published test vectors print it.
inline std::string ToHex(const std::uint8_t* data, std::size_t length) {
    return test_support::ToHex(data, length, test_support::HexCase::kLower);
}
inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

inline Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Names each case of a parameterised suite after its `name` member.
struct CaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& param) const {
        return param.param.name;
    }
};

}  // namespace vk::test

namespace vk {
namespace {

// A case with a `name` member prints as its name. GoogleTest would otherwise
// print its raw bytes, the unused (uninitialised) bytes of string buffers and
// padding included. The cases live in this file's unnamed namespace, where
// GoogleTest finds this function.
template <class Case>
requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

}  // namespace
}  // namespace vk
