// SPDX-License-Identifier: Apache-2.0
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include "Library.h"

namespace veska_cli {
namespace {

// Sorts out the arguments that need handling outside CLI11's own parsing. ReadCommandLine copies
// the words up to "--"; RewriteHelp edits such a list in place, while CheckCommandWords and
// CommandPath walk it down the tree of CLI::App subcommands, one level per matching word.
// RefusePinArgument works on argv itself, because wiping a copy would leave the process's own
// arguments as they were. EditDistance serves the suggestion made for an unknown command.
constexpr char kPinOption[] = "--pin";
// Words further from every command than this are not worth a suggestion.
constexpr std::size_t kFarthestSuggestion = 2;

// An empty word is no option, so CheckCommandWords reports it as an unknown command instead of
// passing over it. A lone "-" counts as an option.
bool IsOption(const std::string& word) { return !word.empty() && word[0] == '-'; }

std::vector<const CLI::App*> Subcommands(const CLI::App& app) {
    std::vector<const CLI::App*> commands;
    // The filter that accepts everything matters: without one, CLI11 returns just the subcommands
    // already parsed, and here nothing need have been parsed yet.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        commands.push_back(command);
    }
    return commands;
}

// The match is exact, case included; nullptr tells the callers that the word names no command at
// this level.
const CLI::App* Subcommand(const CLI::App& app, const std::string& name) {
    for (const CLI::App* command : Subcommands(app)) {
        if (command->get_name() == name) return command;
    }
    return nullptr;
}

// The first word that is no option, from the given position on.
std::vector<std::string>::const_iterator NextCommandWord(
    std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator end) {
    return std::find_if(from, end, [](const std::string& word) { return !IsOption(word); });
}

Failure UnknownCommand(const CLI::App& parent, const std::string& word, const std::string& path) {
    std::string nearest;
    // Starting one above the limit lets the strict comparison below enforce it: a distance of 3 is
    // never below 3, so nearest stays empty and no suggestion is made. On a tie the command listed
    // first wins.
    std::size_t distance = kFarthestSuggestion + 1;
    for (const CLI::App* command : Subcommands(parent)) {
        const std::size_t d = EditDistance(word, command->get_name());
        if (d < distance) {
            distance = d;
            nearest = command->get_name();
        }
    }
    std::string message = "unknown command \"" + word + "\"";
    if (!nearest.empty()) message += "; did you mean " + path + nearest + "?";
    Failure failure = ToolFailure(Exit::kUsage, message);
    // path is empty or ends in a blank, so the pieces join without further care: "pin " gives
    // "veska help pin lists the commands."
    failure.remedy = "veska help " + path + "lists the commands.";
    return failure;
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    // Words after "--" are operands, so a file named --json there does not switch the output.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        line.words.emplace_back(argv[i]);
        if (line.words.back() == "--json") line.json = true;
    }
    return line;
}

std::optional<Failure> RefusePinArgument(int argc, char** argv) {
    // The character behind this prefix decides: '=' means the value is in the same word, the end
    // of the word means it is in the next one, and anything else is a different option.
    const std::size_t optionLength = std::strlen(kPinOption);
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        char* word = argv[i];
        if (std::strncmp(word, kPinOption, optionLength) != 0) continue;
        if (word[optionLength] == '=') {
            // Overwrites just the characters after '=', in place. The length is taken before the
            // write and the terminating zero is kept, so argv remains a valid list of strings.
            std::memset(word + optionLength + 1, 0, std::strlen(word + optionLength + 1));
        } else if (word[optionLength] != '\0') {
            continue;  // --pin-fd and the like
        } else if (i + 1 < argc && argv[i + 1][0] != '-') {
            std::memset(argv[i + 1], 0, std::strlen(argv[i + 1]));
        }
        Failure failure =
            ToolFailure(Exit::kUsage,
                        "--pin is not taken: a PIN on the command line is seen by every user "
                        "of the machine and stays in the shell's history");
        failure.remedy =
            "type the PIN at the prompt (leave --pin out), or hand it over on a file "
            "descriptor: --pin-fd 3 3< pin.txt";
        return failure;
    }
    return std::nullopt;
}

void RewriteHelp(std::vector<std::string>* words) {
    // Only the first word that is no option can be the help command: "--json help pin" becomes
    // "--json pin --help", while "pin help" stays as it is.
    const auto help = NextCommandWord(words->begin(), words->end());
    if (help == words->end() || *help != "help") return;
    words->erase(help);
    words->push_back("--help");
}

std::optional<Failure> CheckCommandWords(const CLI::App& app,
                                         const std::vector<std::string>& words) {
    const CLI::App* parent = &app;
    std::string path;
    // Walks down one level per word. With "pin verfy", "pin" matches and becomes the parent, then
    // "verfy" fails among its subcommands and the message suggests "pin verify".
    auto word = NextCommandWord(words.begin(), words.end());
    while (word != words.end()) {
        const CLI::App* command = Subcommand(*parent, *word);
        if (command == nullptr) return UnknownCommand(*parent, *word, path);
        // A command without subcommands ends the walk, since the words after it are its own
        // arguments, such as file names.
        if (Subcommands(*command).empty()) break;
        path += *word + " ";
        parent = command;
        // Only the word right after a command that takes subcommands names one.
        ++word;
        // Once an option follows, a later word may be that option's value, so the rest is left to
        // the parser.
        if (word == words.end() || IsOption(*word)) break;
    }
    return std::nullopt;
}

std::string CommandPath(const CLI::App& app, const std::vector<std::string>& words) {
    const CLI::App* parent = &app;
    std::string path;
    // Unlike CheckCommandWords, this skips options between command words and stops quietly at the
    // first word that matches nothing, keeping the path found so far.
    for (auto word = NextCommandWord(words.begin(), words.end()); word != words.end();
         word = NextCommandWord(word + 1, words.end())) {
        const CLI::App* command = Subcommand(*parent, *word);
        if (command == nullptr) break;
        path += (path.empty() ? "" : " ") + *word;
        parent = command;
    }
    return path;
}

CLI::Validator WholeNumber(long long lowest, long long highest, const std::string& what) {
    // INT32_MAX as the highest value stands for "no limit worth telling", so the message leaves it
    // out; larger numbers are still refused.
    const std::string range =
        highest == INT32_MAX ? std::to_string(lowest) + " or more"
                             : "from " + std::to_string(lowest) + " to " + std::to_string(highest);
    // The lambda captures by copy because the validator is used after this call has returned.
    // CLI11 takes an empty string as acceptance and other text as the error.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            long long value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars stops at the first character that is no digit, so the end must be
            // compared too, or "12s" would pass as 12. Empty text and numbers too large for long
            // long come back as errors.
            if (error == std::errc() && end == text.data() + text.size() && value >= lowest &&
                value <= highest) {
                return {};
            }
            return "takes " + what + ", " + range + ", not \"" + text + "\"";
        },
        "", "whole number");
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j]: the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // The borders: reaching or leaving an empty word costs one step per character.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two swapped neighbours cost one step instead of two: for "sing" and "sign" the last
            // cell becomes d[2][2] + 1 = 1. The test for i and j above 1 keeps the indexes from
            // running below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace veska_cli
