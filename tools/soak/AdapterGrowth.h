// SPDX-License-Identifier: Apache-2.0
// How much heap the TKVC exports keep per call: their blocks are never
// released by the adapter, so a long-running caller accumulates them.
#pragma once

namespace soak {

// Makes `calls` calls of a few exports on the card in the first reader and
// prints the heap kept per call. With `giveBack` the blocks are freed
// afterwards (a C caller may), so leak checkers stay quiet. False when a
// call that should succeed fails.
bool ReportAdapterGrowth(int calls, bool giveBack);

}  // namespace soak
