// SPDX-License-Identifier: Apache-2.0
// What the tool reads of its command line before the parser does: --json for
// usage errors, a PIN given on the command line, "help COMMAND", and a
// suggestion for a mistyped command.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Output.h"

namespace veska_cli {

// The arguments up to "--" (without the program name).
struct CommandLine {
    std::vector<std::string> words;
    bool json = false;
};
CommandLine ReadCommandLine(int argc, char** argv);

// A usage failure when the command line carries a PIN (--pin VALUE,
// --pin=VALUE); the value is wiped from argv first, so that it does not stay
// in the process's arguments.
std::optional<Failure> RefusePinArgument(int argc, char** argv);

// "help [COMMAND...]" becomes "[COMMAND...] --help", so both print the same page.
void RewriteHelp(std::vector<std::string>* words);

// A usage failure for a word where a command (or a subcommand of one that
// takes them) should be, with the nearest command name when one is close.
std::optional<Failure> CheckCommandWords(const CLI::App& app,
                                         const std::vector<std::string>& words);

// The command the words name ("pin verify"), empty when they name none.
std::string CommandPath(const CLI::App& app, const std::vector<std::string>& words);

// Accepts a whole number from lowest to highest; otherwise the message says,
// in words, what the option takes ("--wait: takes a number of seconds from 0
// to 3600, not -1").
CLI::Validator WholeNumber(long long lowest, long long highest, const std::string& what);

// The edit distance (insertions, deletions, substitutions and swaps of
// neighbours) between the words.
std::size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace veska_cli
