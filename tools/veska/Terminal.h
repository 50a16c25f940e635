// SPDX-License-Identifier: Apache-2.0
// Standard error as the tool shares it with its results: the progress line a
// long command shows at a terminal, cleared before anything else is written,
// and the --verbose account of what the tool did.
#pragma once

namespace veska_cli {

// Shows the step on the progress line (only when standard error is a terminal).
void ShowProgress(const char* step);
// Clears the progress line, if one is shown; every write to standard output
// or error goes through this first, so no output lands on the progress line.
void ClearProgress();

// --verbose: Trace writes one line "veska: ..." on standard error, never a
// PIN or a key; without --verbose it writes nothing.
void SetVerbose(bool verbose);
bool Verbose();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace veska_cli
