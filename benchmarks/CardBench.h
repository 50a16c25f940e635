// SPDX-License-Identifier: Apache-2.0
// What the benchmarks on an emulated card share: the bench started with one
// fixture card in its first reader, and signing through the card access
// library's vkSignData as the way the others are measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "testbench/Bench.h"

namespace benchsupport {

// A bench with the fixture profile in slot 0; null (after a message on
// standard error) when it cannot start.
std::unique_ptr<testbench::Bench> StartBenchWithCard(const std::string& profile);

// vkSignData of data with the PIN on the card of the first PC/SC reader,
// once per iteration, between one open and one close of the card.
void SignThroughLibrary(benchmark::State& state, const unsigned char* data, int length,
                        const char* pin);

}  // namespace benchsupport
