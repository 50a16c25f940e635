// SPDX-License-Identifier: Apache-2.0
// The end of every help page: examples, and the exit statuses the command
// may end with.
#pragma once

#include <CLI/CLI.hpp>

namespace veska_cli {

// Puts the examples and exit statuses at the foot of the tool's page and of
// every command's page.
void AddHelpPages(CLI::App& app);

}  // namespace veska_cli
